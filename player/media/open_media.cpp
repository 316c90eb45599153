/*
 * Switches the player from one medium to the next and stores what must outlive the switch.
 * OpenMedia first saves and, if needed, relocks the outgoing file, then asks the library to play
 * the new one, and only after it accepts replaces the per-media state in the shared
 * render_context. SavePlayerSettings reads the live player, so it has to run while the old medium
 * is still loaded. PlayPreviousFile goes back through the history that OpenMedia fills, without
 * adding to it. URLs lose their password before they enter the history or the saved position, and
 * the position lookup uses the same stripped key.
 */
#include "player/media/open_media.h"

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_clock.h"
#include "player/app/shell_helpers.h"
#include "player/app/windows_file_adapters.h"
#include "player/app/windows_subtitle_host.h"
#include "player/commands/audio_output_options.h"
#include "player/media/media_sources.h"
#include "player/media/playlist_controller.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/text.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib_audio.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/voiceover/window_glue.h"
#include "player/windows/fmx_bridge.h"

#include <algorithm>
#include <cwchar>

using player_windows::ShellNowMs;

namespace {

constexpr size_t kRecentFilesMax = 10;
constexpr size_t kPlaybackHistoryMax = 10;
constexpr uint64_t kRefreshHoldMs = 5000;
constexpr DWORD kRelockStopWaitMs = 2000;
constexpr unsigned kOsdNoticeMs = 2200;

// Wipes the kept password however OpenMedia returns.
struct PasswordCopy {
    std::string text;
    ~PasswordCopy() { player_core::SecureClear(&text); }
};

void ReadRepeatButton(render_context* context) {
    player::settings::PlayerSettings& settings = context->settings;
    // Both flags are cleared first, so a missing menu scene or an unreadable button means no
    // repeat and not the last known value.
    settings.repeat1 = false;
    settings.repeat2 = false;
    ui::fmx::Scene* bottom = context->overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].scene.get();
    if (bottom == nullptr) return;
    AcquireSRWLockShared(&context->overlay_lock);
    bool pressed = false;
    bool pressed2 = false;
    if (player_windows::fmx_bridge::get_button_pressed(bottom, "BtRepeat", &pressed, &pressed2)) {
        settings.repeat1 = pressed;
        settings.repeat2 = pressed2;
    }
    ReleaseSRWLockShared(&context->overlay_lock);
}

void ApplyColorControl(render_context* context) {
    ui::fmx::Scene* colour = context->overlay_layers[static_cast<size_t>(OverlayLayerId::ColorControl)].scene.get();
    // When the panel is loaded its sliders overwrite the stored values; otherwise the settings are
    // used as they are.
    if (colour != nullptr) ReadColorControlSliders(&context->settings, colour);
    const VideoAdjust adjust = VideoAdjustValues(context->settings);
    // The switch is sent even when it is off, since the player may still have adjustment on from
    // before. The three values matter only while it is on.
    vlc_lib::SetVideoAdjustInt(context->media_player, adjust.enabled);
    if (adjust.enabled) {
        vlc_lib::SetVideoAdjustFloat(context->media_player, adjust.brightness, adjust.contrast, adjust.saturation);
    }
}

void RefreshAudioOutputLists(render_context* context) {
    // Either output may be null: this call fetches only the current device id, the next only the
    // list.
    player::platform::ListAudioOutputDevices(context->media_player, nullptr, &context->audio_device_id);
    player::platform::ListAudioOutputDevices(context->media_player, &context->audio_devices, nullptr);
    player::platform::ListAudioOutputNames(&context->system_audio_devices);
    // With no device chosen, only the displayed name follows the system default. The id stays
    // empty, and OpenMedia then passes no device to the library.
    if (context->settings.FilterAudioOutId.empty()) {
        std::wstring name;
        player::platform::GetDefaultAudioOutputName(&name);
        context->settings.FilterAudioOut = name;
    }
    ResolveAudioOutput(context);
}

void AddRecentFile(std::vector<std::wstring>& recent, const std::wstring& path) {
    // Removing before inserting moves a known file to the front instead of listing it twice:
    // opening "b" with A, B stored gives b, A. The path must not refer to an element of the list,
    // because the erase would change it.
    std::erase_if(recent, [&](const std::wstring& entry) { return _wcsicmp(entry.c_str(), path.c_str()) == 0; });
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentFilesMax) recent.resize(kRecentFilesMax);
}

}  // namespace

void PushPlaybackHistory(std::vector<std::wstring>& history, const std::wstring& previous_path,
                         const std::wstring& new_path) {
    const std::wstring previous = player_core::StripUrlPassword(previous_path);
    // Both sides are compared without passwords, so opening the same address with other
    // credentials adds no entry.
    if (previous.empty() || previous == player_core::StripUrlPassword(new_path)) return;
    // Only a repeat of the newest entry is skipped; A, B, A stays as three steps back.
    if (history.empty() || history.back() != previous) history.push_back(previous);
    if (history.size() > kPlaybackHistoryMax) {
        // The newest entry is at the back, so the excess goes from the front: of 11 entries the
        // first is dropped.
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kPlaybackHistoryMax));
    }
}

bool OpenMedia(render_context* context, const std::wstring& requested, bool skip_resume, bool add_to_history) {
    if (context == nullptr || requested.empty() || context->media_player == nullptr) return false;
    ClosePasswordDialog(context);

    std::wstring path = requested;
    const bool is_url = vlc_lib::HasUriScheme(path);
    if (is_url) {
        std::wstring fixed;
        // A failed fix-up returns before anything of the current media is touched.
        if (!vlc_lib::FixupUri(requested, &fixed)) return false;
        path = fixed;
    }

    // The outgoing protected file is stopped and locked again first; its
    // password may open the next one without asking.
    PasswordCopy kept_password;
    if (HasUnlockedFile(context)) {
        kept_password.text = context->unlocked_file_password;
        // Must come before the stop: the save reads state and time from the player, and a stopped
        // one no longer counts as playing.
        if (!context->current_path.empty()) SavePlayerSettings(context);
        vorizu_ai::StopNarration(context);
        ResetSeekPreview(context);
        StopAndRelockProtectedFile(context, kRelockStopWaitMs, true);
    }
    if (!is_url && UnlockProtectedFile(context, path, kept_password.text) != 0) return false;

    // Taken now because the current path and audio_only are both overwritten below, before the
    // value is stored.
    const bool outgoing_had_video = !context->current_path.empty() && context->audio_only == 0;
    player::settings::PlayerSettings& settings = context->settings;
    int64_t resume_ms = 0;
    if (!skip_resume && settings.AutoResume) {
        int64_t stored = 0;
        // SavePlayerSettings strips the password in the same way, so both sides use one key.
        const std::wstring key = player_core::StripUrlPassword(path);
        if (GetResumePosition(&settings, key.c_str(), &stored) && stored > 0) resume_ms = stored;
    }
    vorizu_ai::StopNarration(context);
    // The last moment when the player's time still belongs to the outgoing file. After OpenAndPlay
    // it would be stored under the wrong path.
    if (!context->current_path.empty()) SavePlayerSettings(context);

    RefreshAudioOutputLists(context);
    const std::string device_id = player::platform::WideToUtf8(settings.FilterAudioOutId);

    context->audio_passthrough_state.exchange(0);
    context->audio_tap.SetEnabled(false);
    context->visualization_kind.store(0, std::memory_order_release);
    context->playback_diagnostics.Reset();
    context->video_frame_available.store(0);

    std::string utf8_location;
    // On failure the function leaves with the current path and the history unchanged, although
    // narration has stopped and the audio state above has been reset.
    if (!vlc_lib::OpenAndPlay(context->media_player, path, &utf8_location, device_id.empty() ? nullptr : &device_id,
                              IsSpdifPassthroughActive(context), IsHdmiPassthroughActive(context), nullptr)) {
        return false;
    }

    // Accepted: from here the new media is current.
    if (context->reopening_current == 0) context->playlist_playing = -1;
    // Has to run before current_path is replaced below, since that is the entry to push. Reopening
    // the same path, whatever its case, adds nothing.
    if (add_to_history && _wcsicmp(path.c_str(), context->current_path.c_str()) != 0) {
        PushPlaybackHistory(settings.playback_history, context->current_path, path);
    }
    SavePlaybackHistory(&settings);

    context->current_path_utf8 = utf8_location;
    UpdateBufferingNotice(context, false);
    context->is_radio_station = 0;
    context->is_network_source = IsNetworkSource(path.c_str(), path.size()) ? 1 : 0;
    context->current_path = path;
    context->playback_failed = 0;
    // A value of -1 means the point is not set, as 0 is a valid time.
    context->repeat_a_ms = -1;
    context->repeat_b_ms = -1;

    // The subtitle services' reset and the file beside the movie follow the
    // per-media reset below (it would forget them).
    context->subtitle_file.clear();
    context->subtitle_track_name.clear();
    context->subtitles_off = 0;
    context->audio_only = 0;

    vorizu_ai::RefreshPanel(context);
    ApplyHeadphoneMode(context);
    ApplyColorControl(context);

    context->media_open_tick = ShellNowMs();
    ResetMediaState(context);
    context->previous_media_had_video = outgoing_had_video ? 1 : 0;
    context->full_screen_start_pending = settings.FullScreenStart ? 1 : 0;

    PrepareSubtitlesForOpenedMedia(context);
    if (!context->subtitle_file.empty()) context->window_fit_tick = 0;

    std::fill(std::begin(context->video_zoom_rect), std::end(context->video_zoom_rect), 0);
    // The window may not exist yet, or not any more; then there is nothing to redraw.
    if (const HWND window = context->main_hwnd.load(); window != nullptr) {
        PublishRenderParams(context);
        InvalidateRect(window, nullptr, FALSE);
    }

    context->fit_window_pending = 0;
    context->aspect_ratio = nullptr;
    vlc_lib::SetAspectRatio(context->media_player, nullptr);
    context->resume_pending = 0;
    context->resume_time_ms = 0;
    context->resume_position = 0.0f;
    context->resume_pause = 0;
    context->refresh_hold_until = ShellNowMs() + kRefreshHoldMs;
    vlc_lib::SetAudioDelay(context->media_player, 0);
    // The position is only noted here, not sought. The pending fields were cleared just above, so
    // a position left from the previous file cannot carry over.
    if (resume_ms > 0 && settings.AutoResume) {
        context->resume_time_ms = resume_ms;
        context->resume_pending = 1;
    }

    if (!is_url) AddRecentFile(settings.recent_files, path);
    context->app_title = FileNamePart(path.c_str());

    RefreshOverlay(context);
    ResetSeekPreview(context);
    RefreshMediaState(context, true);
    context->window_fit_hold_until = ShellNowMs() + kRefreshHoldMs;
    RefreshPlaylistPanel(context);
    return true;
}

void PlayPreviousFile(render_context* context) {
    if (context == nullptr) return;
    WindowsPlaylistPathServices paths;
    const player_core::PreviousFile previous = player_core::FindPreviousFile(*context, paths);
    if (previous.found) {
        bool opened = false;
        // Resume is skipped and no history is written. Otherwise the file being left would be
        // pushed, and the next step back would return to it.
        if (previous.row < 0) {
            opened = OpenMedia(context, previous.path, true, false);
        } else {
            WindowsPlaylistOpenServices services(context);
            opened = player_core::PlaylistController::OpenFileRow(*context, previous.row, false, services, nullptr);
        }
        player_core::DropLastHistoryEntry(*context, opened);
    }
    SavePlaybackHistory(&context->settings);
    RefreshPlaylistPanel(context);
    // The notice means that no earlier file was found; one that was found but failed to open does
    // not show it.
    if (!previous.found) {
        ShowOsdText(context, LocalizedText(&context->settings, "NoPreviousFiles", L"Brak wcześniejszych plików"),
                    kOsdNoticeMs);
    }
}

void SavePlayerSettings(render_context* context) {
    if (context == nullptr || context->media_player == nullptr) return;
    ReadRepeatButton(context);
    const int state = vlc_lib::GetState(context->media_player);
    // For a URL the lookup fails and returns the invalid value. That value has every bit set, so
    // it must be ruled out before the directory bit is tested, or a stream would pass for a
    // folder.
    const DWORD attributes =
        context->current_path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(context->current_path.c_str());
    const bool is_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Only states 1 to 3 count as playing, and a folder as current path does not.
    const bool playing = !context->current_path.empty() && !is_folder && state >= 1 && state <= 3;
    // Negative times, which stand for an unknown value, are stored as 0.
    const int64_t time_ms = std::max<int64_t>(vlc_lib::GetTimeMs(context->media_player), 0);
    const int64_t length_ms = std::max<int64_t>(vlc_lib::GetLengthMs(context->media_player), 0);
    ui::fmx::Scene* colour = context->overlay_layers[static_cast<size_t>(OverlayLayerId::ColorControl)].scene.get();
    const std::wstring stored_path = player_core::StripUrlPassword(context->current_path);
    // With nothing open the path is passed as null, so the times are not tied to a file.
    SaveSettings(&context->settings, context->setup_scene.get(), colour,
                 stored_path.empty() ? nullptr : stored_path.c_str(), time_ms, length_ms, playing);
}

