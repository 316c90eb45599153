// Stand-ins for operations the keys, the wheel, touch and the window's shape
// call into, each owned elsewhere and marked with what replaces it.

#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/commands/audio_output_actions.h"
#include "player/commands/playback_actions.h"
#include "player/media/open_media.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"

#include <algorithm>

// Placeholder: the window-side playback actions replace these.
void StopAndRefresh(render_context*) {}
void PanVideo(render_context*, int, int) {}
void ZoomVideo(render_context*, int) {}
void CycleAspectRatio(render_context*) {}
void TakeSnapshot(render_context*) {}
void ToggleRepeatFragment(render_context*) {}
long long SeekRelativeMs(render_context*, int, long long) { return -1; }
double GetSkipSeconds(render_context* context) { return context != nullptr ? context->settings.SkipBackTime : 0.0; }
void ChangeBrightness(render_context*, double) {}

// Placeholder: the audio output actions replace these.
void ToggleMute(render_context*) {}
void ShowFeedback(render_context*, int) {}

// Placeholder: opening media, its dialogs and the protected files replace these.
void PlayPreviousFile(render_context*) {}
void ShowOpenMediaDialog(render_context*, int) {}
void TogglePasswordProtection(render_context*) {}

// Placeholder: the overlay refresh replaces these; until then every
// visible layer is laid out again.
void RelayoutVisibleOverlay(render_context* context) {
    if (context == nullptr) return;
    for (size_t id = 0; id < kOverlayLayerCount; ++id) {
        if (context->overlay_layers[id].visible != 0) LayoutOverlayLayer(context, static_cast<OverlayLayerId>(id));
    }
}
void ShowMediaInfo(render_context*) {}

// Placeholder: overlay pointer input replaces this; until then every point
// of the client area of a normal window is bare video.
bool IsBareVideoPoint(render_context* context, POINT screen_point) {
    const HWND window = context != nullptr ? context->main_hwnd.load() : nullptr;
    if (window == nullptr || IsIconic(window)) return false;
    POINT point = screen_point;
    RECT client{};
    return ScreenToClient(window, &point) && GetClientRect(window, &client) && PtInRect(&client, point);
}

// Placeholder: the seek-bar preview replaces this.
float VideoTrackAspect(render_context*) { return 0.0f; }

// Placeholder: the OSD panels' wheel handling replaces these.
bool OsdTextWheel(render_context*, int) { return false; }
bool OsdTimeWheel(render_context*, int) { return false; }

// Placeholder: the presentation helpers replace these.
std::wstring AspectFeedbackText(const char* ratio, const TextLookup& lookup) {
    std::wstring text = lookup ? lookup("Aspect", L"Proporcje") : std::wstring(L"Proporcje");
    text += L": ";
    if (ratio == nullptr) return text + L"auto";
    for (const char* c = ratio; *c != '\0'; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return text;
}
int32_t StepPreviewHeight(int32_t height, int delta, float) {
    return std::clamp(height + (delta > 0 ? 14 : -14), 125, 420);
}
