#pragma once

// The after-playback power actions and the close request, behind a seam:
// tests install a recorder, so that no test can end the session or the
// process. UI thread.

#include <windows.h>

#include <cstdint>

enum class PowerRequest : int32_t {
    PowerOff = 1,
    ForcedPowerOff = 2,
    Hibernate = 3,
    Suspend = 4,
    LogOff = 5,
    MonitorOff = 6,  // the main window's SC_MONITORPOWER (2)
    ClosePlayer = 7, // RequestExit on the main window
};

// Performs the whole request; true when the system call succeeded.
using PowerActionFunction = bool (*)(PowerRequest request, HWND main_window);

// The action in force, by default PerformRealPowerAction.
bool PerformPowerAction(PowerRequest request, HWND main_window);
// Replaces the action; null restores the real one.
void SetPowerActionForTesting(PowerActionFunction action);

// The real calls: EnableShutdownPrivilege and ExitWindowsEx for power off
// (forced with EWX_FORCE), ExitWindowsEx for log off, powrprof.dll's
// SetSuspendState (loaded and freed around the call), WM_SYSCOMMAND
// SC_MONITORPOWER 2, and RequestExit.
bool PerformRealPowerAction(PowerRequest request, HWND main_window);

// Enables SeShutdownPrivilege in the process token; true only when
// AdjustTokenPrivileges succeeded and granted it.
bool EnableShutdownPrivilege();
