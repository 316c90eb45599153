#pragma once

// The player's main function: builds the state object on its own stack,
// brings every part up in order, runs the UI thread's message loop and
// then tears down and ends the process itself (TerminateSelf with the
// WM_QUIT code). Returns 0 after handing the file to a running player and
// 1 after a failed start-up (a message box says why).

#include <windows.h>

int RunPlayer(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line, int show_command);
