// Stand-ins for operations the keys, the wheel, touch and the window's shape
// call into, each owned elsewhere and marked with what replaces it.

#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/media/open_media.h"
#include "player/state/render_context.h"

// Placeholder: protected files replace this.
void TogglePasswordProtection(render_context*) {}
