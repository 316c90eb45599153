#pragma once

// The process ends itself: from the first exit request a watchdog gives it
// 3 s, and the shutdown ends it with TerminateProcess as soon as it is done.
//
// Process-wide: an atomic exit flag (0, then 1 for good) and a manual-reset
// exit event. The flag changes only by compare-exchange, so exactly one
// caller sets the event. Any thread.

#include <windows.h>

// Exit codes besides the WM_QUIT code.
inline constexpr int kExitTimeout = 1460;       // the watchdog fired, or a thread did not end
inline constexpr int kExitInvalidHandle = 6;    // setting or waiting on the exit event failed
inline constexpr int kExitNoMemory = 8;         // the exit event or the watchdog could not be made
inline constexpr DWORD kExitGraceMs = 3000;
inline constexpr DWORD kThreadJoinMs = 1000;

// TerminateProcess on this process with the code, then sleeps forever.
[[noreturn]] void TerminateSelf(int code);

// Creates the exit event and starts ExitWatchdogThread; ends the process
// with 8 when either fails. Once, first thing.
void StartExitWatchdog();

// The first request sets the flag and the event and returns SetEvent's
// result (a failed SetEvent ends the process with 6); later requests
// return `value` and do nothing.
int SignalExit(int value);

// SignalExit's step, then WM_CLOSE to the window: posted on every call.
void RequestExit(HWND window);

// Waits for the exit event, then 3000 ms, then ends the process with 1460.
DWORD WINAPI ExitWatchdogThread(LPVOID parameter);

// Waits up to `timeout_ms` for the thread and closes its handle; when the
// thread has not ended by then, ends the process with 1460. Null does
// nothing.
void JoinThreadOrTerminate(HANDLE thread, DWORD timeout_ms = kThreadJoinMs);

// The exit event, for tests; null before StartExitWatchdog.
HANDLE ExitEventForTesting();
// Tests of the window without the watchdog: creates the exit event only.
void CreateExitEventForTesting();
