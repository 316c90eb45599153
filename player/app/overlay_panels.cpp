/*
 * Loads the overlay form scenes into their layers, sizes and places them in the client area, and
 * copies playback state and settings into their controls. LoadOverlayPanel comes first for a
 * layer: it creates the scene, which the layer owns and its panel only points to, and later steps
 * skip layers with no scene. RefreshOverlay then pulls time, length and state from the media
 * player into the shared render_context and pushes them to the scenes, while
 * RelayoutVisibleOverlay redoes the geometry of visible panels. The remaining functions turn
 * settings into video and subtitle values and back, or build on-screen text. Seek and resume
 * targets in the context take priority over the player's own time, so labels and slider show where
 * playback is heading.
 */
#include "player/app/overlay_panels.h"

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/app/shell_helpers.h"
#include "player/platform/srw_lock_guard.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_commands.h"
#include "player/media/playlist_panel_view.h"
#include "player/platform/files.h"
#include "player/platform/localized_text.h"
#include "player/platform/playback_inhibition.h"
#include "player/playback/media_info_text.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/voiceover/window_glue.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

using player::platform::ExclusiveSrwLock;

namespace bridge = player_windows::fmx_bridge;

namespace {

// Counted in characters without the terminator, so a path of this length just fills a MAX_PATH
// buffer of 260.
constexpr size_t kMaxFormPath = 259;

// A missing path and a directory both give false through the same bit test.
bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;  // INVALID_FILE_ATTRIBUTES has the bit
}

// Tries the fmx folder beside the executable first, then the executable's own folder, and the
// first existing file wins. The capacity is in characters and includes the terminator. On failure
// the buffer is left untouched, so callers must check the result before reading it.
bool FindFormFile(const wchar_t* file_name, wchar_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    wchar_t module[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH + 1);
    // A return equal to the buffer size means that the path was cut off, and a shortened path
    // would point at the wrong folder.
    if (length == 0 || length >= MAX_PATH + 1) return false;
    std::wstring folder(module, length);
    const size_t slash = folder.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    folder.resize(slash);
    for (const wchar_t* middle : {L"\\fmx\\", L"\\"}) {
        const std::wstring candidate = folder + middle + file_name;
        if (candidate.size() > kMaxFormPath) return false;
        if (!IsFile(candidate)) continue;
        // The extra character is the terminator, which the copy below includes.
        if (candidate.size() + 1 > capacity) return false;
        std::wmemcpy(buffer, candidate.c_str(), candidate.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

bool FindMainFormFile(wchar_t* buffer, size_t capacity) { return FindFormFile(L"UnitMain.fmx", buffer, capacity); }

bool FindSetupFormFile(wchar_t* buffer, size_t capacity) { return FindFormFile(L"UnitSetup.fmx", buffer, capacity); }

namespace {

// Does no range check: an id that comes from a caller must be tested against kOverlayLayerCount
// first, as LoadOverlayPanel and LayoutOverlayLayer do.
OverlayLayer& Layer(render_context* context, OverlayLayerId id) {
    return context->overlay_layers[static_cast<size_t>(id)];
}

// Gives a borrowed pointer, null while the layer has no scene. It goes stale once the layer is
// loaded again, because the load replaces the scene.
ui::fmx::Scene* SceneOf(render_context* context, OverlayLayerId id) { return Layer(context, id).scene.get(); }

void MarkDirty(OverlayLayer& layer) {
    if (layer.panel != nullptr) layer.panel->dirty = 1;
}

// Per-layer set-up after loading.
void PrepareLoadedLayer(render_context* context, OverlayLayerId id, ui::fmx::Scene* scene) {
    switch (id) {
        case OverlayLayerId::OsdTextColor: {
            // The side follows the scene's scale, so the picker grows with the interface: at scale
            // 1.5 it is 249.
            const float side = 166.0f * bridge::get_scene_scale(scene);
            bridge::set_callout_size(scene, "PanelOSDTextColor", 0, 0);
            bridge::set_node_size(scene, "PanelOSDTextColor", side, side);
            bridge::set_node_position(scene, "PanelOSDTextColorPanel", 8, 8);
            uint32_t colour = 0xFFFFFFFFu;
            ui::fmx::Scene* osd_text = SceneOf(context, OverlayLayerId::OsdText);
            // The picker starts from the colour the on-screen text uses now, which needs the
            // OsdText layer to be loaded already. Without that layer, or when the read fails, it
            // starts from opaque white.
            if (osd_text != nullptr && !bridge::get_node_font_color(osd_text, "OSDText", &colour)) colour = 0xFFFFFFFFu;
            bridge::set_color_panel_color(scene, "PanelOSDTextColorPanel", colour);
            break;
        }
        case OverlayLayerId::OsdTime:
            bridge::set_node_align(scene, "PanelOSDTimeSet", "Right");
            bridge::set_node_visible(scene, "PanelOSDTimeSet", false);
            bridge::set_node_visible(scene, "PanelOSDTimeColor", false);
            RefreshOsdTimeText(context);
            break;
        case OverlayLayerId::OsdText:
            bridge::set_node_visible(scene, "PanelOSDTextSet", false);
            bridge::set_node_visible(scene, "OSDVolume", false);
            break;
        default:
            break;
    }
}

// Carries the window along with the size, so that the layout code takes its DPI from the same
// window it measured.
struct ClientArea {
    float width;
    float height;
    HWND window;
};

// Starts from the stored size and replaces each dimension with the live one only if that is
// positive. A window that reports a zero client area, as a minimised one does, therefore keeps the
// last stored size instead of collapsing the layout.
ClientArea CurrentClientSize(render_context* context) {
    ClientArea size{static_cast<float>(context->client_width.load()), static_cast<float>(context->client_height.load()),
                    context->main_hwnd.load()};
    RECT client{};
    if (size.window != nullptr && GetClientRect(size.window, &client)) {
        if (client.right - client.left > 0) size.width = static_cast<float>(client.right - client.left);
        if (client.bottom - client.top > 0) size.height = static_cast<float>(client.bottom - client.top);
    }
    return size;
}

void LayoutPlaylistLayer(render_context* context, OverlayLayer& layer, const ClientArea& size, float scale) {
    ui::fmx::Scene* scene = layer.scene.get();
    float left = 0, top = 0, right = 0, bottom = 0;
    if (layer.name != nullptr && size.width > 0 && size.height > 0 &&
        bridge::get_node_bounds(scene, layer.name, &left, &top, &right, &bottom)) {
        // Guards the pixel sums below against a zero or negative scale; the viewport call still
        // receives the scale as passed.
        const float s = scale > 0 ? scale : 1.0f;
        const player_core::PlaylistPanelBounds current{left, top, std::max(right - left, 0.0f),
                                                       std::max(bottom - top, 0.0f)};
        // The wanted size comes from the saved width and height ratios together with the current
        // bounds and the client size. The height argument leaves out a scaled strip: with a client
        // 720 high at scale 1.5 it is 720 - 126 = 594.
        const player_core::PlaylistPanelBounds wanted = player_core::PlaylistPanelRect(
            current, context->settings.PanelWidthRatio, context->settings.PanelHeightRatio, current.width, size.width,
            size.height, size.height - 84 * s, s);
        // Differences of up to half a pixel are taken as rounding, which keeps repeated layouts
        // from resizing the panel again and again. After a real resize the viewport is set once
        // more so that the scene is laid out with the new panel size.
        if (std::fabs(wanted.width - current.width) > 0.5f || std::fabs(wanted.height - current.height) > 0.5f) {
            bridge::set_node_size(scene, layer.name, wanted.width, wanted.height);
            bridge::set_scene_viewport(scene, size.width, size.height, scale);
        }
    }
    // Runs even when the panel kept its size. The flag is true only in list mode 0 with a source
    // location set.
    player_core::LayoutPlaylistPanel(scene, context->list_panel_mode == 0 && !context->settings.SourceLocation.empty(),
                                     GetDpiScale(size.window));
}

void LayoutNoticeLayer(OverlayLayer& layer, OverlayLayerId id, const ClientArea& size, float scale) {
    if (layer.name == nullptr) return;
    ui::fmx::Scene* scene = layer.scene.get();
    const float s = scale > 0 ? scale : 1.0f;
    float left = 0, top = 0, right = 0, bottom = 0;
    // Fits the width to the button's text and keeps the height. If the text can't be measured its
    // width counts as zero, so NoticeWidth falls back to its minimum.
    if (size.width > 0 && bridge::get_node_bounds(scene, layer.name, &left, &top, &right, &bottom)) {
        float text_width = 0, text_height = 0;
        const char* button = id == OverlayLayerId::SubtitlesFound ? "btnSubDown" : "btnNarratorDown";
        if (!bridge::measure_node_text(scene, button, &text_width, &text_height)) text_width = 0;
        const float wanted = NoticeWidth(text_width, size.width, s);
        if (std::fabs(wanted - (right - left)) > 0.5f) bridge::set_node_size(scene, layer.name, wanted, bottom - top);
    }
    bridge::set_scene_viewport(scene, size.width, size.height, scale);
    // The two notices have different distances from the bottom edge, so they can show together at
    // different heights. In a client 720 high at scale 1.5 the subtitle notice has its top at 720
    // - 180 = 540 and the voiceover notice at 720 - 234 = 486.
    const float offset = id == OverlayLayerId::SubtitlesFound ? 120.0f : 156.0f;
    bridge::set_node_pixel_position(scene, layer.name, 8 * scale, std::max(size.height - offset * scale, 0.0f));
}

// The logo sits in the middle of the client whatever its size.
void CentreRoot(OverlayLayer& layer, const ClientArea& size) {
    float left = 0, top = 0, right = 0, bottom = 0;
    if (layer.name == nullptr || !bridge::get_node_bounds(layer.scene.get(), layer.name, &left, &top, &right, &bottom))
        return;
    // Half of the spare space goes on each side: a root 400 wide in a client 1280 wide starts at
    // 440. A root larger than the client is pinned to the top left corner instead of getting a
    // negative position.
    bridge::set_node_pixel_position(layer.scene.get(), layer.name, std::max((size.width - (right - left)) / 2, 0.0f),
                                    std::max((size.height - (bottom - top)) / 2, 0.0f));
}

}  // namespace

// Either output pointer may be null. With a null context nothing is written, so callers should set
// their variables beforehand.
void OverlayClientSize(render_context* context, float* width, float* height) {
    if (context == nullptr) return;
    const ClientArea size = CurrentClientSize(context);
    if (width != nullptr) *width = size.width;
    if (height != nullptr) *height = size.height;
}

// Text width plus padding, rounded up, with a lower limit of 80 and an upper limit of the client
// width less 16, both limits scaled. At scale 1 a text of 200.3 gives 217 in a wide client. The
// client limit is applied last and so beats the minimum: a client 90 wide gives 74. The result is
// at least 1.
float NoticeWidth(float text_width, float client_width, float scale) {
    return std::min(std::max(std::ceil(text_width + 16 * scale), 80 * scale), std::max(client_width - 16 * scale, 1.0f));
}

// Loads or reloads one layer. The root name is stored as a pointer, so the string must live as
// long as the layer. If the form can't be loaded, the layer keeps its name, panel and visible flag
// but has a null scene, and the layout functions then skip it.
void LoadOverlayPanel(render_context* context, OverlayLayerId id, const wchar_t* form_path, const char* root_name,
                      OverlayPanel* panel, bool visible, const float* x, const float* y, float scale) {
    if (context == nullptr || root_name == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return;
    OverlayLayer& layer = Layer(context, id);
    layer.name = root_name;
    layer.scene.reset(bridge::load_form_scene(form_path, root_name, 1280, 720));
    layer.panel = panel;
    // The reset above destroyed any earlier scene, so the panel's borrowed pointer has to be
    // renewed right away, even when the new one is null.
    if (panel != nullptr) panel->scene = layer.scene.get();
    layer.visible = visible ? 1 : 0;
    // The lower limit of 0.1 keeps the full-screen scale from reaching zero.
    layer.scale = scale > 0.1f ? scale : 0.1f;
    if (!layer.scene) return;
    LayoutOverlayLayer(context, id);
    // Comes after the layout because that step may position the root itself, as it does for the
    // logo and the notices. Both coordinates are needed; with only one given, the laid-out
    // position stays.
    if (x != nullptr && y != nullptr) bridge::set_node_pixel_position(layer.scene.get(), root_name, *x, *y);
    PrepareLoadedLayer(context, id, layer.scene.get());
    // Visibility is applied last, when the scene has its final size, position and starting values.
    SetOverlayLayerVisible(context, id, visible);
}

// Recomputes one layer's geometry from the current client size. It takes no lock itself, and it
// does nothing for a layer without a scene.
void LayoutOverlayLayer(render_context* context, OverlayLayerId id) {
    if (context == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return;
    OverlayLayer& layer = Layer(context, id);
    if (!layer.scene) return;
    const ClientArea size = CurrentClientSize(context);
    // The layer's own scale counts only in full screen, while the DPI scale counts in both modes.
    // A layer scale of 1.25 at 150% DPI gives 1.875 in full screen and 1.5 in a window.
    const float scale = (context->full_screen ? layer.scale : 1.0f) * GetDpiScale(size.window);
    // The viewport has to be set before the special cases below, since they read node bounds that
    // depend on it.
    bridge::set_scene_viewport(layer.scene.get(), size.width, size.height, scale);
    if (id == OverlayLayerId::Playlist) LayoutPlaylistLayer(context, layer, size, scale);
    if (id == OverlayLayerId::SubtitlesFound || id == OverlayLayerId::VoiceoverFound)
        LayoutNoticeLayer(layer, id, size, scale);
    if (id == OverlayLayerId::Logo) CentreRoot(layer, size);
    if (layer.panel != nullptr) layer.panel->scene = layer.scene.get();
    MarkDirty(layer);
}

// Picks the slider position from three sources in order: the target of an active seek, a pending
// resume point, then the player's interpolated position. This keeps the slider from jumping back
// to the old place while the player has yet to catch up. A target of 30000 ms in 120000 ms gives
// 0.25.
double OverlaySeekFraction(render_context* context) {
    if (context == nullptr || context->media_player == nullptr) return 0.0;
    const int64_t length = context->playback_length_ms;
    if (context->seek_accel.active && context->seek_accel.target_ms >= 0 && length >= 1)
        return std::clamp(static_cast<double>(context->seek_accel.target_ms) / static_cast<double>(length), 0.0, 1.0);
    if (context->resume_pending) {
        // The stored fraction is preferred, and the resume time is used only when the fraction is
        // not positive and the length is known. If neither gives a positive value, the live
        // position below is used.
        double fraction = context->resume_position;
        if (fraction <= 0 && context->resume_time_ms >= 1 && length >= 1)
            fraction = static_cast<double>(context->resume_time_ms) / static_cast<double>(length);
        if (fraction > 0) return std::min(fraction, 1.0);
    }
    return std::clamp(vlc_lib::InterpolatedTime(context->media_player).position, 0.0, 1.0);
}

namespace {

struct BottomMenuTimes {
    int mode = 0;
    TimeDisplay display;
    std::wstring clock;
};

BottomMenuTimes CurrentBottomMenuTimes(render_context* context) {
    BottomMenuTimes times;
    int64_t time_ms = 0;
    int64_t length_ms = 0;
    if (context->media_player != nullptr) {
        // The interpolated time is used here, the same source as the live slider position, so
        // label and slider move together.
        time_ms = vlc_lib::InterpolatedTime(context->media_player).time_ms;
        length_ms = vlc_lib::GetLengthMs(context->media_player);
    }
    times.display = ComputeTimeDisplay(context, time_ms, length_ms);
    times.mode = NormalizeTimeLabelMode(context->time_label_mode);
    // The clock text is needed only in mode 2 with a known length; otherwise it stays empty.
    if (times.display.length_ms > 0 && times.mode == 2) times.clock = LocalTimeText();
    return times;
}

}  // namespace

// Reads the player first, then takes the overlay lock and updates the loaded scenes, hidden ones
// included. Callers must not hold overlay_lock already, since an SRW lock can't be taken twice by
// the same thread.
void RefreshOverlay(render_context* context) {
    if (context == nullptr) return;
    libvlc_media_player_t* player = context->media_player;
    if (player != nullptr) {
        const int64_t time_ms = vlc_lib::GetTimeMs(player);
        const int64_t length_ms = vlc_lib::GetLengthMs(player);
        const float position = vlc_lib::GetPosition(player);
        // Negative times and positions outside 0 to 1 are ignored, so the context keeps its last
        // good values while the player has nothing to report.
        if (time_ms >= 0) context->playback_time_ms = time_ms;
        if (length_ms >= 0) context->playback_length_ms = length_ms;
        if (position >= 0.0f && position <= 1.0f) context->playback_position = position;
        context->paused = vlc_lib::GetState(player) == 3 ? 1 : 0;
        UpdateVisualizationState(context);
    }
    const bool playing = player != nullptr && vlc_lib::IsPlaying(player);
    const BottomMenuTimes times = CurrentBottomMenuTimes(context);
    // Must follow the reads above, because it divides by the playback length they have just
    // stored.
    const double fraction = OverlaySeekFraction(context);
    // Held until the function returns, so the scene updates and the logo change below happen as
    // one step for other users of the lock.
    ExclusiveSrwLock overlay(&context->overlay_lock);
    const bool logo_wish = ShouldShowLogo(!context->current_path.empty(), context->audio_only != 0,
                                          context->settings.MVisualPluginOff);
    // Also runs without a player, and passing false then ends the inhibition left from earlier
    // playback.
    player::platform::SetPlaybackInhibited(playing);
    UpdateResponsiveButtons(context, context->client_width.load());
    if (ui::fmx::Scene* bottom = SceneOf(context, OverlayLayerId::BottomMenu)) {
        UpdateBottomMenuControls(bottom, player != nullptr, playing, times.mode, times.display, times.clock, fraction);
        MarkDirty(Layer(context, OverlayLayerId::BottomMenu));
    }
    if (ui::fmx::Scene* top = SceneOf(context, OverlayLayerId::TopMenu)) {
        SetFileNameLabel(top, context->app_title);
        MarkDirty(Layer(context, OverlayLayerId::TopMenu));
    }
    if (ui::fmx::Scene* volume = SceneOf(context, OverlayLayerId::VolumeSlider)) {
        SetVolumeSlider(volume, context->settings.Volume);
        vorizu_ai::ShowNarratorVolume(context);
        MarkDirty(Layer(context, OverlayLayerId::VolumeSlider));
    }
    if (ui::fmx::Scene* subtitles = SceneOf(context, OverlayLayerId::SubtitleSettings)) {
        ApplySubtitleStyleToPanel(&context->settings, subtitles);
        MarkDirty(Layer(context, OverlayLayerId::SubtitleSettings));
    }
    const OverlayLayer& logo = Layer(context, OverlayLayerId::Logo);
    // Compares with the panel's actual state and acts only on a difference, so a steady logo isn't
    // shown or hidden again at each refresh.
    if (logo.panel != nullptr && (logo.panel->visible != 0) != logo_wish)
        SetOverlayLayerVisible(context, OverlayLayerId::Logo, logo_wish);
}

// Lays out the visible panels first, then repairs what depends on their new geometry: the time
// label, the seek preview and the on-screen text positions. It takes no lock of its own.
void RelayoutVisibleOverlay(render_context* context) {
    if (context == nullptr) return;
    for (size_t id = 0; id < kOverlayLayerCount; ++id) {
        const OverlayLayer& layer = context->overlay_layers[id];
        if (layer.name != nullptr && layer.panel != nullptr && layer.panel->visible)
            LayoutOverlayLayer(context, static_cast<OverlayLayerId>(id));
    }
    const OverlayLayer& bottom = Layer(context, OverlayLayerId::BottomMenu);
    if (bottom.scene && bottom.panel != nullptr && bottom.panel->visible) {
        const BottomMenuTimes times = CurrentBottomMenuTimes(context);
        // The label is centred between neighbouring controls whose bounds may just have moved, so
        // its text and place are worked out again.
        UpdateTimeLabel(bottom.scene.get(), times.mode, times.display, times.clock);
    }
    const OverlayLayer& hint = Layer(context, OverlayLayerId::PositionHint);
    // The hint follows the preview state and not its own visible flag: while a preview is shown,
    // its panel is switched on and marked for redrawing.
    if (context->seek_preview_state.shown.load() != 0 && hint.scene) {
        PlacePreviewInHint(context);
        if (hint.panel != nullptr) {
            hint.panel->visible = 1;
            hint.panel->dirty = 1;
        }
    }
    const OverlayLayer& osd_text = Layer(context, OverlayLayerId::OsdText);
    if (osd_text.panel != nullptr && osd_text.panel->visible)
        KeepControlInClient(context, osd_text.scene.get(), "PanelOSDText");
    const OverlayLayer& osd_time = Layer(context, OverlayLayerId::OsdTime);
    if (osd_time.panel != nullptr && osd_time.panel->visible)
        KeepControlInClient(context, osd_time.scene.get(), "PanelOSDTime");
}

std::wstring TrackCountText(render_context* context, unsigned count) {
    const player::settings::PlayerSettings* settings = context != nullptr ? &context->settings : nullptr;
    std::wstring text;
    if (count == 1) {
        text = player::settings::LocalizedText(settings, "TrackOne", L"1 ścieżka");
    } else {
        // The translation's format has exactly one "%u"; anything else takes the built-in one.
        const wchar_t* format = player::settings::LocalizedFormat(settings, "TrackCountFormat", L"%u ścieżki");
        const std::wstring pattern = format != nullptr ? format : L"%u ścieżki";
        const size_t at = pattern.find(L"%u");
        // Accepts the translation only if its first percent sign starts the "%u" and no other
        // follows. "%u of %d" and "100% %u" both fall back to the built-in text. The number is put
        // in by string replacement, so the pattern never reaches a printf-style function.
        const std::wstring used = at != std::wstring::npos && pattern.find(L'%', at + 2) == std::wstring::npos &&
                                          pattern.find(L'%') == at
                                      ? pattern
                                      : std::wstring(L"%u ścieżki");
        const size_t place = used.find(L"%u");
        text = used.substr(0, place) + std::to_wstring(count) + used.substr(place + 2);
    }
    // Caps the result at 47 characters, which matters only for long translations.
    if (text.size() > 47) text.resize(47);
    return text;
}

namespace {

// Accepts both slash types and returns the whole input when there is none. A path that ends in a
// slash gives an empty name.
std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    // The comparison is ordinal and ignores case, so the result doesn't depend on the user's
    // language. The length check first avoids the call for paths that can't match.
    return a.size() == b.size() &&
           CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
               CSTR_EQUAL;
}

}  // namespace

// Collects the details of the current media into MediaInfoFields and shows them as on-screen text.
// With no player or no open path it shows the local time instead.
void ShowMediaInfo(render_context* context) {
    if (context == nullptr) return;
    const player::settings::PlayerSettings* settings = &context->settings;
    auto text = [settings](const char* key, const wchar_t* fallback) {
        return std::wstring(player::settings::LocalizedText(settings, key, fallback));
    };
    if (context->media_player == nullptr || context->current_path.empty()) {
        ShowOsdText(context, LocalTimeText().c_str(), 2200);
        return;
    }
    // Comes before the fields are filled, because the tracks and sizes are read from the context
    // and not straight from the player.
    RefreshMediaState(context, true);
    MediaInfoFields fields;
    fields.audio_only = context->audio_only != 0;
    fields.time_ms = std::max<int64_t>(vlc_lib::GetTimeMs(context->media_player), 0);
    fields.length_ms = std::max<int64_t>(vlc_lib::GetLengthMs(context->media_player), 0);
    fields.title = context->app_title;
    fields.file_name = FileNameOf(context->current_path);
    // A size of zero means not known yet, and the output size stands in for it. Width and height
    // are chosen separately.
    fields.video_width = context->video_width != 0 ? context->video_width : context->video_output_width;
    fields.video_height = context->video_height != 0 ? context->video_height : context->video_output_height;
    const vlc_lib::TrackInfo* video = FindSelectedTrack(context->video_tracks);
    fields.has_video = video != nullptr;
    if (video != nullptr) {
        fields.video_codec = video->codec;
        fields.frame_rate = video->frame_rate;
    }
    if (!fields.audio_only) {
        fields.video_bitrate = video != nullptr ? video->bitrate : 0;
        fields.file_size = player::platform::GetRegularFileSize(context->current_path);
    }
    const vlc_lib::TrackInfo* audio = FindSelectedTrack(context->audio_tracks);
    fields.has_audio = audio != nullptr;
    fields.audio_track_count = context->audio_tracks.size();
    if (audio != nullptr) {
        fields.audio_codec = audio->codec;
        fields.audio_channels = audio->channels;
    }
    fields.audio_track_count_text = TrackCountText(context, static_cast<unsigned>(context->audio_tracks.size()));

    // Starts with the local files and adds only the player tracks that match none of them, so a
    // file already loaded as a track isn't counted twice. Two local files and three tracks, one of
    // them from a local file, give 4.
    uint64_t subtitle_count = context->local_subtitles.size();
    for (const vlc_lib::TrackInfo& track : context->subtitle_tracks) {
        bool local = false;
        for (const auto& candidate : context->local_subtitles)
            local = local || vlc_lib::TrackMatchesSlaveFile(track, candidate.path);
        if (!local) ++subtitle_count;
    }
    // The text follows a fixed priority: subtitles off, then the chosen file, then the track whose
    // id was chosen, then the track the player has selected.
    if (context->subtitles_off) {
        fields.subtitle_text = text("Disabled", L"wyłączone");
    } else if (!context->subtitle_file.empty()) {
        fields.subtitle_text = FileNameOf(context->subtitle_file);
        // A file found in the local list is shown by its label if it has one; otherwise the plain
        // file name set above remains.
        for (const auto& candidate : context->local_subtitles) {
            if (!EqualsNoCase(candidate.path, context->subtitle_file)) continue;
            fields.subtitle_text = candidate.label.empty() ? FileNameOf(candidate.path) : candidate.label;
            break;
        }
    } else {
        const vlc_lib::TrackInfo* chosen = nullptr;
        for (const vlc_lib::TrackInfo& track : context->subtitle_tracks)
            if (chosen == nullptr && !context->subtitle_track_name.empty() && track.id == context->subtitle_track_name)
                chosen = &track;
        if (chosen == nullptr) chosen = FindSelectedTrack(context->subtitle_tracks);
        if (chosen != nullptr)
            fields.subtitle_text =
                chosen->name.empty() ? FourccText(chosen->codec, text("SubtitleLabel", L"napisy")) : chosen->name;
        else
            fields.subtitle_text = subtitle_count > 0 ? text("Disabled", L"wyłączone") : text("None", L"brak");
    }
    fields.subtitle_track_count = subtitle_count;
    fields.subtitle_track_count_text = TrackCountText(context, static_cast<unsigned>(subtitle_count));
    fields.info_label = text("InfoLabel", L"Informacje");
    fields.video_label = text("Screen_Menu.MScreenMode", L"Obraz");
    fields.audio_label = text("Screen_Menu.MSoundMode", L"Dźwięk");
    fields.no_audio_text = text("NoAudioTrack", L"brak ścieżki audio");
    fields.title_label = text("TitleLabel", L"Tytuł");
    fields.subtitle_label = text("SubtitleLabel", L"Napisy");
    fields.video_word = L"video";
    fields.audio_word = L"audio";
    ShowOsdText(context, BuildMediaInfoText(fields).c_str(), 5200);
}

// Converts the slider settings to factors where 1 means unchanged. Brightness 5 gives 5 / 10 + 1 =
// 1.5, contrast 0.5 gives 1.5, and saturation is used as it is. Brightness and contrast stop at 2
// and saturation at 3.
VideoAdjust VideoAdjustValues(const player::settings::PlayerSettings& settings) {
    const double b = settings.Brightness;
    const double c = settings.Contrast;
    const double s = settings.Saturation;
    // Negative values become 0, and so does NaN, because its comparison with 0 is false.
    auto positive = [](double value) { return value > 0 ? static_cast<float>(value) : 0.0f; };
    VideoAdjust adjust;
    adjust.brightness = positive(std::min(b / 10 + 1, 2.0));
    adjust.contrast = positive(std::min(c + 1, 2.0));
    adjust.saturation = positive(std::min(s, 3.0));
    // The adjustment is on only if some setting differs from neutral, which is 0, 0 and 1, by more
    // than a small tolerance for rounding.
    adjust.enabled = std::max({std::fabs(b), std::fabs(c), std::fabs(s - 1)}) > 0.0001;
    return adjust;
}

// Sets the neutral values, for which VideoAdjustValues returns factors of 1 and leaves the
// adjustment disabled.
void ResetColorControl(player::settings::PlayerSettings* settings) {
    if (settings == nullptr) return;
    settings->Brightness = 0;
    settings->Contrast = 0;
    settings->Saturation = 1;
}

namespace {

// Ties a slider's node name to the setting it edits. Reading and applying both walk the same
// table, so a new slider needs just one entry.
struct ColorSlider {
    const char* name;
    double player::settings::PlayerSettings::*setting;
};

constexpr ColorSlider kColorSliders[] = {
    {"SliderBright", &player::settings::PlayerSettings::Brightness},
    {"SliderContrast", &player::settings::PlayerSettings::Contrast},
    {"SliderSaturation", &player::settings::PlayerSettings::Saturation},
};

}  // namespace

void ReadColorControlSliders(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene) {
    if (settings == nullptr || scene == nullptr) return;
    for (const ColorSlider& slider : kColorSliders) {
        double value = 0;
        // A missing slider or a value that isn't finite leaves the stored setting as it was.
        if (bridge::get_node_value(scene, slider.name, &value) && std::isfinite(value))
            settings->*slider.setting = value;
    }
}

void ApplyColorControlToSliders(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene) {
    if (settings == nullptr || scene == nullptr) return;
    for (const ColorSlider& slider : kColorSliders) bridge::set_node_value(scene, slider.name, settings->*slider.setting);
}

SubtitleStyle SubtitleStyleValues(const player::settings::PlayerSettings& settings) {
    SubtitleStyle style;
    // FontVol is a percentage: 100 gives 1.0. The lower limit of 0.35 takes effect below 35, so 20
    // still gives 0.35.
    style.scale = std::max(static_cast<float>(settings.FontVol) / 100.0f, 0.35f);
    style.color = settings.FontColor;
    return style;
}

void ApplySubtitleStyleToPanel(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene) {
    if (settings == nullptr || scene == nullptr) return;
    bridge::set_node_value(scene, "NapisyWielkosc", settings->FontVol);
    // The slider runs opposite to the setting, so a VerticalPercent of 50 shows as 100.
    // ReadSubtitleStylePanel subtracts from 150 in the same way, and the two must change together
    // or the position would shift on each round trip.
    bridge::set_node_value(scene, "NapisyPoziom", 150 - settings->VerticalPercent);
    bridge::set_node_value(scene, "NapisyObwodka", settings->FontShadow);
    bridge::set_color_panel_color(scene, "ColorPanelSubtitle", settings->FontColor);
    bridge::set_node_visible(scene, "SubFontType1isPresset", true);
    bridge::set_node_visible(scene, "SubFontType2isPresset", false);
    bridge::set_node_visible(scene, "SubFontType3isPresset", false);
}

// The reverse of ApplySubtitleStyleToPanel. Each control is read separately, and one that can't be
// read keeps its old setting. Slider values are rounded to the nearest whole number, not cut off.
void ReadSubtitleStylePanel(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene) {
    if (settings == nullptr || scene == nullptr) return;
    double value = 0;
    if (bridge::get_node_value(scene, "NapisyWielkosc", &value)) settings->FontVol = static_cast<int32_t>(std::lround(value));
    if (bridge::get_node_value(scene, "NapisyPoziom", &value))
        settings->VerticalPercent = 150 - static_cast<int32_t>(std::lround(value));
    if (bridge::get_node_value(scene, "NapisyObwodka", &value))
        settings->FontShadow = static_cast<int32_t>(std::lround(value));
    uint32_t colour = 0;
    if (bridge::get_color_panel_color(scene, "ColorPanelSubtitle", &colour)) settings->FontColor = colour;
}

// Chooses the time to show in the same order as OverlaySeekFraction: seek target, resume point,
// then the time passed in. A null context simply uses the time passed in.
TimeDisplay ComputeTimeDisplay(render_context* context, int64_t time_ms, int64_t length_ms) {
    TimeDisplay display;
    display.length_ms = std::max<int64_t>(length_ms, 0);
    int64_t shown = time_ms;
    if (context != nullptr && context->seek_accel.active && context->seek_accel.target_ms >= 0) {
        shown = context->seek_accel.target_ms;
    } else if (context != nullptr && context->resume_pending) {
        // Here the exact resume time goes before the fraction. With only a fraction of 0.25 and a
        // length of 7200000 ms, the shown time is 1800000 ms.
        if (context->resume_time_ms > 0)
            shown = context->resume_time_ms;
        else if (length_ms >= 1 && context->resume_position > 0)
            shown = static_cast<int64_t>(static_cast<double>(display.length_ms) * context->resume_position);
    }
    display.time_ms = shown;
    // Stays at 0 when the length is unknown or the shown time lies past the end.
    display.remaining_ms = std::max<int64_t>(display.length_ms - shown, 0);
    return display;
}

void UpdateOsdTimeText(ui::fmx::Scene* scene, const TimeDisplay& display, int osd_time_mode,
                       const std::wstring& clock) {
    if (scene == nullptr) return;
    bridge::set_node_text(scene, "OSDTime", OsdTimeText(display, osd_time_mode, clock));
}

// The listed playback buttons need a player, but full screen stays enabled without one. The caller
// works out the times and the fraction beforehand, so this function only writes to the scene.
void UpdateBottomMenuControls(ui::fmx::Scene* scene, bool has_player, bool playing, int time_label_mode,
                              const TimeDisplay& display, const std::wstring& clock, double seek_fraction) {
    if (scene == nullptr) return;
    bridge::set_node_visible(scene, "btPause", playing);
    for (const char* button : {"BtPlay", "BtBack", "BtStep", "btNext"}) bridge::set_node_enabled(scene, button, has_player);
    bridge::set_node_enabled(scene, "BtFullScreen", true);
    UpdateTimeLabel(scene, time_label_mode, display, clock);
    bridge::set_seek_position(scene, seek_fraction);
}

// Fits the label into the gap between btSetSub and PanelBottomMenuMid: the long text if it fits,
// else the short one, else the label is hidden. If the bounds of any of the three nodes are
// unavailable, the label is left as it was.
void UpdateTimeLabel(ui::fmx::Scene* scene, int mode, const TimeDisplay& display, const std::wstring& clock) {
    if (scene == nullptr) return;
    float mid_left = 0, mid_top = 0, mid_right = 0, mid_bottom = 0;
    float sub_left = 0, sub_top = 0, sub_right = 0, sub_bottom = 0;
    float label_left = 0, label_top = 0, label_right = 0, label_bottom = 0;
    if (!bridge::get_node_bounds(scene, "PanelBottomMenuMid", &mid_left, &mid_top, &mid_right, &mid_bottom) ||
        !bridge::get_node_bounds(scene, "btSetSub", &sub_left, &sub_top, &sub_right, &sub_bottom) ||
        !bridge::get_node_bounds(scene, "LabelTime", &label_left, &label_top, &label_right, &label_bottom))
        return;
    const int normalized = NormalizeTimeLabelMode(mode);
    // Measuring works by putting the text into the label itself, so the last text measured is the
    // one that stays. A failed measurement returns 0, which counts as fitting.
    auto width_of_text = [scene](const std::wstring& text) {
        bridge::set_node_text(scene, "LabelTime", text);
        float width = 0, height = 0;
        if (!bridge::measure_node_text(scene, "LabelTime", &width, &height)) return 0.0f;
        return width;
    };
    bridge::set_node_visible(scene, "LabelTime", true);
    // With btSetSub ending at 300 and the middle panel starting at 450, the room is 142. A long
    // text of 180 is then replaced by the short one, and a short text of 90 is shown.
    const float room = std::max(mid_left - sub_right - 8, 0.0f);
    float width = width_of_text(LongTimeLabelText(normalized, display, clock));
    if (width > room) width = width_of_text(ShortTimeLabelText(normalized, display));
    bridge::set_node_visible(scene, "LabelTime", width <= room);
    const float a = sub_right - 9;
    const float b = mid_left;
    // Centres the text in the gap and keeps its vertical position. In the same example a is 291
    // and b is 450, so a width of 90 starts at 291 + 79.5 - 45 = 325.5.
    bridge::set_node_pixel_position(scene, "LabelTime", a + (b - a) / 2 - width / 2, label_top);
}

void SetFileNameLabel(ui::fmx::Scene* scene, const std::wstring& text) {
    if (scene != nullptr) bridge::set_node_text(scene, "LabelFileName", text);
}

void SetVolumeSlider(ui::fmx::Scene* scene, int volume) {
    // Out-of-range volumes are limited to 0 to 200 for display only; the stored setting isn't
    // changed.
    if (scene != nullptr) bridge::set_node_value(scene, "SliderVolume", std::clamp(volume, 0, 200));
}
