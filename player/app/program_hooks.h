#pragma once

// Where a test build of the program installs its seams. RunPlayer calls
// each hook once; the production program links no-op bodies
// (program_hooks.cpp), the test variant its own (test_program_hooks.cpp).

#include <windows.h>

struct render_context;

namespace player_windows {

// Early in start-up, before the settings are read.
void InstallProgramHooks(render_context* context);
// Once the main window exists, before the message loop.
void OnProgramWindowCreated(render_context* context, HWND window);

}  // namespace player_windows
