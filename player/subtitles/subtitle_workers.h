#pragma once

// The online subtitle services as the shell calls them. UI thread.

#include <windows.h>

struct render_context;

namespace opensubtitles {
void Cancel();
}
namespace napisy24 {
void Cancel();
}
namespace napiprojekt {
void Cancel();
}

// WM_PLAYER_NAPISY24_UPDATE, WM_PLAYER_NAPIPROJEKT_UPDATE and
// WM_PLAYER_OPENSUBTITLES_UPDATE: the matching service's queued results.
void ApplySubtitleServiceUpdates(render_context* context, UINT message);

namespace napisy24 {
// Starts a download job; false while one runs or without media.
// Placeholder: the subtitle services replace this.
bool StartDownload(render_context* context, bool automatic);
}  // namespace napisy24
