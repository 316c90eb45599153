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
// Every status tick: the automatic search and upload rules, through the
// window's subtitle host.
void RunAutomaticSubtitleServices(render_context* context);
// Every status tick: the file the NapiProjekt program is to write.
void PollPendingSubtitleFile(render_context* context);
