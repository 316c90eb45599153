/*
 * Carries out a power request by making the matching Windows call. PerformPowerAction reads one
 * atomic pointer and passes the request to the function installed there, or to
 * PerformRealPowerAction when it is null. Both power-off cases enable the shutdown privilege first
 * and skip ExitWindowsEx when that fails, while the suspend cases go through a library loaded for
 * that one call.
 */
#include "player/app/power_actions.h"

#include "player/app/process_exit.h"

#include <atomic>

namespace {

std::atomic<PowerActionFunction> g_test_action{nullptr};

constexpr DWORD kShutdownReason = SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_MINOR_OTHER | SHTDN_REASON_FLAG_PLANNED;

bool SuspendSystem(bool hibernate) {
    HMODULE library = LoadLibraryW(L"powrprof.dll");
    if (library == nullptr) return false;
    using SetSuspendStateFunction = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
    const auto set_suspend_state =
        reinterpret_cast<SetSuspendStateFunction>(reinterpret_cast<void*>(GetProcAddress(library, "SetSuspendState")));
    // A missing export gives false. The call has to come before FreeLibrary, since the pointer may
    // dangle once the library is unloaded.
    const bool ok = set_suspend_state != nullptr && set_suspend_state(hibernate ? TRUE : FALSE, FALSE, FALSE) != FALSE;
    FreeLibrary(library);
    return ok;
}

}  // namespace

bool EnableShutdownPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    bool ok = LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid) != FALSE;
    if (ok) {
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // AdjustTokenPrivileges returns nonzero even when the token lacks the privilege and
        // reports that only as ERROR_NOT_ALL_ASSIGNED, so the last error decides too.
        SetLastError(ERROR_SUCCESS);
        ok = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != FALSE &&
             GetLastError() == ERROR_SUCCESS;
    }
    CloseHandle(token);
    return ok;
}

bool PerformRealPowerAction(PowerRequest request, HWND main_window) {
    switch (request) {
    case PowerRequest::PowerOff:
        return EnableShutdownPrivilege() && ExitWindowsEx(EWX_POWEROFF, kShutdownReason) != FALSE;
    case PowerRequest::ForcedPowerOff:
        return EnableShutdownPrivilege() && ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, kShutdownReason) != FALSE;
    case PowerRequest::Hibernate:
        return SuspendSystem(true);
    case PowerRequest::Suspend:
        return SuspendSystem(false);
    case PowerRequest::LogOff:
        return ExitWindowsEx(EWX_LOGOFF, kShutdownReason) != FALSE;
    case PowerRequest::MonitorOff:
        SendMessageW(main_window, WM_SYSCOMMAND, SC_MONITORPOWER, 2);
        return true;
    case PowerRequest::ClosePlayer:
        RequestExit(main_window);
        return true;
    }
    // Reached only by a value outside the enum, such as a cast 0.
    return false;
}

bool PerformPowerAction(PowerRequest request, HWND main_window) {
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // stores a new one in between.
    const PowerActionFunction action = g_test_action.load();
    return action != nullptr ? action(request, main_window) : PerformRealPowerAction(request, main_window);
}

void SetPowerActionForTesting(PowerActionFunction action) { g_test_action.store(action); }
