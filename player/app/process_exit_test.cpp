// The exit flag is one-shot per process, so each case runs this program
// again as a child with a mode argument and reads its exit code.

#include "player/app/process_exit.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

constexpr wchar_t kChildRole[] = L"--exit-child";

// Child modes; each ends the process itself.
int RunChild(const std::wstring& mode) {
    if (mode == L"hang-after-signal") {
        StartExitWatchdog();
        SignalExit(0);
        // Far longer than the 3 s grace, so the child returns 2 only if the watchdog failed to
        // fire.
        Sleep(20000);
        return 2;  // the watchdog should have ended the process
    }
    if (mode == L"terminate-in-grace") {
        StartExitWatchdog();
        SignalExit(0);
        TerminateSelf(0);
    }
    if (mode == L"request-twice") {
        StartExitWatchdog();
        // A message-only window is enough: the posted closes stay in this thread's queue until
        // they are counted below.
        HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        RequestExit(window);
        const bool set_first = WaitForSingleObject(ExitEventForTesting(), 0) == WAIT_OBJECT_0;
        // The event is manual-reset and would stay signalled. Clearing it means the second check
        // can see only a new SetEvent.
        ResetEvent(ExitEventForTesting());
        RequestExit(window);
        const bool set_again = WaitForSingleObject(ExitEventForTesting(), 0) == WAIT_OBJECT_0;
        // Any failure gives a nonzero code that carries the count: one lost close ends the child
        // with 10 + 1 = 11.
        int closes = 0;
        MSG message;
        while (PeekMessageW(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) ++closes;
        // 0 when the event was set once and both closes were posted.
        TerminateSelf(set_first && !set_again && closes == 2 ? 0 : 10 + closes);
    }
    if (mode == L"join-hung-thread") {
        HANDLE thread = CreateThread(
            nullptr, 0, [](LPVOID) -> DWORD { Sleep(INFINITE); return 0; }, nullptr, 0, nullptr);
        // Uses the default wait of 1000 ms. The thread never ends, so returning from here is the
        // failure that code 3 reports.
        JoinThreadOrTerminate(thread);
        return 3;
    }
    if (mode == L"join-ended-thread") {
        HANDLE thread = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
        JoinThreadOrTerminate(thread);
        TerminateSelf(0);
    }
    return 4;
}

struct ChildResult {
    // Stays at this value when the child can't be started or is still running after 30 s, so it
    // matches none of the expected codes.
    DWORD code = 0xFFFFFFFF;
    DWORD elapsed_ms = 0;
};

ChildResult RunAsChild(const wchar_t* mode) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The quotes keep a path with spaces as one argument, so the child counts exactly three.
    // CreateProcessW may write to its command line, hence the mutable string.
    std::wstring command = L"\"" + std::wstring(path) + L"\" " + kChildRole + L" " + mode;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ChildResult result;
    const ULONGLONG start = GetTickCount64();
    if (!CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return result;
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &result.code);
    result.elapsed_ms = static_cast<DWORD>(GetTickCount64() - start);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

TEST(ProcessExit, AHangAfterTheExitRequestEndsWith1460AfterTheGrace) {
    const ChildResult child = RunAsChild(L"hang-after-signal");
    EXPECT_EQ(child.code, 1460u);
    // The time includes starting the child. The lower bound sits 500 ms under the 3000 ms grace to
    // allow for timer differences, and the upper one leaves 3000 ms for a slow start.
    EXPECT_GE(child.elapsed_ms, 2500u);
    EXPECT_LE(child.elapsed_ms, 6000u);
}

TEST(ProcessExit, EndingWithinTheGraceKeepsTheCode) {
    EXPECT_EQ(RunAsChild(L"terminate-in-grace").code, 0u);
}

TEST(ProcessExit, RequestExitPostsEveryCloseButSetsTheEventOnce) {
    EXPECT_EQ(RunAsChild(L"request-twice").code, 0u);
}

TEST(ProcessExit, AThreadThatDoesNotEndWithinItsWaitEndsTheProcessWith1460) {
    const ChildResult child = RunAsChild(L"join-hung-thread");
    EXPECT_EQ(child.code, 1460u);
    // The counterpart: this child reaches its TerminateSelf(0) only if the join returned normally.
    EXPECT_EQ(RunAsChild(L"join-ended-thread").code, 0u);
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // Checked before GoogleTest starts, so a child runs its one mode and no tests. A count of 3
    // means program, role and mode.
    if (arguments != nullptr && count == 3 && std::wstring(arguments[1]) == kChildRole) return RunChild(arguments[2]);
    LocalFree(arguments);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
