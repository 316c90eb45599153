#pragma once

// The status tick's media refresh.

struct render_context;

// Refreshes the track lists and, once per media, fits the window to the
// video; at most every 5000 ms unless forced. UI thread.
// Placeholder: refreshes the three track lists only; replaced by the status
// tick's own refresh with the window fit and its 5000 ms throttle.
void RefreshMediaState(render_context* player, bool force);
