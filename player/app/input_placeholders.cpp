// Stand-ins for operations the keys, the wheel, touch and the window's shape
// call into, each owned elsewhere and marked with what replaces it.

#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/media/open_media.h"
#include "player/state/render_context.h"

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
