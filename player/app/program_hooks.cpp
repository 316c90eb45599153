#include "player/app/program_hooks.h"

// The production program installs nothing.
void player_windows::InstallProgramHooks(render_context*) {}

void player_windows::OnProgramWindowCreated(render_context*, HWND) {}
