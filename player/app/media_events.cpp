/*
 * Turns the reports of libVLC and the worker threads into changes of player state, and does the
 * periodic work of the status tick. HandleWorkerMessage takes over the posted record and passes it
 * to a handler. Track changes and the first full buffer lead to one queued video-ready message,
 * whose handler reads the tracks, settles media kind and aspect, and fits the window; the tick
 * repeats the track refresh at intervals. Panel flags change under overlay_lock, which is released
 * before a notice is shown or a frame drawn. SetOverlayLayerVisible and the OSD time functions
 * take no lock themselves.
 */
#include "player/app/media_events.h"

#include "player/app/engine_callbacks.h"
#include "player/app/main_window.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_clock.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_geometry.h"
#include "player/app/window_messages.h"
#include "player/app/windows_playback_adapters.h"
#include "player/commands/after_playback_window.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_commands.h"
#include "player/commands/playback_flow.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/preview_worker.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_audio.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/app/windows_subtitle_host.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"
#include "player/windows/fmx_bridge.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <vector>

using player::platform::ExclusiveSrwLock;
using player_windows::ShellNowMs;

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr uint64_t kRefreshIntervalMs = 5000;
constexpr unsigned kNoticeMs = 2200;
constexpr uint64_t kSubtitlesNoticeMs = 6000;
constexpr UINT kSeekPushMs = 200;
constexpr int kMinClientHeight = 330;
constexpr float kMinClientWidth = 450.0f;  // at 96 DPI
constexpr float kPortraitFitAspect = 16.0f / 9.0f;
constexpr size_t kPlaylistAddedChars = 96;

// Lets unique_ptr hand the record back through FreeVlcEvent, so every early return in
// HandleVlcEvent still releases it.
struct EventDeleter {
    void operator()(vlc_lib::PlayerEvent* event) const noexcept { FreeVlcEvent(event); }
};

OverlayLayer& LayerOf(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

void ShowText(render_context* context, const char* key, const wchar_t* polish) {
    ShowOsdText(context, LocalizedText(&context->settings, key, polish), kNoticeMs);
}

bool IsMaximized(HWND window) { return window != nullptr && IsZoomed(window) != 0; }

// Posts WM_PLAYER_VIDEO_READY unless one is queued.
void PostVideoReady(render_context* context) {
    // The flag goes from 0 to 1 for the first caller only, so a burst of track events ends in a
    // single message. HandleVideoReady sets it back to 0. If posting fails it is reset here, since
    // otherwise no later event could ever post again.
    int32_t expected = 0;
    if (!context->video_ready_posted.compare_exchange_strong(expected, 1)) return;
    const HWND window = context->main_hwnd.load();
    if (window == nullptr || !PostMessageW(window, WM_PLAYER_VIDEO_READY, 0, 0)) context->video_ready_posted.store(0);
}

// Resizes the window, keeping its top-left corner, to a client size.
void SetClientSize(HWND window, int width, int height) {
    RECT outer{};
    RECT client{};
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
    // Outer size minus client size is the frame, which is added to the wanted client size. With an
    // outer width of 816 and a client width of 800 the frame is 16, so a client width of 1280
    // needs an outer width of 1296.
    const int outer_w = (outer.right - outer.left) - (client.right - client.left) + width;
    const int outer_h = (outer.bottom - outer.top) - (client.bottom - client.top) + height;
    SetWindowPos(window, nullptr, 0, 0, outer_w, outer_h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Audio-only after a video: the first window size again.
void ReturnToFirstSize(render_context* context) {
    const HWND window = context->main_hwnd.load();
    // A full-screen or maximised window keeps its size, because the user or the mode has set it.
    if (window == nullptr || context->full_screen || IsMaximized(window)) return;
    const ClientSize client = FirstClientSize(GetDpiScale(window));
    int width = 0;
    int height = 0;
    WindowSizeForClient(window, client.width, client.height, &width, &height);
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ResizeVideoAndRender(context);
}

void SelectPendingSubtitle(render_context* context) {
    // Without a pending request this only records which track is selected for the loaded subtitle
    // file. The name is cleared first, so it stays empty when no track is selected.
    if (context->subtitle_file_pending == 0) {
        if (context->subtitle_file.empty() || context->subtitles_off != 0) return;
        context->subtitle_track_name.clear();
        for (const vlc_lib::TrackInfo& track : context->subtitle_tracks) {
            if (!track.selected) continue;
            context->subtitle_track_name = track.id;
            break;
        }
        return;
    }
    const std::vector<vlc_lib::TrackInfo>& tracks = context->subtitle_tracks;
    // Searches from the end, so when several tracks match the file the one listed last wins. If
    // none matches, the request stays pending and the next RefreshTracks tries again. A match that
    // is already selected is just recorded, without another selection or reseek.
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        if (!vlc_lib::TrackMatchesSlaveFile(*track, context->subtitle_file)) continue;
        if (!track->selected) {
            // Not selectable yet: the request stays pending.
            if (!vlc_lib::SelectSubtitleTrack(context->media_player, *track)) return;
            vlc_lib::ReseekToCurrentTime(context->media_player);
        }
        context->subtitle_track_name = track->id;
        context->subtitle_file_pending = 0;
        return;
    }
}

void UpdateMediaKind(render_context* context) {
    const bool audio_only = context->video_tracks.empty();
    // Neither video nor audio tracks means that the kind cannot be told yet, so the state is left
    // as it is until a later refresh finds some.
    if (context->video_tracks.empty() && context->audio_tracks.empty()) return;
    // RefreshTracks runs repeatedly, and from here on the function acts only when the kind is new
    // or has changed. Without this exit each refresh would reset the seek preview and ask for
    // another window fit.
    if (context->tracks_known != 0 && (context->audio_only != 0) == audio_only) return;
    // Drops the frame flag when the media has no video or when video follows a known audio-only
    // state. If the kind was still unknown and video is found, the flag is kept, as a frame of
    // this very media may have set it already.
    if (audio_only || (context->tracks_known != 0 && context->audio_only != 0)) context->video_frame_available.store(0);
    context->audio_only = audio_only ? 1 : 0;
    context->tracks_known = 1;
    UpdateVisualizationState(context);
    ResetSeekPreview(context);
    if (audio_only) {
        context->fit_window_pending = 0;
        if (context->previous_media_had_video != 0) ReturnToFirstSize(context);
    } else {
        if (context->preview_worker != nullptr && context->settings.ShowPreview)
            player_core::PreviewWorker::SetMedia(context->preview_worker, context->current_path);
        // Only asks for the fit; RefreshMediaState carries it out, and leaves the request standing
        // while the window is full screen or maximised.
        context->fit_window_pending = 1;
        if (context->full_screen_start_pending != 0 && context->full_screen == 0) SetFullScreen(context, true);
    }
    // Both flags describe the change to this media and are used up here whichever branch ran, so a
    // later change of kind within the same media neither resizes back nor enters full screen
    // again.
    context->previous_media_had_video = 0;
    context->full_screen_start_pending = 0;
    vorizu_ai::RefreshPanel(context);
}

void UpdateVideoAspect(render_context* context) {
    float aspect = 0.0f;
    const vlc_lib::TrackInfo* selected = nullptr;
    for (const vlc_lib::TrackInfo& track : context->video_tracks) {
        if (track.selected) {
            selected = &track;
            break;
        }
    }
    // The selected track's own aspect comes first. Otherwise the picture size gives it, for
    // example 1920 x 1080 as about 1.78. If neither is available, video_aspect keeps its last
    // value, so it never becomes zero here.
    if (selected != nullptr && selected->aspect > 0.0f) {
        aspect = selected->aspect;
        context->video_width = selected->width;
        context->video_height = selected->height;
    } else {
        unsigned width = 0;
        unsigned height = 0;
        if (vlc_lib::GetVideoSize(context->media_player, &width, &height) && width > 0 && height > 0) {
            context->video_width = width;
            context->video_height = height;
            aspect = static_cast<float>(width) / static_cast<float>(height);
        }
    }
    if (aspect > 0.0f) context->video_aspect = aspect;
}

// --- Message handlers

void HandleVlcEvent(render_context* context, std::unique_ptr<vlc_lib::PlayerEvent, EventDeleter> event) {
    // Events that no longer belong to what the player has loaded are dropped before they can touch
    // the state. The record is freed on return.
    if (!event || !vlc_lib::IsCurrentEvent(context->media_player, event.get())) return;
    const bool network = context->is_network_source != 0 || context->is_radio_station != 0;
    switch (event->type) {
    case vlc_lib::PlayerEventType::StateChanged:
        switch (event->player_state) {
        case 6:  // error
            // playback_failed works as a latch, so a source that reports errors repeatedly shows
            // one message. Local files set no flag and show no text here.
            if (network && context->playback_failed == 0) {
                context->playback_failed = 1;
                UpdateBufferingNotice(context, false);
                ShowRemotePlaybackFailure(context);
            }
            // Closes the gate in RefreshTracks and HandleVideoReady: tracks are not read again
            // until a BufferingChanged event reaches 1.0.
            context->video_output_seen = 0;
            break;
        case 3: context->paused = 1; break;
        case 2: context->paused = 0; break;
        case 4: context->video_output_seen = 0; break;
        default: break;
        }
        break;
    case vlc_lib::PlayerEventType::TimeChanged: context->playback_time_ms = event->time_ms; break;
    case vlc_lib::PlayerEventType::LengthChanged: context->playback_length_ms = event->time_ms; break;
    case vlc_lib::PlayerEventType::TracksChanged: PostVideoReady(context); break;
    case vlc_lib::PlayerEventType::MediaEnded: {
        // Ends a drag or captured press first, so that it cannot carry on into the media that
        // follows.
        CancelOverlayCapture(context);
        // A station without a length is a live stream, and its end means a lost connection, so a
        // failure is shown instead of moving to the next item. A station entry with a known length
        // goes on to the code below.
        if (context->is_radio_station != 0 && vlc_lib::GetLengthMs(context->media_player) < 1) {
            if (context->playback_failed == 0) ShowRemotePlaybackFailure(context);
            context->playback_failed = 1;
            break;
        }
        // The failure has already been reported, and advancing would replace the source the user
        // has just been told about.
        if (context->is_network_source != 0 && context->playback_failed != 0) break;
        WindowsPlaybackFlowServices services(context);
        player_core::AdvanceToNextMedia(context, false, services);
        break;
    }
    case vlc_lib::PlayerEventType::AudioDeviceChanged: context->audio_device_id = event->text; break;
    case vlc_lib::PlayerEventType::BufferingChanged:
        // Acts only on the first full buffer after video_output_seen was cleared; rebuffering
        // later in the same playback changes nothing.
        if (event->buffering >= 1.0f && context->video_output_seen == 0) {
            context->video_output_seen = 1;
            PostVideoReady(context);
        }
        break;
    case vlc_lib::PlayerEventType::Seeked:
        // Passes the jump on only while a repeat end point is set, which repeat_b_ms marks with a
        // value of zero or more. A negative event time carries no position and is ignored.
        if (context->repeat_b_ms >= 0 && event->time_ms >= 0) OnSeeked(context, event->time_ms);
        break;
    }
}

void HandleVideoReady(render_context* context) {
    // Cleared before the work, so a track change that arrives while the tracks are being read can
    // queue another message and is not lost.
    context->video_ready_posted.exchange(0);
    if (context->video_output_seen == 0) return;
    RefreshTracks(context);
    player_core::AutoSelectPreferredTracks(context, GetTickCount64());
    // audio_only is current only because RefreshTracks ran just above; tested earlier, it would
    // still describe the previous media.
    if (context->audio_only == 0) FitWindowToVideo(context);
}

void HandlePreviewFrame(render_context* context) {
    context->preview_frame_posted.exchange(0);
    // A frame can arrive after the pointer has left the slider. It is then dropped, so the hint
    // does not reappear.
    if (context->seek_preview_state.shown.load() == 0 || !LayerOf(context, OverlayLayerId::BottomMenu).scene) return;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    OverlayLayer& hint = LayerOf(context, OverlayLayerId::PositionHint);
    if (hint.scene) PlacePreviewInHint(context);
    if (hint.panel != nullptr) {
        hint.panel->visible = 1;
        hint.panel->dirty = 1;
    }
}

void HandlePassthrough(render_context* context, WPARAM state) {
    // The decoder mode is announced only within a time window opened elsewhere, with 0 meaning
    // closed. The first report after the deadline closes it without a text. A report inside the
    // window leaves it open, so a further change of mode is shown too.
    if (context->passthrough_notice_until == 0) return;
    if (GetTickCount64() > context->passthrough_notice_until) {
        context->passthrough_notice_until = 0;
        return;
    }
    const wchar_t* suffix = state == 1 ? L": PCM decode" : state == 2 ? L": S/PDIF passthrough" : nullptr;
    if (suffix == nullptr) return;
    const std::wstring text = std::wstring(LocalizedText(&context->settings, "Screen_Menu.MSoundMode", L"Dźwięk")) + suffix;
    ShowOsdText(context, text.c_str(), kNoticeMs);
}

// The list panel shows the playlist, the menus are revealed and a frame is
// drawn.
void ShowPlaylistPanel(render_context* context, bool save_settings) {
    SavePlaylist(context);
    if (save_settings) SavePlayerSettings(context);
    RefreshPlaylistPanel(context);
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        ShowSidePanel(context, SidePanel::Playlist, true);
    }
    RevealPanels(context, true, true);
    RefreshOverlay(context);
    RenderSwapchainFrame(context);
}

void HandlePlaylistLoaded(render_context* context, std::unique_ptr<PlaylistLoadResult> result) {
    if (!result) return;
    const bool usable = !result->failed && !result->rows.empty() && !result->single_path.empty();
    // Modes 1 and 2 replace the playlist, and mode 1 also opens its first row. Any other mode
    // appends the rows to the current list.
    if (result->mode == 2 || result->mode == 1) {
        if (!usable) {
            ShowText(context, "PlaylistLoadError", L"Nie udało się wczytać playlisty");
            return;
        }
        if (result->mode == 1) {
            // The flag is raised only for this one OpenMedia call and then put back to its earlier
            // value, whether or not the open succeeded. The rows are replaced after that, so a
            // failed open leaves the old playlist in place.
            const uint8_t reopening = context->reopening_current;
            context->reopening_current = 1;
            const bool opened = OpenMedia(context, result->rows.front().path, true, true);
            context->reopening_current = reopening;
            if (!opened) {
                ShowText(context, "PlaylistItemOpenError", L"Nie udało się otworzyć adresu z playlisty");
                return;
            }
        }
        player_core::PlaylistController::ReplaceRows(*context, result->rows, result->single_path, result->mode == 1);
        // Set after OpenMedia, so the title given in the playlist takes precedence over the one
        // chosen when opening.
        if (result->mode == 1 && !result->rows.front().title.empty()) context->app_title = result->rows.front().title;
        ShowPlaylistPanel(context, true);
        return;
    }
    // The count covers the rows really added. With zero the file is not rewritten, and a message
    // appears only if the load itself failed.
    const size_t added = static_cast<size_t>(player_core::PlaylistController::AppendRows(*context, result->rows).second);
    if (added > 0) SavePlaylist(context);
    RefreshPlaylistPanel(context);
    if (added == 0) {
        if (result->failed) ShowText(context, "PlaylistLoadError", L"Nie udało się wczytać playlisty");
        return;
    }
    // The format is checked against the Polish one before it is used.
    const wchar_t* format = LocalizedFormat(&context->settings, "PlaylistAddedFormat", L"Dodano do playlisty: %u");
    wchar_t text[kPlaylistAddedChars + 1] = {};
    // A negative result means that the text did not fit into 96 characters or could not be
    // formatted. The last element is then set to null so that the string ends inside the buffer.
    if (std::swprintf(text, kPlaylistAddedChars + 1, format, static_cast<unsigned>(added)) < 0)
        text[kPlaylistAddedChars] = L'\0';
    ShowOsdText(context, text, kNoticeMs);
}

void HandleAudioCdTracks(render_context* context, std::unique_ptr<AudioCdScanResult> result) {
    // Reset even when no result came, so that an empty-handed scan does not block the next one.
    context->audio_cd_scan_running = 0;
    if (!result) return;
    if (result->rows.empty()) {
        if (result->drive_found)
            ShowText(context, "AudioCdNoDisc", L"Brak płyty Audio CD w napędzie");
        else
            ShowText(context, "AudioCdNoDrive", L"Nie znaleziono napędu Audio CD");
        return;
    }
    context->playlist = std::move(result->rows);
    // The first row is current but none is playing until PlayPlaylistRow succeeds. If it fails,
    // the disc's tracks stay in the list and only a text is shown.
    context->playlist_current = 0;
    context->playlist_playing = -1;
    context->settings.SourceLocation.clear();
    context->playlist_collapsed = 0;
    context->list_panel_mode = 0;
    SavePlaylist(context);
    SavePlayerSettings(context);
    RefreshPlaylistPanel(context);
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        ShowSidePanel(context, SidePanel::Playlist, true);
    }
    RevealPanels(context, true, true);
    if (!PlayPlaylistRow(context, 0, false))
        ShowText(context, "AudioCdFirstTrackError", L"Nie udało się odtworzyć pierwszego utworu Audio CD");
    RefreshOverlay(context);
    RenderSwapchainFrame(context);
}

void HandleRadioList(render_context* context) {
    RadioResult result;
    // A result whose serial differs from the current one answers a request that has since been
    // replaced, and is dropped before it can overwrite the settings.
    if (!RadioLoader::TakeResult(&result) || result.serial != radio_list_serial) return;
    context->settings.RadioStationList = result.list_name;
    context->settings.RadioStation = result.station;
    context->settings.LastUpdate = result.last_update_day;
    switch (result.status) {
    case 7: return;
    case 3: ShowText(context, "RadioDownloadError", L"Nie udało się pobrać listy radia"); return;
    case 0: break;
    default: ShowText(context, "RadioLoadError", L"Nie udało się wczytać listy radia"); return;
    }
    // Reached with status 0 only, so a failed load keeps the stations already shown. The current
    // index is reset because it pointed into the old list and would now name a different station.
    context->radio_stations = std::move(result.rows);
    context->radio_current = -1;
    RefreshPlaylistPanel(context);
    // The list did load, but from an old cache, so the user gets the stations together with the
    // download error.
    if (result.used_stale_cache) ShowText(context, "RadioDownloadError", L"Nie udało się pobrać listy radia");
}

// Step 6 of the tick: the voice-over notice follows the presenter.
void UpdateVoiceoverNotice(render_context* context) {
    const OverlayLayer& subtitles = LayerOf(context, OverlayLayerId::SubtitlesFound);
    const bool subtitles_shown = subtitles.panel != nullptr && subtitles.panel->visible != 0;
    const bool show = vorizu_ai::UpdateForMovie(context, subtitles_shown);
    const OverlayLayer& voiceover = LayerOf(context, OverlayLayerId::VoiceoverFound);
    // Returns when the panel already agrees with the presenter, so most ticks neither take the
    // lock nor mark the panel for drawing.
    if (voiceover.panel == nullptr || (voiceover.panel->visible != 0) == show) return;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    LayoutOverlayLayer(context, OverlayLayerId::VoiceoverFound);
    SetOverlayLayerVisible(context, OverlayLayerId::VoiceoverFound, show);
}

// Step 11b of the tick; caller holds overlay_lock.
void ExpireOsdText(render_context* context) {
    OverlayLayer& layer = LayerOf(context, OverlayLayerId::OsdText);
    OverlayPanel* panel = layer.panel;
    // A text under the pointer stays past its deadline and goes on the first tick after the
    // pointer leaves. An osd_text_until of 0 means that there is no deadline.
    if (panel == nullptr || panel->visible == 0 || context->osd_text_hovered != 0 || context->osd_text_until == 0 ||
        GetTickCount64() <= context->osd_text_until) {
        return;
    }
    panel->visible = 0;
    panel->dirty = 1;
    if (panel->scene != nullptr) bridge::set_node_visible(panel->scene, "PanelOSDText", false);
    // Kept in step with the panel flag and the scene node. SetOverlayLayerVisible lays a layer out
    // only if this was 0, so a stale 1 would skip the layout at the next showing.
    layer.visible = 0;
}

}  // namespace

void RefreshTracks(render_context* context) {
    if (context == nullptr || context->media_player == nullptr || context->video_output_seen == 0) return;
    vlc_lib::GetVideoTracks(context->media_player, &context->video_tracks);
    vlc_lib::GetAudioTracks(context->media_player, &context->audio_tracks);
    vlc_lib::GetSubtitleTracks(context->media_player, &context->subtitle_tracks);
    // The order matters: the three lists are read first, because the subtitle choice, the media
    // kind and the aspect are all worked out from them.
    SelectPendingSubtitle(context);
    UpdateMediaKind(context);
    UpdateVideoAspect(context);
}

void RefreshMediaState(render_context* context, bool force) {
    if (context == nullptr) return;
    const uint64_t now = GetTickCount64();
    // An unforced call waits for the end of the hold and for 5000 ms since the last refresh: after
    // one at tick 10000, the next runs at 15000 or later. A forced call skips both conditions.
    if (!force && (now < context->window_fit_hold_until || now - context->window_fit_tick < kRefreshIntervalMs))
        return;
    context->window_fit_tick = now;
    RefreshTracks(context);
    player_core::AutoSelectPreferredTracks(context, GetTickCount64());

    const HWND window = context->main_hwnd.load();
    // Any of these conditions postpones the fit without cancelling it, so a later refresh
    // completes it once the aspect is known and the window is windowed again.
    if (context->fit_window_pending == 0 || window == nullptr || context->video_aspect <= 0.0f ||
        context->audio_only != 0 || context->full_screen != 0 || IsMaximized(window)) {
        return;
    }
    float aspect = EffectiveVideoAspect(context);
    if (aspect <= 0.0f) return;
    // A portrait video such as 1080 x 1920 (0.5625) would give a very narrow window, so it gets a
    // 16:9 one. A ratio set in aspect_ratio is respected even if it is below 1.
    if (context->aspect_ratio == nullptr && aspect < 1.0f) aspect = kPortraitFitAspect;
    // The present height is kept and the width follows: 16:9 at 400 gives 711. If that is below
    // the minimum, the width is raised and the height recalculated. At 96 DPI a 1:1 picture at
    // height 330 would be 330 wide, so it becomes 450 x 450.
    int height = std::max(static_cast<int>(context->client_height.load()), kMinClientHeight);
    int width = static_cast<int>(std::lround(aspect * static_cast<float>(height)));
    const int min_width = static_cast<int>(std::ceil(kMinClientWidth * GetDpiScale(window)));
    if (width < min_width) {
        width = min_width;
        height = std::max(static_cast<int>(std::lround(static_cast<float>(width) / aspect)), kMinClientHeight);
    }
    SetClientSize(window, width, height);
    context->fit_window_pending = 0;
}

void RefreshAudioOutputs(render_context* context) {
    if (context == nullptr) return;
    if (context->media_player != nullptr) {
        // The first call asks only for the id of the current device and the second only for the
        // list.
        player::platform::ListAudioOutputDevices(context->media_player, nullptr, &context->audio_device_id);
        player::platform::ListAudioOutputDevices(context->media_player, &context->audio_devices, nullptr);
    }
    player::platform::ListAudioOutputNames(&context->system_audio_devices);
    // While no output id is stored, the displayed name follows the system default, so it changes
    // when the user picks another default in Windows.
    if (context->settings.FilterAudioOutId.empty()) {
        std::wstring name;
        player::platform::GetDefaultAudioOutputName(&name);
        context->settings.FilterAudioOut = name;
    }
}

void ApplyPendingResumeSeek(render_context* context) {
    if (context == nullptr) return;
    player_core::ApplyResumeSeek(context, [context](long long time_ms) { OnSeeked(context, time_ms); });
}

void ShowRemotePlaybackFailure(render_context* context) {
    if (context == nullptr) return;
    // Either a position above zero or a delivered frame counts as started, which lets the text
    // differ between a source that never began and one that broke off.
    const bool started = context->playback_time_ms > 0 || context->video_frame_available.load() != 0;
    const TextLookup lookup = [context](const char* key, const wchar_t* polish) {
        return std::wstring(LocalizedText(&context->settings, key, polish));
    };
    const std::wstring text = PlaybackErrorText(context->is_radio_station != 0, started, lookup);
    ShowOsdText(context, text.c_str(), kNoticeMs);
}

void OnSeeked(render_context* context, long long time_ms) {
    if (context == nullptr) return;
    // A negative time means that the new position is unknown, so the narrator is aligned with the
    // movie's own clock instead of a given time.
    if (time_ms < 0)
        vorizu_ai::SyncNarratorToMovie(context);
    else
        vorizu_ai::SeekNarrator(context, time_ms);
    const HWND window = context->main_hwnd.load();
    // Setting a timer with the same id restarts it, so a series of quick seeks pushes the state
    // once, 200 ms after the last of them, and not for every step.
    if (window != nullptr) SetTimer(window, TIMER_REMOTE_STATE, kSeekPushMs, nullptr);
}

void RunStatusTick(render_context* context) {
    if (context == nullptr) return;
    const bool network = context->is_network_source != 0 || context->is_radio_station != 0;
    const bool buffering = network && context->playback_failed == 0 &&
                           vlc_lib::IsOpeningOrBuffering(context->media_player, vlc_lib::GetState(context->media_player));
    UpdateBufferingNotice(context, buffering);

    const int failure = context->playback_diagnostics.TakeAudioFailure();
    if (failure != 0) {
        const std::wstring text = Utf8ToWide(AudioFailureMessage(failure).c_str());
        ShowOsdText(context, text.c_str(), kNoticeMs);
    }

    const uint64_t now = GetTickCount64();
    // The hold suspends the refresh, and further down the panel auto-hide as well. A waiting
    // resume position overrides it for the refresh, because the seek would otherwise be delayed
    // until the hold ends.
    if (now >= context->refresh_hold_until || context->resume_pending != 0) {
        RefreshMediaState(context, false);
        ApplyPendingResumeSeek(context);
    }
    TickAfterPlaybackAction(context);
    RunAutomaticSubtitleServices(context);
    UpdateVoiceoverNotice(context);
    PollPendingSubtitleFile(context);
    const uint64_t notice_until = context->subtitle_service_state.subtitles_notice_until;
    if (notice_until != 0 && GetTickCount64() >= notice_until) ShowSubtitlesFoundNotice(context, false);
    UpdateCursorAutoHide(context);
    RefreshOverlay(context);

    // Taken only now, as the steps above show texts, refresh the overlay or take this same lock
    // themselves, and an SRW lock cannot be taken twice by one thread. It is held to the end of
    // the tick.
    ExclusiveSrwLock overlay(&context->overlay_lock);
    const OverlayLayer& time_layer = LayerOf(context, OverlayLayerId::OsdTime);
    // With a time mode on and its setup closed, the panel is shown and laid out again on every
    // tick. Otherwise a visible panel, such as one open for setup, only gets a new text, so its
    // settings part is left alone.
    if (time_layer.scene && context->osd_time_mode >= 1 && context->osd_time_setup_open == 0) {
        ShowOsdTimePanel(context, false, 1.0f);
    } else if (time_layer.panel != nullptr && time_layer.panel->visible != 0) {
        RefreshOsdTimeText(context);
    }
    ExpireOsdText(context);
    if (now >= context->refresh_hold_until) UpdatePanelAutoHide(context);
}

void RunSeekPreviewTick(render_context* context) {
    if (context == nullptr) return;
    // Comes before the early exits, so the shared copy follows the setting even while no preview
    // is shown.
    context->show_preview.store(context->settings.ShowPreview ? 1 : 0);
    const player_core::SeekPreviewState& preview = context->seek_preview_state;
    if (preview.shown.load() == 0 || preview.armed == 0 || preview.request_pending == 0 ||
        context->preview_worker == nullptr || !context->settings.ShowPreview) {
        return;
    }
    // Requests are spaced by at least kSeekPreviewTickMs. One that is too early stays pending, and
    // a later tick sends whatever pending_time_ms then holds, so positions passed in between are
    // skipped.
    if (ShellNowMs() - preview.last_request_tick >= kSeekPreviewTickMs)
        RequestSeekPreview(context, preview.pending_time_ms);
}

void HandleWorkerMessage(render_context* context, UINT message, WPARAM wparam, LPARAM lparam) {
    // The heap records are owned from here on, whatever happens.
    switch (message) {
    case WM_PLAYER_VLC_EVENT: {
        std::unique_ptr<vlc_lib::PlayerEvent, EventDeleter> event(reinterpret_cast<vlc_lib::PlayerEvent*>(lparam));
        if (context != nullptr) HandleVlcEvent(context, std::move(event));
        return;
    }
    case WM_PLAYER_PLAYLIST_LOADED: {
        std::unique_ptr<PlaylistLoadResult> result(reinterpret_cast<PlaylistLoadResult*>(lparam));
        if (context != nullptr) HandlePlaylistLoaded(context, std::move(result));
        return;
    }
    case WM_PLAYER_AUDIO_CD_TRACKS: {
        std::unique_ptr<AudioCdScanResult> result(reinterpret_cast<AudioCdScanResult*>(lparam));
        if (context != nullptr) HandleAudioCdTracks(context, std::move(result));
        return;
    }
    default: break;
    }
    // The messages above carry a heap record and must be handled even without a context, or the
    // record would leak. Those below carry none and can simply be ignored.
    if (context == nullptr) return;
    switch (message) {
    case WM_PLAYER_VIDEO_READY: HandleVideoReady(context); break;
    case WM_PLAYER_PREVIEW_FRAME: HandlePreviewFrame(context); break;
    case WM_PLAYER_AUDIO_PASSTHROUGH: HandlePassthrough(context, wparam); break;
    case WM_PLAYER_RADIO_LIST: HandleRadioList(context); break;
    default: break;
    }
}

void CancelOverlayCapture(render_context* context) {
    if (context == nullptr) return;
    const HWND window = context->main_hwnd.load();
    // Done before overlay_lock is taken, because ReleaseCapture sends WM_CAPTURECHANGED straight
    // to this window, and a handler that needed the lock would then wait on its own thread.
    // Capture held by another window is left alone.
    if (window != nullptr && GetCapture() == window) ReleaseCapture();
    ExclusiveSrwLock overlay(&context->overlay_lock);
    context->osd_text_dragging = 0;
    context->osd_time_dragging = 0;
    for (OverlayLayerId id : kOverlayHitOrder) {
        OverlayLayer& layer = LayerOf(context, id);
        if (!layer.scene || !bridge::has_mouse_capture(layer.scene.get())) continue;
        bridge::release_mouse_capture(layer.scene.get());
        if (layer.panel != nullptr) layer.panel->dirty = 1;
    }
}

void InvalidateOverlayPanels(render_context* context) {
    if (context == nullptr) return;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    for (OverlayLayer& layer : context->overlay_layers)
        if (layer.scene && layer.panel != nullptr) layer.panel->dirty = 1;
}

void SetOverlayLayerVisible(render_context* context, OverlayLayerId id, bool visible) {
    if (context == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return;
    OverlayLayer& layer = LayerOf(context, id);
    // A layer whose form has not been loaded is skipped, so callers need not check for it. The
    // function takes no lock; its callers here hold overlay_lock exclusively.
    if (!layer.scene || layer.panel == nullptr || layer.name == nullptr) return;
    const bool was_visible = layer.visible != 0;
    layer.visible = visible ? 1 : 0;
    if (!visible) {
        layer.resizing = 0;
        bridge::set_node_visible(layer.scene.get(), layer.name, false);
    } else {
        bridge::set_node_visible(layer.scene.get(), layer.name, true);
        // Layout runs only on the change from hidden to visible, so showing a visible layer again
        // does not move it.
        if (!was_visible) LayoutOverlayLayer(context, id);
    }
    // The panel gets a plain pointer while the layer keeps ownership, so it must be set again
    // whenever the layer's scene is replaced.
    layer.panel->scene = layer.scene.get();
    layer.panel->visible = layer.visible;
    layer.panel->dirty = 1;
}

void ShowSubtitlesFoundNotice(render_context* context, bool show) {
    if (context == nullptr) return;
    {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        SetOverlayLayerVisible(context, OverlayLayerId::SubtitlesFound, show);
    }
    // RunStatusTick hides the notice once this time has passed, here 6 seconds on. Hiding stores
    // 0, which keeps the tick from hiding it again and again.
    context->subtitle_service_state.subtitles_notice_until = show ? GetTickCount64() + kSubtitlesNoticeMs : 0;
    RefreshOverlay(context);
    RenderSwapchainFrame(context);
}

void ShowOsdTimePanel(render_context* context, bool with_settings, float opacity) {
    if (context == nullptr) return;
    OverlayLayer& layer = LayerOf(context, OverlayLayerId::OsdTime);
    ui::fmx::Scene* scene = layer.scene.get();
    if (scene == nullptr) return;
    // The text is refreshed and the node sizes are set before LayoutOsdTimePanel, so the layout
    // works with the current content. RunStatusTick calls this with overlay_lock held, so it must
    // not take the lock itself.
    RefreshOsdTimeText(context);
    const float s = bridge::get_scene_scale(scene);
    // The sizes are design units times the scene scale: at 1.5 the settings part is 43.5 x 75.
    // Without settings its width is 0, so it takes up no room beside the time.
    bridge::set_node_size(scene, "PanelOSDTimeSet", with_settings ? 29.0f * s : 0.0f, 50.0f * s);
    bridge::set_node_visible(scene, "PanelOSDTime", true);
    bridge::set_node_visible(scene, "PanelOSDTimeSet", with_settings);
    bridge::set_node_opacity(scene, "PanelOSDTime", opacity);
    LayoutOsdTimePanel(context);
    if (layer.panel != nullptr) {
        layer.panel->visible = 1;
        layer.panel->dirty = 1;
    }
    layer.visible = 1;
}

void RefreshOsdTimeText(render_context* context) {
    if (context == nullptr) return;
    OverlayLayer& layer = LayerOf(context, OverlayLayerId::OsdTime);
    if (!layer.scene) return;
    int64_t time_ms = 0;
    int64_t length_ms = 0;
    if (context->media_player != nullptr) {
        time_ms = vlc_lib::InterpolatedTime(context->media_player).time_ms;
        length_ms = vlc_lib::GetLengthMs(context->media_player);
    }
    const TimeDisplay display = ComputeTimeDisplay(context, time_ms, length_ms);
    // The clock text is made for modes below 2, and in the other modes when no length is known. In
    // mode 2 a film with a length gets an empty clock text, while a live stream gets the time of
    // day.
    const std::wstring clock = context->osd_time_mode < 2 || display.length_ms <= 0 ? LocalTimeText() : std::wstring();
    UpdateOsdTimeText(layer.scene.get(), display, context->osd_time_mode, clock);
    if (layer.panel != nullptr) layer.panel->dirty = 1;
}

std::wstring LocalTimeText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The result, such as 07:05:09, always has eight characters, so 16 leaves room for the
    // terminator.
    wchar_t text[16];
    std::swprintf(text, 16, L"%02u:%02u:%02u", static_cast<unsigned>(now.wHour), static_cast<unsigned>(now.wMinute),
                  static_cast<unsigned>(now.wSecond));
    return text;
}
