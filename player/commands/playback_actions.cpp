/*
 * Carries out the player's playback, picture and snapshot commands on the shared render_context.
 * Playback commands wrap the context in a short-lived WindowsPlaybackHost and pass it to
 * player_core, with a callback that reports seeks. Picture commands change the context or its
 * settings first and then publish the new state or send it to the media player. Snapshots go
 * through three steps: choose a path, make sure it has a JPEG extension, save and report on
 * screen. Overlay scenes are optional, so the commands that use one test for it, and node access
 * to overlay layers is made under `overlay_lock`.
 */
#include "player/commands/playback_actions.h"

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_geometry.h"
#include "player/app/windows_playback_adapters.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_commands.h"
#include "player/media/open_media.h"
#include "player/media/media_sources.h"
#include "player/platform/localized_text.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/snapshot.h"
#include "player/playback/vlc_lib_media.h"
#include "player/settings_ui/setup_binding.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <commdlg.h>

#include <algorithm>
#include <cwctype>
#include <system_error>
#include <vector>

namespace fmx = player_windows::fmx_bridge;

namespace {

constexpr unsigned kFeedbackMs = 2200;
// Upper end of the numbers tried for automatic names, so the search ends even in a crowded folder.
constexpr unsigned kMaxSnapshotNumber = 999999;
constexpr size_t kSaveNameCapacity = 32768;

OverlayLayer& Layer(render_context* player, OverlayLayerId id) {
    return player->overlay_layers[static_cast<size_t>(id)];
}

void ShowText(render_context* player, const char* key, const wchar_t* polish_default) {
    ShowOsdText(player, player::settings::LocalizedText(&player->settings, key, polish_default), kFeedbackMs);
}

// Does nothing before the main window exists; the changed values stay in the context. Publishing
// comes before the invalidation so that the repaint it causes finds the new parameters.
void PublishAndRedraw(render_context* player) {
    const HWND window = player->main_hwnd.load();
    if (window == nullptr) return;
    PublishRenderParams(player);
    InvalidateRect(window, nullptr, FALSE);
}

// Returns false on cancel and on a dialog error alike, leaving `chosen` untouched.
bool RealSaveDialog(render_context* player, const std::wstring& initial_name, std::wstring* chosen) {
    std::vector<wchar_t> buffer(kSaveNameCapacity, L'\0');
    // One element is kept back so that a name cut to the capacity still ends in the zero the
    // buffer was filled with.
    const size_t length = std::min(initial_name.size(), kSaveNameCapacity - 1);
    std::copy_n(initial_name.begin(), length, buffer.begin());
    // The filter list must end in two zeros: one is written out, the literal adds the other.
    static const wchar_t kFilter[] = L"JPEG (*.jpg)\0*.jpg;*.jpeg\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = player->main_hwnd.load();
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = player->settings.snapshot_title.c_str();
    dialog.lpstrDefExt = L"jpg";
    // OFN_NOCHANGEDIR keeps browsing in the dialog from moving the process's current directory, on
    // which relative paths depend.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog)) return false;
    *chosen = buffer.data();
    return true;
}

SnapshotSaveDialog g_save_dialog = &RealSaveDialog;

bool IsJpegExtension(const std::wstring& extension) {
    std::wstring lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return lower == L".jpg" || lower == L".jpeg";
}

}  // namespace

// Null puts the real dialog back, so `g_save_dialog` can be called without a test for null.
void SetSnapshotSaveDialogForTesting(SnapshotSaveDialog dialog) {
    g_save_dialog = dialog != nullptr ? dialog : &RealSaveDialog;
}

// The callback keeps the bare pointer, so the context must outlive every copy of it.
std::function<void(long long)> SeekCallback(render_context* player) {
    return [player](long long time_ms) { OnSeeked(player, time_ms); };
}

// The visualization is updated last so that it is worked out from the stopped state.
void StopAndRefresh(render_context* player) {
    if (player == nullptr) return;
    WindowsPlaybackHost host(player);
    player_core::StopPlayback(player, host);
    UpdateVisualizationState(player);
}

long long SeekRelativeMs(render_context* player, int delta_ms, long long base_ms) {
    if (player == nullptr) return -1;
    WindowsPlaybackHost host(player);
    return player_core::SeekPlaybackRelative(*player, host, delta_ms, SeekCallback(player), base_ms);
}

// A positive value on the setup form's button wins over the stored setting. With no form, no such
// node, or a value of zero or less, SkipBackTime is used.
double GetSkipSeconds(render_context* player) {
    if (player == nullptr) return 0.0;
    double value = 0.0;
    if (player->setup_scene != nullptr && fmx::get_node_value(player->setup_scene.get(), "ButtonSkipBack", &value) &&
        value > 0.0) {
        return value;
    }
    return static_cast<double>(player->settings.SkipBackTime);
}

void ToggleRepeatFragment(render_context* player) {
    if (player == nullptr) return;
    WindowsPlaybackHost host(player);
    player_core::CycleRepeatFragment(player, host, SeekCallback(player));
}

// Returns false when the list is empty, when no row follows and the list does not repeat, or when
// opening the row fails. Without a playing row, the current row is the starting point, unless the
// caller insists on a playing one.
bool PlayNextPlaylistRow(render_context* player, bool only_after_playing_row) {
    if (player == nullptr || player->playlist.empty()) return false;
    int32_t row = player->playlist_playing;
    if (row < 0) {
        if (only_after_playing_row) return false;
        row = player->playlist_current < 0 ? -1 : player->playlist_current;
    }
    bool wrap = false;
    // The repeat button matters only at the end of the list. With two rows, row 1 gives 2 >= 2 and
    // the button is read; row 0 gives 1 and it is not. A row of -1 gives 0, because the addition
    // is done before the cast to unsigned.
    if (static_cast<size_t>(row + 1) >= player->playlist.size()) {
        OverlayLayer& bottom = Layer(player, OverlayLayerId::BottomMenu);
        if (bottom.scene != nullptr) {
            bool pressed = false;
            bool pressed2 = false;
            AcquireSRWLockShared(&player->overlay_lock);
            const bool read = fmx::get_button_pressed(bottom.scene.get(), "BtRepeat", &pressed, &pressed2);
            ReleaseSRWLockShared(&player->overlay_lock);
            // Both button states together mean repeating the whole list. A failed read leaves
            // wrapping off.
            wrap = read && pressed && pressed2;
        }
    }
    const player_core::PlaylistCommandResult result =
        player_core::PlaylistController::RunCommand(*player, player_core::kPlaylistNext, wrap);
    // The index is checked against the list again before it is used to open a row.
    if (result.action != player_core::kOpenPlaylistRow || result.index < 0 ||
        static_cast<size_t>(result.index) >= player->playlist.size()) {
        return false;
    }
    return PlayPlaylistRow(player, result.index, true);
}

void PanVideo(render_context* player, int dx, int dy) {
    if (player == nullptr || player->full_screen == 0) return;
    int moved[4] = {};
    OffsetVideoRect(player->video_zoom_rect, dx, dy, moved);
    std::copy(std::begin(moved), std::end(moved), player->video_zoom_rect);
    PublishAndRedraw(player);
}

// A refused stretch leaves the rectangle as it was and causes no redraw, since the result is built
// in a local array and copied only on success.
void ZoomVideo(render_context* player, int step) {
    if (player == nullptr || player->full_screen == 0) return;
    int zoomed[4] = {};
    if (!StretchVideoRect(static_cast<int>(player->client_height.load()), player->video_zoom_rect, step, zoomed)) return;
    std::copy(std::begin(zoomed), std::end(zoomed), player->video_zoom_rect);
    PublishAndRedraw(player);
}

void CycleAspectRatio(render_context* player) {
    if (player == nullptr) return;
    SetAspectRatio(player, NextAspectRatio(player->aspect_ratio));
}

// Any nonzero field counts as one, which keeps the index within 0 to 7. Rotation with a horizontal
// flip gives 4 + 2 = 6, "transpose". Null stands for no transform at all.
const char* VideoTransformName(const player_core::VideoTransform& transform) {
    // Indexed by rotate * 4 + horizontal * 2 + vertical.
    static const char* const kNames[8] = {nullptr, "vflip", "hflip", "180", "270", "antitranspose", "transpose", "90"};
    const int index = (transform.rotate_90 != 0 ? 4 : 0) + (transform.flip_horizontal != 0 ? 2 : 0) +
                      (transform.flip_vertical != 0 ? 1 : 0);
    return kNames[index];
}

void ApplyVideoTransform(render_context* player, bool fit_window) {
    if (player == nullptr || player->media_player == nullptr) return;
    vlc_lib::SetVideoTransform(player->media_player, VideoTransformName(player->video_transform));
    // A pan or zoom made for the old orientation is dropped with the transform change.
    std::fill(std::begin(player->video_zoom_rect), std::end(player->video_zoom_rect), 0);
    PublishAndRedraw(player);
    if (fit_window) {
        FitWindowToVideo(player);
    } else {
        PublishAndRedraw(player);
    }
}

// The setting, the slider, the running video and the on-screen text are updated in that order.
// Without a colour panel or a media player those steps are skipped, but the setting is still
// stepped and the text shown.
void ChangeBrightness(render_context* player, double delta) {
    if (player == nullptr) return;
    const std::wstring text = StepBrightness(
        &player->settings, player::settings::LocalizedText(&player->settings, "BrightnessLabel", L"Jasność"), delta);
    OverlayLayer& colour = Layer(player, OverlayLayerId::ColorControl);
    if (colour.scene != nullptr) {
        AcquireSRWLockExclusive(&player->overlay_lock);
        // Must come before ReadColourSliders below, which reads the sliders back into the settings
        // and would otherwise bring back the old brightness.
        fmx::set_node_value(colour.scene.get(), "SliderBright", player->settings.Brightness);
        if (colour.panel != nullptr) colour.panel->dirty = 1;
        ReleaseSRWLockExclusive(&player->overlay_lock);
    }
    if (player->media_player != nullptr) {
        if (colour.scene != nullptr) player::settings::ReadColourSliders(&player->settings, colour.scene.get());
        const VideoAdjust adjust = VideoAdjustValues(player->settings);
        vlc_lib::SetVideoAdjustInt(player->media_player, adjust.enabled);
        if (adjust.enabled) {
            vlc_lib::SetVideoAdjustFloat(player->media_player, adjust.brightness, adjust.contrast, adjust.saturation);
        }
    }
    ShowOsdText(player, text.c_str(), kFeedbackMs);
}

// Modes of 1 and above show the time panel; lower ones hide it. Without the overlay scene the call
// returns early and the mode is not stored.
void SetOsdTimeMode(render_context* player, int mode) {
    if (player == nullptr) return;
    OverlayLayer& layer = Layer(player, OverlayLayerId::OsdTime);
    if (layer.scene == nullptr) return;
    AcquireSRWLockExclusive(&player->overlay_lock);
    player->osd_time_mode = mode;
    player->osd_time_setup_open = 0;
    player->osd_time_hovered = 0;
    player->osd_time_dragging = 0;
    fmx::set_node_visible(layer.scene.get(), "PanelOSDTimeColor", false);
    if (mode >= 1) {
        // Runs with `overlay_lock` already held exclusively. SRW locks are not recursive, so
        // taking it again on this path would deadlock.
        ShowOsdTimePanel(player, false, 1.0f);
    } else {
        fmx::set_node_visible(layer.scene.get(), "PanelOSDTimeSet", false);
        fmx::set_node_visible(layer.scene.get(), "PanelOSDTime", false);
        if (layer.panel != nullptr) {
            layer.panel->visible = 0;
            layer.panel->dirty = 1;
        }
        layer.visible = 0;
    }
    ReleaseSRWLockExclusive(&player->overlay_lock);
}

// Seeks to the position playback is already at, exactly rather than roughly. A negative time means
// the position is unknown, and nothing is done.
void ReseekCurrentTime(render_context* player) {
    if (player == nullptr || player->media_player == nullptr) return;
    const int64_t time_ms = vlc_lib::GetTimeMs(player->media_player);
    if (time_ms >= 0) vlc_lib::SeekToTime(player->media_player, time_ms, vlc_lib::SeekMode::Precise);
}

std::filesystem::path DefaultSnapshotName(const std::filesystem::path& media) {
    std::wstring stem = media.stem().wstring();
    if (stem.empty()) stem = L"DEVUrorov";
    return std::filesystem::path(stem + L"_snapshot.jpg");
}

// Gives the first unused numbered name beside the media: if film_snapshot1.jpg exists,
// film_snapshot2.jpg is returned, and a gap in the numbers is filled first. The path is empty when
// the media is not a regular file, such as a stream address, when the disk query fails, or when
// all numbers are taken.
std::filesystem::path SnapshotPathForMedia(const std::filesystem::path& media) {
    std::error_code error;
    if (media.empty() || !std::filesystem::is_regular_file(media, error) || error) return {};
    const std::filesystem::path folder = media.parent_path();
    const std::wstring stem = media.stem().wstring();
    for (unsigned n = 1; n <= kMaxSnapshotNumber; ++n) {
        std::filesystem::path candidate = folder / (stem + L"_snapshot" + std::to_wstring(n) + L".jpg");
        const bool exists = std::filesystem::exists(candidate, error);
        // A missing file is not an error for this overload, so an error here means that the folder
        // could not be queried.
        if (error) return {};
        if (!exists) return candidate;
    }
    return {};
}

// Builds the name offered in the save dialog. An existing file gives its own folder, made
// absolute; otherwise the fallback folder is used, and if that is empty too the bare file name is
// returned.
std::filesystem::path SnapshotPathInFolder(const std::filesystem::path& media,
                                           const std::filesystem::path& fallback_folder) {
    std::error_code error;
    if (!media.empty() && std::filesystem::is_regular_file(media, error) && !error) {
        const std::filesystem::path absolute = std::filesystem::absolute(media, error);
        if (!error) return absolute.parent_path() / DefaultSnapshotName(media);
    }
    if (fallback_folder.empty()) return DefaultSnapshotName(media);
    return fallback_folder / DefaultSnapshotName(media);
}

std::wstring FixSnapshotExtension(const std::wstring& name) {
    const size_t separator = name.find_last_of(L"/\\");
    const size_t dot = name.rfind(L'.');
    // A dot before the last separator belongs to a folder. In "C:\my.folder\shot" the dot is at 5
    // and the separator at 12, so ".jpg" is appended instead of cutting the path at the folder.
    if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return name + L".jpg";
    if (IsJpegExtension(name.substr(dot))) return name;
    return name.substr(0, dot) + L".jpg";
}

// Needs a picture: audio-only media, or a video with no frame yet, returns before a dialog or
// message appears. Cancelling the dialog is silent as well.
void TakeSnapshot(render_context* player) {
    if (player == nullptr || player->media_player == nullptr || player->audio_only != 0 ||
        player->video_frame_available.load() == 0) {
        return;
    }
    const std::filesystem::path media(player->current_path);
    std::wstring target;
    const bool automatic = player->settings.SnapShotDest;
    if (automatic) {
        target = SnapshotPathForMedia(media).wstring();
    } else {
        std::wstring chosen;
        if (!g_save_dialog(player, SnapshotPathInFolder(media, {}).wstring(), &chosen)) return;
        target = FixSnapshotExtension(chosen);
    }
    // FixSnapshotExtension cannot return an empty name, so an empty target comes from the
    // automatic choice.
    if (target.empty()) {
        if (automatic) ShowText(player, "SnapshotFolderError", L"Nie można ustalić katalogu dla zdjęcia");
        return;
    }
    if (SaveSnapshotJpeg(player, target)) {
        ShowText(player, "SnapshotReady", L"Zrzut ekranu zapisany");
    } else {
        ShowText(player, "SnapshotSaveError", L"Nie udało się zapisać zdjęcia");
    }
}
