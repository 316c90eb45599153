#include "player/app/program_hooks.h"

void InstallProgramHooks(render_context*) {}

void OnProgramWindowCreated(render_context*, HWND) {}
