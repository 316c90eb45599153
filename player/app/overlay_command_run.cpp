// Runs the commands TranslateSceneEvent made of one overlay event. Each step
// that changes a scene or a panel flag holds overlay_lock exclusively for
// that change only, and releases it before calling anything that takes it.

#include "player/app/main_window.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/process_exit.h"
#include "player/app/window_geometry.h"
#include "player/app/windows_file_adapters.h"
#include "player/app/windows_playback_adapters.h"
#include "player/app/windows_subtitle_host.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_actions.h"
#include "player/commands/playback_commands.h"
#include "player/commands/playback_flow.h"
#include "player/commands/win32_menus.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/media/playlist_controller.h"
#include "player/media/playlist_loader.h"
#include "player/media/radio_list.h"
#include "player/platform/localized_text.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/voiceover/window_glue.h"
#include "player/windows/fmx_bridge.h"

#include <commdlg.h>

#include <algorithm>
#include <cmath>
#include <cwctype>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;

namespace bridge = player_windows::fmx_bridge;
using player_core::OverlayCommand;
using Kind = player_core::OverlayCommandKind;

namespace {

constexpr unsigned kNoticeMs = 2200;
constexpr int64_t kPreviewSnapMs = 3000;

// The enum value is used directly as the array index, with no range check, so id must name a real
// layer.
OverlayLayer& Layer(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

// The pointer is borrowed from the layer, which keeps ownership, and it is null while the layer
// has no scene. Use it only while overlay_lock is held, and test it before handing it to code that
// needs a scene.
ui::fmx::Scene* SceneOf(render_context* context, OverlayLayerId id) { return Layer(context, id).scene.get(); }

// Called with overlay_lock held exclusively, because it writes a panel flag. A layer without a
// scene or panel is skipped quietly, so callers need not check first.
void MarkDirty(render_context* context, OverlayLayerId id) {
    OverlayLayer& layer = Layer(context, id);
    if (layer.scene && layer.panel != nullptr) layer.panel->dirty = 1;
}

// Returns false both when the user cancels and when the dialog fails, and leaves *chosen untouched
// in either case.
bool RealSaveDialog(render_context* context, std::wstring* chosen) {
    wchar_t file[260] = L"PlayList.pls";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = context->main_hwnd.load();
    // The filter is a list of pairs closed by an empty string. The written \0 ends the pattern and
    // the literal's own terminator supplies the second zero, so dropping the trailing \0 would let
    // the dialog read past the list.
    dialog.lpstrFilter = L"PLS\0*.pls\0";
    dialog.lpstrDefExt = L"pls";
    // The same buffer gives the dialog its suggested name and receives the result, so it must be
    // writable and outlive the call. nMaxFile counts characters, not bytes.
    dialog.lpstrFile = file;
    dialog.nMaxFile = static_cast<DWORD>(std::size(file));
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&dialog)) return false;
    *chosen = file;
    return true;
}

// SavePlaylistAs goes through this pointer, so a test can answer for the user without opening a
// window. It is a plain global with no lock, so swap it only while no command is running.
PlaylistSaveDialog save_dialog = RealSaveDialog;

// The slider positions are the source here: they are copied into the settings first, and the
// values sent to libVLC are worked out from those settings. Anything that changes the settings
// directly must therefore move the sliders before calling this, or the old positions win. Without
// a player nothing is read at all.
void ApplyVideoAdjust(render_context* context) {
    if (context->media_player == nullptr) return;
    {
        // The inner block ends the shared hold before the libVLC calls, so overlay_lock is not
        // kept while the player works.
        SharedSrwLock overlay(&context->overlay_lock);
        ReadColorControlSliders(&context->settings, SceneOf(context, OverlayLayerId::ColorControl));
    }
    const VideoAdjust adjust = VideoAdjustValues(context->settings);
    // The enable switch is sent in both cases, so turning the adjustment off reaches the player
    // too. The three levels follow only when it is on.
    vlc_lib::SetVideoAdjustInt(context->media_player, adjust.enabled);
    if (adjust.enabled)
        vlc_lib::SetVideoAdjustFloat(context->media_player, adjust.brightness, adjust.contrast, adjust.saturation);
}

// Takes overlay_lock itself, so it must not be called by code that already holds it: an SRW lock
// cannot be taken again by the same thread.
void ReadSubtitleStyle(render_context* context) {
    SharedSrwLock overlay(&context->overlay_lock);
    ReadSubtitleStylePanel(&context->settings, SceneOf(context, OverlayLayerId::SubtitleSettings));
}

// The colour of a colour panel into a text and its panel's opacity.
void ApplyOsdColour(render_context* context, ui::fmx::Scene* from, const char* colour_panel, ui::fmx::Scene* to,
                    const char* text, const char* panel) {
    // The caller holds overlay_lock exclusively, since two nodes are changed. The alpha in the top
    // byte becomes the panel's opacity, but never less than half: alpha 0xC0 gives 192 / 255,
    // about 0.75, while 0x40 would give about 0.25 and is raised to 0.5. If either scene is absent
    // or the colour cannot be read, neither node changes.
    uint32_t colour = 0;
    if (from == nullptr || to == nullptr || !bridge::get_color_panel_color(from, colour_panel, &colour)) return;
    bridge::set_node_font_color(to, text, colour);
    bridge::set_node_opacity(to, panel, std::max(static_cast<float>(colour >> 24) / 255.0f, 0.5f));
    (void)context;
}

// Seeks to a share of the length, 0 to 1. While the preview is shown it prefers the exact time of
// the previewed frame, so playback lands on the picture the user saw. Otherwise it uses the
// computed time, or a bare position when the length is unknown.
void SeekToFraction(render_context* context, double value) {
    libvlc_media_player_t* player = context->media_player;
    if (player == nullptr) return;
    // Out-of-range values are pulled to the nearer end. NaN and infinity go to the start, because
    // clamp gives no useful answer for NaN.
    const double fraction = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    const int64_t length = vlc_lib::GetLengthMs(player);
    if (context->seek_preview_state.shown.load() != 0 && length > 0) {
        int64_t frame_time = -1;
        bool picture = false;
        {
            // The frame's size, cleared flag and time are copied under one hold of preview_lock so
            // that they belong to the same frame. The lock is gone before the seek starts.
            SharedSrwLock preview(&context->preview_lock);
            const player_core::SeekPreviewState& state = context->seek_preview_state;
            picture = state.frame_width > 0 && state.frame_height > 0 && state.frame_cleared == 0;
            frame_time = state.frame_time_ms;
        }
        const int64_t target = std::llround(fraction * static_cast<double>(length));
        // With a length of 600000 ms and a fraction of 0.5 the target is 300000. A preview frame
        // at 298500 is 1500 ms away, within kPreviewSnapMs, so the seek goes to 298500. A frame at
        // 296000 is 4000 ms away, probably left from an earlier pointer position, and the plain
        // target is used instead.
        if (picture && frame_time >= 0 && std::llabs(frame_time - target) <= kPreviewSnapMs) {
            vlc_lib::SeekToTime(player, frame_time, vlc_lib::SeekMode::Precise);
            OnSeeked(context, frame_time);
            return;
        }
    }
    if (length >= 1) {
        const int64_t target = static_cast<int64_t>(fraction * static_cast<double>(length));
        vlc_lib::SeekToTime(player, target, vlc_lib::SeekMode::Precise);
        OnSeeked(context, target);
    } else {
        // With no known length there is no time to compute, so libVLC gets the fraction itself and
        // OnSeeked is told -1 in place of a time.
        vlc_lib::SeekToPosition(player, vlc_lib::SeekMode::Precise, static_cast<float>(fraction));
        OnSeeked(context, -1);
    }
}

// A released button closes the text setup, while a pressed one only asks for a redraw. The
// exclusive hold spans the whole function, so nothing called from here may take overlay_lock
// again.
void SetOsdTextSetupFromButton(render_context* context) {
    ExclusiveSrwLock overlay(&context->overlay_lock);
    ui::fmx::Scene* scene = SceneOf(context, OverlayLayerId::OsdText);
    if (scene == nullptr) return;
    bool pressed = true;
    bool second = false;
    // If the button cannot be read it counts as pressed, so a failed lookup never closes the
    // setup.
    if (!bridge::get_button_pressed(scene, "BtnSetupText", &pressed, &second)) pressed = true;
    if (pressed)
        MarkDirty(context, OverlayLayerId::OsdText);
    else
        SetOsdTextSetupOpen(context, false);
}

// x centred on the anchor, y below the lower of the panel and the anchor,
// both kept in the client.
void PlacePicker(render_context* context, ui::fmx::Scene* scene, const char* picker, float anchor_left,
                 float anchor_right, float below, bool runtime) {
    // The picker's current bounds give its width and height, so it must have its final size before
    // this runs. If the bounds cannot be read, it stays where it is.
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!bridge::get_node_bounds(scene, picker, &left, &top, &right, &bottom)) return;
    const float w = std::max(right - left, 0.0f);
    const float h = std::max(bottom - top, 0.0f);
    const float client_width = static_cast<float>(context->client_width.load());
    const float client_height = static_cast<float>(context->client_height.load());
    // The upper limit is applied first and zero last, so a picker wider than the client starts at
    // the left edge instead of going negative. For an anchor from 500 to 540 and a picker 166
    // wide, the centred x is 520 - 83 = 437; in a client 560 wide the limit is 394, and 394 is
    // used.
    const float x = std::max(std::min((anchor_left + anchor_right) / 2 - w / 2, client_width - w), 0.0f);
    const float y = std::max(std::min(below + 5, client_height - h), 0.0f);
    if (runtime) bridge::set_node_runtime_position(scene, picker, x, y);
    bridge::set_node_pixel_position(scene, picker, x, y);
}

void PrepareColourStrip(ui::fmx::Scene* scene, const char* strip, const char* colour_panel, uint32_t colour) {
    // The strip is a square whose side follows the scene scale: at a scale of 1.5 it is 249.
    // PlacePicker measures the strip afterwards, so this must run before it.
    const float side = 166.0f * bridge::get_scene_scale(scene);
    bridge::set_color_panel_color(scene, colour_panel, colour);
    bridge::set_callout_size(scene, strip, 0, 0);
    bridge::set_node_size(scene, strip, side, side);
    bridge::set_node_position(scene, colour_panel, 8, 8);
}

// Works as a toggle: a visible picker is hidden and nothing else happens. The picker lives in its
// own layer, so the anchor is measured in the text scene and the position is set in the picker's
// scene.
void OsdTextColorPicker(render_context* context) {
    ExclusiveSrwLock overlay(&context->overlay_lock);
    OverlayLayer& picker = Layer(context, OverlayLayerId::OsdTextColor);
    ui::fmx::Scene* text = SceneOf(context, OverlayLayerId::OsdText);
    if (!picker.scene || text == nullptr) return;
    if (picker.visible != 0) {
        SetOverlayLayerVisible(context, OverlayLayerId::OsdTextColor, false);
        return;
    }
    uint32_t colour = 0xFFFFFFFFu;
    // A text whose colour cannot be read starts the picker at opaque white.
    if (!bridge::get_node_font_color(text, "OSDText", &colour)) colour = 0xFFFFFFFFu;
    ui::fmx::Scene* scene = picker.scene.get();
    bridge::set_color_panel_color(scene, "PanelOSDTextColorPanel", colour);
    // The general layout goes first, so that the size and place set below are the ones that remain
    // when the layer is shown.
    LayoutOverlayLayer(context, OverlayLayerId::OsdTextColor);
    PrepareColourStrip(scene, "PanelOSDTextColor", "PanelOSDTextColorPanel", colour);
    float left = 0, top = 0, right = 0, bottom = 0;
    float panel_left = 0, panel_top = 0, panel_right = 0, panel_bottom = 0;
    const bool panel_found =
        bridge::get_node_bounds(text, "PanelOSDText", &panel_left, &panel_top, &panel_right, &panel_bottom);
    bool anchored = bridge::get_node_bounds(text, "BtnColorText", &left, &top, &right, &bottom);
    // When the button cannot be measured, the picker hangs from the whole text panel. Without the
    // panel's bounds it is not placed here, but it is still shown.
    if (!anchored && panel_found) {
        left = panel_left;
        right = panel_right;
        bottom = panel_bottom;
        anchored = true;
    }
    if (anchored && panel_found)
        PlacePicker(context, scene, "PanelOSDTextColor", left, right, std::max(panel_bottom, bottom), false);
    SetOverlayLayerVisible(context, OverlayLayerId::OsdTextColor, true);
}

// Unlike the text picker, this one is a node inside the OsdTime scene. Its open state is therefore
// read from the node, not from the layer, and hiding it leaves the layer itself visible.
void OsdTimeColorPicker(render_context* context) {
    ExclusiveSrwLock overlay(&context->overlay_lock);
    OverlayLayer& layer = Layer(context, OverlayLayerId::OsdTime);
    ui::fmx::Scene* scene = layer.scene.get();
    if (scene == nullptr) return;
    bool shown = false;
    if (bridge::get_node_visible(scene, "PanelOSDTimeColor", &shown) && shown) {
        bridge::set_node_visible(scene, "PanelOSDTimeColor", false);
        MarkDirty(context, OverlayLayerId::OsdTime);
        return;
    }
    uint32_t colour = 0xFFFFFFFFu;
    if (!bridge::get_node_font_color(scene, "OSDTime", &colour)) colour = 0xFFFFFFFFu;
    LayoutOverlayLayer(context, OverlayLayerId::OsdTime);
    PrepareColourStrip(scene, "PanelOSDTimeColor", "PanelOSDTimeColorPanel", colour);
    float left = 0, top = 0, right = 0, bottom = 0;
    float panel_left = 0, panel_top = 0, panel_right = 0, panel_bottom = 0;
    if (bridge::get_node_bounds(scene, "BtnColorTime", &left, &top, &right, &bottom) &&
        bridge::get_node_bounds(scene, "PanelOSDTime", &panel_left, &panel_top, &panel_right, &panel_bottom))
        PlacePicker(context, scene, "PanelOSDTimeColor", left, right, std::max(panel_bottom, bottom), true);
    bridge::set_node_visible(scene, "PanelOSDTimeColor", true);
    // Showing the node is not enough if its layer is hidden, so the layer and its panel are
    // switched on as well, and the dirty flag asks for the redraw.
    layer.visible = 1;
    if (layer.panel != nullptr) {
        layer.panel->visible = 1;
        layer.panel->dirty = 1;
    }
}

void OpenRow(render_context* context, int32_t row, bool add_to_history) {
    WindowsPlaylistOpenServices services(context);
    player_core::PlaylistController::OpenFileRow(*context, row, add_to_history, services, nullptr);
}

// In list mode 0 the row belongs to the playlist, and in any other mode to the radio list. A radio
// row may give nothing to open (kind 0), lead to another station list (kind 1), or be a station to
// play.
void ActivateListRow(render_context* context, int32_t row) {
    if (context->list_panel_mode == 0) {
        OpenRow(context, row, true);
        return;
    }
    const player_core::RadioOpenRequest request = player_core::RadioOpenRequestFromRow(context->radio_stations, row);
    if (request.kind == 0) return;
    if (request.kind == 1) {
        // A row of kind 1 replaces the station list and reopens the radio. It returns before
        // radio_current and the playing media are touched.
        context->settings.RadioStationList = request.url;
        OpenRadio(context, std::wstring());
        return;
    }
    context->radio_current = row;
    RefreshPlaylistPanel(context);
    std::wstring url = request.url;
    if (vlc_lib::HasUriScheme(url)) {
        // Only addresses with a scheme are escaped, so a local path keeps its spaces. The search
        // resumes 3 characters on, just past the inserted %20: "a b c" becomes "a%20b c" and then
        // "a%20b%20c".
        for (size_t at = url.find(L' '); at != std::wstring::npos; at = url.find(L' ', at + 3))
            url.replace(at, 1, L"%20");
    }
    // The radio flag and the title change only when the media opened, so a failed station does not
    // relabel what was there before.
    if (OpenMedia(context, url, true, true)) {
        context->is_radio_station = 1;
        if (!request.name.empty()) {
            context->app_title = request.name;
            RefreshOverlay(context);
        }
    }
    player_core::RadioRequest stored;
    // The current list is put in first, so if ApplyTo sets only the station, the list is written
    // back unchanged. The choice is stored whether or not OpenMedia succeeded.
    stored.station_list = context->settings.RadioStationList;
    request.ApplyTo(stored);
    context->settings.RadioStation = stored.station;
    context->settings.RadioStationList = stored.station_list;
    SavePlayerSettings(context);
}

// An empty playlist does not even open the dialog, and a cancelled dialog writes nothing.
void SavePlaylistAs(render_context* context) {
    if (context->playlist.empty()) return;
    std::wstring chosen;
    if (!save_dialog(context, &chosen) || chosen.empty()) return;
    WritePlaylistFile(PlsFileName(chosen), context->playlist);
}

// The meaning of param, param2, flag and value depends on the kind, so each case must match the
// code in TranslateClick or TranslateValueChange that filled the command. No lock is held on
// entry; each case takes what it needs.
void RunCommand(render_context* context, const OverlayCommand& command) {
    libvlc_media_player_t* player = context->media_player;
    switch (static_cast<Kind>(command.kind)) {
    case Kind::ApplyVideoAdjust: ApplyVideoAdjust(context); break;
    case Kind::MarkSidePanelDirty: {
        constexpr OverlayLayerId kPanels[] = {OverlayLayerId::ColorControl, OverlayLayerId::VolumeSlider,
                                              OverlayLayerId::SubtitleSettings};
        // The order of kPanels is the numbering PanelDirty uses: 0 colour, 1 volume, 2 subtitles.
        // Change both together; the range check keeps a bad number from indexing outside the
        // array.
        if (command.panel < 0 || command.panel > 2) break;
        ExclusiveSrwLock overlay(&context->overlay_lock);
        MarkDirty(context, kPanels[command.panel]);
        break;
    }
    case Kind::NoVolumeNotice: ShowNoVolumeControl(context); break;
    case Kind::ChangeVolumeTo:
        if (player != nullptr) {
            // param is the old volume and param2 the new one. Only a rise unmutes: going from 40
            // to 55 brings the sound back, while going from 55 to 40 leaves a muted player muted.
            // The narrator is updated even when there is no player.
            if (command.param2 > command.param && vlc_lib::IsMuted(player)) vlc_lib::SetMute(player, false);
            vlc_lib::SetVolume(player, command.param2);
        }
        vorizu_ai::UpdateNarratorVolume(context);
        break;
    case Kind::ChangeNarratorVolume: vorizu_ai::SetNarratorVolume(context, command.param); break;
    case Kind::ReadSubtitleStyle: ReadSubtitleStyle(context); break;
    case Kind::ApplySubtitleStyle: {
        // Without a player there is nothing to style, but the settings are already current,
        // because TranslateValueChange puts a ReadSubtitleStyle command ahead of this one.
        if (player == nullptr) break;
        ReadSubtitleStyle(context);
        PublishRenderParams(context);
        const SubtitleStyle style = SubtitleStyleValues(context->settings);
        vlc_lib::SetSubtitleTextScale(player, style.scale);
        vlc_lib::SetSubtitleTextColor(player, style.color);
        break;
    }
    case Kind::ApplyOsdTextColor: {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        ui::fmx::Scene* text = SceneOf(context, OverlayLayerId::OsdText);
        // The colour is picked in one layer and shown in another, so both are marked for redraw.
        ApplyOsdColour(context, SceneOf(context, OverlayLayerId::OsdTextColor), "PanelOSDTextColorPanel", text,
                       "OSDText", "PanelOSDText");
        MarkDirty(context, OverlayLayerId::OsdText);
        MarkDirty(context, OverlayLayerId::OsdTextColor);
        break;
    }
    case Kind::ApplyOsdTimeColor: {
        ExclusiveSrwLock overlay(&context->overlay_lock);
        ui::fmx::Scene* time = SceneOf(context, OverlayLayerId::OsdTime);
        ApplyOsdColour(context, time, "PanelOSDTimeColorPanel", time, "OSDTime", "PanelOSDTime");
        MarkDirty(context, OverlayLayerId::OsdTime);
        break;
    }
    case Kind::SeekToFraction: SeekToFraction(context, command.value); break;
    case Kind::RevealBars: RevealPanels(context, command.flag != 0, command.param != 0); break;
    case Kind::OpenPopupMenu: {
        POINT point{};
        GetCursorPos(&point);
        ShowNamedPopupMenu(context, command.text.c_str(), point.x, point.y, nullptr);
        break;
    }
    case Kind::PlayPause: {
        WindowsPlaybackHost host(context);
        player_core::TogglePause(context, host);
        break;
    }
    case Kind::SkipBy: {
        WindowsPlaybackHost host(context);
        player_core::SeekPlaybackRelative(
            *context, host, command.param, [context](long long time_ms) { OnSeeked(context, time_ms); }, -1);
        break;
    }
    case Kind::SaveSettingsNow: SavePlayerSettings(context); break;
    case Kind::NextMedia: {
        WindowsPlaybackFlowServices services(context);
        player_core::AdvanceToNextMedia(context, command.flag != 0, services);
        break;
    }
    case Kind::CycleTimeLabel: {
        // The stored mode is normalised before the step, so an odd saved value cannot upset the
        // cycle. From 2 the next is 3 % 3 = 0.
        context->time_label_mode = (NormalizeTimeLabelMode(context->time_label_mode) + 1) % 3;
        const TextLookup lookup = [context](const char* key, const wchar_t* polish) {
            return std::wstring(player::settings::LocalizedText(&context->settings, key, polish));
        };
        ShowOsdText(context, TimeModeFeedback(context->time_label_mode, false, lookup).c_str(), kNoticeMs);
        break;
    }
    case Kind::MinimizeWindow:
        if (const HWND window = context->main_hwnd.load()) ShowWindow(window, SW_MINIMIZE);
        break;
    case Kind::CloseProgram:
        // The exit is signalled before the window is told to close. WM_CLOSE is posted, not sent,
        // so this handler returns before the window deals with it.
        SignalExit(0);
        if (const HWND window = context->main_hwnd.load()) PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case Kind::SidePanelToggle: ToggleSidePanel(context, static_cast<SidePanel>(command.side_panel)); break;
    case Kind::OsdTextSetupButton: SetOsdTextSetupFromButton(context); break;
    case Kind::OsdTextColorPicker: OsdTextColorPicker(context); break;
    case Kind::OsdTimeColorPicker: OsdTimeColorPicker(context); break;
    case Kind::ResizeWindowStep: StepWindowSize(context, command.flag != 0); break;
    case Kind::PlaylistButton: SyncPlaylistPanel(context); break;
    case Kind::LoadRadioList: OpenRadio(context, std::wstring()); break;
    case Kind::RebuildListPanel: RefreshPlaylistPanel(context); break;
    case Kind::ListPanelToggle: ToggleSidePanel(context, SidePanel::Playlist); break;
    case Kind::TakeFoundSubtitles: AcceptFoundSubtitles(context); break;
    case Kind::TakeNarration:
        if (vorizu_ai::DownloadOwnedNarration(context)) ShowSettingsWindow(context, "TabDadoriZI");
        break;
    case Kind::OpenRow: OpenRow(context, command.param, command.flag != 0); break;
    case Kind::ActivateListRow: ActivateListRow(context, command.param); break;
    case Kind::SaveDefaultPlaylist: SavePlaylist(context); break;
    case Kind::SavePlaylistAs: SavePlaylistAs(context); break;
    case Kind::PreviousFile: PlayPreviousFile(context); break;
    case Kind::NextPlaylistRow: PlayNextPlaylistRow(context, false); break;
    case Kind::SearchMovie:
        ShowOsdText(context, player::settings::LocalizedText(&context->settings, "SearchMovie", L"Szukaj filmu"),
                    kNoticeMs);
        break;
    case Kind::ResetVideoAdjust: {
        // The order matters: ApplyVideoAdjust reads the sliders back into the settings, so the
        // reset values must reach the sliders first or the old positions would undo the reset. The
        // inner block must also end before that call, which takes overlay_lock again and would
        // otherwise block on this thread's own hold.
        ResetColorControl(&context->settings);
        {
            ExclusiveSrwLock overlay(&context->overlay_lock);
            if (ui::fmx::Scene* colour = SceneOf(context, OverlayLayerId::ColorControl)) {
                ApplyColorControlToSliders(&context->settings, colour);
                MarkDirty(context, OverlayLayerId::ColorControl);
            }
        }
        ApplyVideoAdjust(context);
        break;
    }
    case Kind::AlwaysOnTop:
        // SWP_NOMOVE and SWP_NOSIZE make Windows ignore the four zeros, so only the stacking order
        // changes, and SWP_NOACTIVATE leaves the focus where it was.
        if (const HWND window = context->main_hwnd.load())
            SetWindowPos(window, command.flag != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        break;
    case Kind::FullScreenToggle: SetFullScreen(context, context->full_screen == 0); break;
    case Kind::Refresh: RefreshOverlay(context); break;
    }
}

}  // namespace

// The event is translated completely before the first command runs, so changes the translation
// makes to the state are already visible to every command. The commands then run in list order on
// the calling thread.
void HandleOverlayClick(render_context* context, const ui::fmx::InputEvent& event) {
    if (context == nullptr || event.kind == ui::fmx::InputEvent::None) return;
    WindowsFmxActionServices services(context);
    const std::vector<OverlayCommand> commands = player_core::TranslateSceneEvent(*context, event, services);
    for (const OverlayCommand& command : commands) {
        // Refresh serves as the upper bound and so must stay the last kind in the enum; a kind
        // added after it would be skipped here.
        if (command.kind < 0 || command.kind > static_cast<int32_t>(Kind::Refresh)) continue;
        RunCommand(context, command);
    }
}

// Adds .pls unless the name already ends in it, in any letter case. "Mix.PLS" is returned as
// typed, "list" becomes "list.pls" and "a.b" becomes "a.b.pls".
std::wstring PlsFileName(const std::wstring& chosen) {
    const size_t dot = chosen.rfind(L'.');
    if (dot != std::wstring::npos) {
        std::wstring extension = chosen.substr(dot);
        for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
        if (extension == L".pls") return chosen;
    }
    return chosen + L".pls";
}

// Passing null puts the real dialog back.
void SetPlaylistSaveDialogForTesting(PlaylistSaveDialog dialog) {
    save_dialog = dialog != nullptr ? dialog : RealSaveDialog;
}
