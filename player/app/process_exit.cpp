/*
 * Bounds how long the process can live after an exit request. SignalExit and RequestExit share one
 * step that sets the event, which wakes the watchdog thread to start the grace period. The event
 * must exist before the first request, because SetEvent on a null handle fails and ends the
 * process with 6.
 */
#include "player/app/process_exit.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_exit_flag{0};
std::atomic<HANDLE> g_exit_event{nullptr};

// The one flag-and-event step: true when this call was the first request.
bool FirstExitRequest(BOOL* set_result) {
    int32_t expected = 0;
    if (!g_exit_flag.compare_exchange_strong(expected, 1)) return false;
    const BOOL set = SetEvent(g_exit_event.load());
    if (!set) TerminateSelf(kExitInvalidHandle);
    if (set_result != nullptr) *set_result = set;
    return true;
}

}  // namespace

void TerminateSelf(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // Keeps the noreturn promise should TerminateProcess return.
    for (;;) Sleep(INFINITE);
}

void StartExitWatchdog() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) TerminateSelf(kExitNoMemory);
    // Stored before the thread starts, because the thread loads the handle from here.
    g_exit_event.store(event);
    HANDLE thread = CreateThread(nullptr, 0, ExitWatchdogThread, nullptr, 0, nullptr);
    if (thread == nullptr) TerminateSelf(kExitNoMemory);
    // Closing the handle doesn't stop the thread.
    CloseHandle(thread);
}

int SignalExit(int value) {
    BOOL set = FALSE;
    if (!FirstExitRequest(&set)) return value;
    return set;
}

void RequestExit(HWND window) {
    FirstExitRequest(nullptr);
    // Outside the one-shot step, so a repeated request still posts its close.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

DWORD WINAPI ExitWatchdogThread(LPVOID) {
    if (WaitForSingleObject(g_exit_event.load(), INFINITE) != WAIT_OBJECT_0) TerminateSelf(kExitInvalidHandle);
    Sleep(kExitGraceMs);
    TerminateSelf(kExitTimeout);
}

void JoinThreadOrTerminate(HANDLE thread, DWORD timeout_ms) {
    if (thread == nullptr) return;
    const DWORD waited = WaitForSingleObject(thread, timeout_ms);
    CloseHandle(thread);
    if (waited != WAIT_OBJECT_0) TerminateSelf(kExitTimeout);
}

HANDLE ExitEventForTesting() { return g_exit_event.load(); }

void CreateExitEventForTesting() {
    if (g_exit_event.load() == nullptr) g_exit_event.store(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}
