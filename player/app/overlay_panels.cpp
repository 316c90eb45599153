#include "player/app/overlay_panels.h"

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/app/shell_helpers.h"
#include "player/platform/srw_lock_guard.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string>

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr size_t kMaxFormPath = 259;

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;  // INVALID_FILE_ATTRIBUTES has the bit
}

bool FindFormFile(const wchar_t* file_name, wchar_t* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return false;
    wchar_t module[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH + 1);
    if (length == 0 || length >= MAX_PATH + 1) return false;
    std::wstring folder(module, length);
    const size_t slash = folder.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    folder.resize(slash);
    for (const wchar_t* middle : {L"\\fmx\\", L"\\"}) {
        const std::wstring candidate = folder + middle + file_name;
        if (candidate.size() > kMaxFormPath) return false;
        if (!IsFile(candidate)) continue;
        if (candidate.size() + 1 > capacity) return false;
        std::wmemcpy(buffer, candidate.c_str(), candidate.size() + 1);
        return true;
    }
    return false;
}

}  // namespace

bool FindMainFormFile(wchar_t* buffer, size_t capacity) { return FindFormFile(L"UnitMain.fmx", buffer, capacity); }

bool FindSetupFormFile(wchar_t* buffer, size_t capacity) { return FindFormFile(L"UnitSetup.fmx", buffer, capacity); }

void LoadOverlayPanel(render_context* context, OverlayLayerId id, const wchar_t* form_path, const char* root_name,
                      OverlayPanel* panel, bool visible, const float* x, const float* y, float scale) {
    // Placeholder: the overlay panels replace this with the per-layer set-up;
    // until then a layer is loaded, laid out and shown or hidden.
    if (context == nullptr || root_name == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return;
    OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(id)];
    layer.name = root_name;
    layer.scene.reset(bridge::load_form_scene(form_path, root_name, 1280, 720));
    layer.panel = panel;
    if (panel != nullptr) panel->scene = layer.scene.get();
    layer.visible = visible ? 1 : 0;
    layer.scale = std::max(scale, 0.1f);
    if (!layer.scene) return;
    LayoutOverlayLayer(context, id);
    if (x != nullptr && y != nullptr) bridge::set_node_pixel_position(layer.scene.get(), root_name, *x, *y);
    SetOverlayLayerVisible(context, id, visible);
}

void LayoutOverlayLayer(render_context* context, OverlayLayerId id) {
    // Placeholder: the overlay panels replace this (playlist and notice sizes).
    if (context == nullptr || static_cast<size_t>(id) >= kOverlayLayerCount) return;
    OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(id)];
    if (!layer.scene) return;
    float width = static_cast<float>(context->client_width.load());
    float height = static_cast<float>(context->client_height.load());
    RECT client{};
    const HWND window = context->main_hwnd.load();
    if (window != nullptr && GetClientRect(window, &client)) {
        if (client.right - client.left > 0) width = static_cast<float>(client.right - client.left);
        if (client.bottom - client.top > 0) height = static_cast<float>(client.bottom - client.top);
    }
    const float scale = (context->full_screen ? layer.scale : 1.0f) * GetDpiScale(window);
    bridge::set_scene_viewport(layer.scene.get(), width, height, scale);
    if (layer.panel != nullptr) {
        layer.panel->scene = layer.scene.get();
        layer.panel->dirty = 1;
    }
}

void RefreshOverlay(render_context* context) {
    // Placeholder: the overlay refresh replaces this; until then the top
    // panel shows the title.
    if (context == nullptr) return;
    ExclusiveSrwLock overlay(&context->overlay_lock);
    OverlayLayer& top = context->overlay_layers[static_cast<size_t>(OverlayLayerId::TopMenu)];
    if (!top.scene) return;
    bridge::set_node_text(top.scene.get(), "LabelFileName", context->app_title);
    if (top.panel != nullptr) top.panel->dirty = 1;
}

VideoAdjust VideoAdjustValues(const player::settings::PlayerSettings& settings) {
    // Placeholder: the presentation helpers replace this.
    const double b = settings.Brightness;
    const double c = settings.Contrast;
    const double s = settings.Saturation;
    auto positive = [](double value) { return value > 0 ? static_cast<float>(value) : 0.0f; };
    VideoAdjust adjust;
    adjust.brightness = positive(std::min(b / 10 + 1, 2.0));
    adjust.contrast = positive(std::min(c + 1, 2.0));
    adjust.saturation = positive(std::min(s, 3.0));
    adjust.enabled = std::max({std::fabs(b), std::fabs(c), std::fabs(s - 1)}) > 0.0001;
    return adjust;
}

SubtitleStyle SubtitleStyleValues(const player::settings::PlayerSettings& settings) {
    // Placeholder: the presentation helpers replace this.
    SubtitleStyle style;
    style.scale = std::max(static_cast<float>(settings.FontVol) / 100.0f, 0.35f);
    style.color = settings.FontColor;
    return style;
}

void ApplySubtitleStyleToPanel(player::settings::PlayerSettings*, ui::fmx::Scene*) {
    // Placeholder: the presentation helpers replace this.
}

TimeDisplay ComputeTimeDisplay(render_context*, int64_t time_ms, int64_t length_ms) {
    // Placeholder: the presentation helpers replace this.
    TimeDisplay display;
    display.length_ms = std::max<int64_t>(length_ms, 0);
    display.time_ms = std::clamp<int64_t>(time_ms, 0, display.length_ms > 0 ? display.length_ms : std::max<int64_t>(time_ms, 0));
    display.remaining_ms = std::max<int64_t>(display.length_ms - display.time_ms, 0);
    return display;
}

void UpdateOsdTimeText(ui::fmx::Scene* scene, const TimeDisplay& display, int osd_time_mode,
                       const std::wstring& clock) {
    // Placeholder: the presentation helpers replace this; until then the
    // clock, else the time or the remaining time.
    if (scene == nullptr) return;
    std::wstring text = clock;
    if (osd_time_mode >= 2 && display.length_ms > 0)
        text = FormatHms(osd_time_mode == 3 ? display.remaining_ms : display.time_ms);
    bridge::set_node_text(scene, "OSDTime", text);
}

void ShowMediaInfo(render_context*) {
    // Placeholder: the overlay panels' media information replaces this.
}
