/*
 * Tests the handoff at two levels. The record, path, mutex and window search functions are called
 * directly, the record ones on fake services; the whole handoff runs between two real processes,
 * started from a copy of this test program. main() looks at the command line first and plays the
 * first or the second instance when a role argument is there, otherwise it runs the tests. The
 * first peer reports through an event, a result file and its exit code, the second through its
 * exit code alone, and the parent compares these with the file it passed.
 */
#include "player/platform/single_instance.h"

#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/player_settings.h"
#include "player/platform/windows_settings_services.h"
#include "test_support/fake_settings_services.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

namespace platform = player::platform;
using player::settings::IniDocument;

// Used with the fake services, as a key into their files; the process test below asks for the real
// path instead.
const std::wstring kSettingsFile = L"C:\\ProgramData\\DEVUrorov\\SettingsX.ini";

// Peer roles: this program started again with one of these arguments.
constexpr wchar_t kFirstRole[] = L"--handoff-first";    // <result file> <ready event>
constexpr wchar_t kSecondRole[] = L"--handoff-second";  // <file, or "-" for none>
// Generous: under Wine a process's first window can take ten seconds.
constexpr DWORD kPeerWaitMs = 60000;

IniDocument ReadDocument(platform::SettingsServices& services, const std::wstring& path) {
    IniDocument document;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // read the test goes on with the document as it is.
    EXPECT_TRUE(player::settings::ReadIniFile(services, path.c_str(), &document));
    return document;
}

// Dispatches this thread's messages until `handle` is signalled (true) or
// the time is up.
bool WaitPumping(HANDLE handle, DWORD timeout_ms) {
    // A thread that owns a window has to keep handling messages while it waits, or other processes
    // that send to that window are held up.
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        const ULONGLONG now = GetTickCount64();
        // Past the deadline the handle gets one last look without waiting. Leaving here also keeps
        // the unsigned subtraction below from wrapping around to a huge timeout.
        if (now >= deadline) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        const DWORD result =
            MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        // The other outcomes are a waiting message or the end of the time; both go round again, to
        // dispatch it or to meet the deadline check.
        if (result == WAIT_OBJECT_0) return true;
        if (result == WAIT_FAILED) return false;
    }
}

// A top-level window of the player's main window class in this process,
// hidden; counts the messages sent (not posted) to it with the instance
// message.
class ClassWindow {
public:
    ClassWindow() {
        WNDCLASSW window_class = {};
        window_class.lpfnWndProc = Procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = platform::kMainWindowClass;
        // The class is not unregistered, so this fails for a second ClassWindow in the same
        // process; the earlier registration still serves, which is why the result is not checked.
        RegisterClassW(&window_class);
        message_ = RegisterInstanceMessage();
        window_ = CreateWindowExW(0, platform::kMainWindowClass, L"not the player", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Set only after creation, so the messages sent during CreateWindowExW find no object;
        // Procedure checks for that null.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // A window can be destroyed only by the thread that created it, so the object must live and
    // die on one thread.
    ~ClassWindow() { DestroyWindow(window_); }

    HWND handle() const { return window_; }
    int sent() const { return sent_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<ClassWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // InSendMessage() is true only for a message sent from another thread or process, which
        // leaves out the posted broadcast.
        if (self != nullptr && message == self->message_ && InSendMessage()) ++self->sent_;
        return DefWindowProcW(window, message, wparam, lparam);
    }

    UINT message_ = 0;
    HWND window_ = nullptr;
    int sent_ = 0;
};

TEST(HandoffRecord, WritesTheFileIntoStartNewAndKeepsTheRest) {
    test_support::FakeSettingsServices services;
    services.files[kSettingsFile] = "[General]\r\nVolume=90\r\n[StartNew]\r\nNewFile=old\r\nNewFilePL=list\r\n";
    ASSERT_TRUE(platform::WriteHandoffRecord(services, kSettingsFile, L"C:\\m\\a.mkv"));
    IniDocument document = ReadDocument(services, kSettingsFile);
    EXPECT_EQ(document.GetString("StartNew", "NewFile", nullptr), L"C:\\m\\a.mkv");
    // The default "missing" tells a key that is present but empty from one that is absent.
    EXPECT_EQ(document.GetString("StartNew", "NewFilePL", L"missing"), L"");
    EXPECT_EQ(document.GetInt("General", "Volume", 0), 90);

    // A line break in the name cannot add keys of its own.
    ASSERT_TRUE(platform::WriteHandoffRecord(services, kSettingsFile, L"a\r\n[General]\r\nVolume=1"));
    document = ReadDocument(services, kSettingsFile);
    EXPECT_EQ(document.GetInt("General", "Volume", 0), 90);

    services.files.clear();
    ASSERT_TRUE(platform::WriteHandoffRecord(services, kSettingsFile, L"")) << "a missing file is created";
    EXPECT_EQ(ReadDocument(services, kSettingsFile).GetString("StartNew", "NewFile", L"missing"), L"");

    services.fail_writes = true;
    EXPECT_FALSE(platform::WriteHandoffRecord(services, kSettingsFile, L"x"));
    services.fail_writes = false;
    services.fail_reads = true;
    // The count taken here shows below that the failed read ended the call before anything was
    // written.
    const int writes = services.writes;
    EXPECT_FALSE(platform::WriteHandoffRecord(services, kSettingsFile, L"x")) << "an unreadable file is not replaced";
    EXPECT_EQ(services.writes, writes);
}

TEST(HandoffRecord, TakingTheFileClearsStartNew) {
    test_support::FakeSettingsServices services;
    // Starts filled, so that the failing call has to clear it.
    std::wstring taken = L"stale";
    EXPECT_FALSE(platform::TakeHandoffRecord(services, kSettingsFile, &taken)) << "no settings file";
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(platform::TakeHandoffRecord(services, kSettingsFile, nullptr));

    services.files[kSettingsFile] = "[General]\r\nVolume=90\r\n[StartNew]\r\nNewFile=C:\\m\\a.mkv\r\nNewFilePL=x\r\n";
    ASSERT_TRUE(platform::TakeHandoffRecord(services, kSettingsFile, &taken));
    EXPECT_EQ(taken, L"C:\\m\\a.mkv");
    const IniDocument document = ReadDocument(services, kSettingsFile);
    EXPECT_EQ(document.GetString("StartNew", "NewFile", L"missing"), L"");
    EXPECT_EQ(document.GetString("StartNew", "NewFilePL", L"missing"), L"");
    EXPECT_EQ(document.GetInt("General", "Volume", 0), 90);

    // The first take left NewFile empty, and an empty location is reported as no file.
    EXPECT_FALSE(platform::TakeHandoffRecord(services, kSettingsFile, &taken)) << "taken once";
    EXPECT_TRUE(taken.empty());
}

TEST(HandoffLocation, MakesLocalPathsFull) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, folder), 0u);
    std::wstring here = folder;
    // The current directory ends in a backslash only at a drive's root: "C:\" stays as it is,
    // "C:\m" becomes "C:\m\".
    if (here.back() != L'\\') here += L'\\';
    const struct {
        const wchar_t* file;
        std::wstring location;
    } cases[] = {
        {nullptr, L""},
        {L"", L""},
        {L"clip.mkv", here + L"clip.mkv"},
        {L"C:\\m\\a.mkv", L"C:\\m\\a.mkv"},
        {L"C:\\m\\..\\a.mkv", L"C:\\a.mkv"},
        {L"http://example.com/a.mkv", L"http://example.com/a.mkv"},
        {L"cdda:///D:/", L"cdda:///D:/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::HandoffLocation(c.file), c.location) << (c.file ? c.file : L"(null)");
    }
}

TEST(HandoffSettingsFilePath, NamesSettingsXInTheCommonDataFolder) {
    wchar_t path[MAX_PATH];
    EXPECT_FALSE(HandoffSettingsFilePath(nullptr, MAX_PATH));
    EXPECT_FALSE(HandoffSettingsFilePath(path, 0));
    // The folder name with its backslash takes 10 of the 12 characters, so the path already fails
    // at the folder's length check.
    EXPECT_FALSE(HandoffSettingsFilePath(path, 12));
    ASSERT_TRUE(HandoffSettingsFilePath(path, MAX_PATH));
    const std::wstring file = path;
    const std::wstring tail = L"\\DEVUrorov\\SettingsX.ini";
    ASSERT_GT(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    // 14 is the length of "\SettingsX.ini", so what is left is the folder, which the call must
    // have created if it was missing.
    const DWORD folder = GetFileAttributesW(file.substr(0, file.size() - 14).c_str());
    EXPECT_NE(folder, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(folder & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // For a path of n characters a capacity of n is one too small, as n + 1 are needed.
    EXPECT_FALSE(HandoffSettingsFilePath(path, file.size())) << "no room for the terminating zero";
}

TEST(InstanceMutex, ASecondHandleSeesTheFirst) {
    HANDLE first = CreateInstanceMutex();
    ASSERT_NE(first, nullptr);
    // Holds only when no other process of the session has the mutex open, so a player running
    // beside the test makes this fail.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE second = CreateInstanceMutex();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Not the kept handle, so the first one stays kept for the next call.
    CloseInstanceMutex(second);
    CloseInstanceMutex();  // the kept one, the first
    CloseInstanceMutex();  // nothing kept any more

    HANDLE fresh = CreateInstanceMutex();
    ASSERT_NE(fresh, nullptr);
    // The mutex disappears with its last handle, so creating it again finds no earlier one.
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseInstanceMutex(fresh);
    EXPECT_NE(RegisterInstanceMessage(), 0u);
    EXPECT_EQ(RegisterInstanceMessage(), RegisterWindowMessageW(L"DEVUrorov"));
}

TEST(FindPlayerWindow, TakesOnlyAWindowOfTheSameProgram) {
    ClassWindow window;
    ASSERT_NE(window.handle(), nullptr);
    // The window has the right class, but its process runs this test's executable, so the file
    // name rules it out.
    EXPECT_EQ(platform::FindPlayerWindow(L"DEVUrorov.exe"), nullptr) << "another program's window of that class";
    EXPECT_EQ(platform::FindPlayerWindow(L""), nullptr);
    const std::wstring self = platform::ExecutableFileName();
    ASSERT_FALSE(self.empty());
    // Not compared with window.handle(): the search gives the first match, which may belong to
    // another run of the same executable.
    EXPECT_NE(platform::FindPlayerWindow(self), nullptr);
}

TEST(HandoffRules, NullArgumentsFail) {
    std::wstring path = L"stale";
    EXPECT_FALSE(HandOffToRunningInstance(nullptr, L"x"));
    EXPECT_FALSE(TakeHandedOffFile(nullptr, &path));
    // The path is cleared even though the null settings make the call fail.
    EXPECT_TRUE(path.empty());
    player::settings::PlayerSettings model;
    EXPECT_FALSE(TakeHandedOffFile(&model, nullptr));
}

// A copy of this program under a name of its own, so that only its two
// peer processes run that executable, whatever else runs beside the test.
class PeerProgram {
public:
    PeerProgram() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        // The search goes by executable name, so the process id in it keeps two test runs at the
        // same time from finding each other's peers.
        path_ = dir_.File(L"handoff-peer-" + std::to_wstring(GetCurrentProcessId()) + L".exe");
        copied_ = CopyFileW(self, path_.c_str(), TRUE) != 0;
        media_folder_ = dir_.File(L"media");
        CreateDirectoryW(media_folder_.c_str(), nullptr);
    }
    // Runs before the members are destroyed, so the peers are ended before dir_, which holds their
    // executable, goes away.
    ~PeerProgram() {
        for (HANDLE process : processes_) {
            if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 99);
            // TerminateProcess only starts the end of a process; this waits until it is really
            // gone, for at most 5 seconds.
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }

    bool copied() const { return copied_; }
    const std::wstring& media_folder() const { return media_folder_; }
    std::wstring File(const wchar_t* name) const { return dir_.File(name); }

    // Starts the peer; null on failure. The handle is closed with the peer.
    HANDLE Start(const std::wstring& arguments, const std::wstring& folder) {
        // The path is quoted as the first argument so that spaces in it do not shift the others.
        // CreateProcessW may write into the command line, hence a string of its own.
        std::wstring command = L"\"" + path_ + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        // `folder` becomes the peer's current directory, the one its relative file argument is
        // resolved against.
        if (!CreateProcessW(path_.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                            &startup, &process)) {
            return nullptr;
        }
        CloseHandle(process.hThread);
        // Kept for the destructor to close; callers wait on the returned handle and read its exit
        // code but must not close it.
        processes_.push_back(process.hProcess);
        return process.hProcess;
    }

private:
    test_support::TempDir dir_;
    std::wstring path_;
    std::wstring media_folder_;
    bool copied_ = false;
    std::vector<HANDLE> processes_;
};

DWORD ExitCode(HANDLE process) {
    DWORD code = 0;
    // Meaningful once the process has ended; one still running gives STILL_ACTIVE (259). The value
    // for a failed query differs from the codes the peers return.
    return GetExitCodeProcess(process, &code) ? code : 0xFFFFFFFF;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The handoff between two processes, through the real SettingsX.ini of the
// common data folder; its steps run in order, as they share that file.
TEST(Handoff, ASecondStartHandsItsFileToTheRunningPlayer) {
    PeerProgram peer;
    ASSERT_TRUE(peer.copied());
    platform::WindowsSettingsServices services;
    wchar_t buffer[MAX_PATH];
    ASSERT_TRUE(HandoffSettingsFilePath(buffer, MAX_PATH));
    const std::wstring settings_file = buffer;
    // Removed again when the test made it.
    struct Cleanup {
        std::wstring file;
        // Filled in before a peer starts, so it tells a settings file that was already there,
        // which is kept, from one the test made.
        bool existed;
        ~Cleanup() {
            if (!existed) DeleteFileW(file.c_str());
        }
    } cleanup{settings_file, GetFileAttributesW(settings_file.c_str()) != INVALID_FILE_ATTRIBUTES};
    // It shares the player's window class but belongs to this test's executable, not to the
    // peer's.
    ClassWindow foreign;
    ASSERT_NE(foreign.handle(), nullptr);

    const struct {
        const wchar_t* label;
        const wchar_t* argument;
        std::wstring expected;
    } cases[] = {
        {L"relative file", L"clip.mkv", peer.media_folder() + L"\\clip.mkv"},
        {L"no file", L"-", L""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.label);
        const std::wstring result = peer.File((L"result" + std::to_wstring(round) + L".txt").c_str());
        // The only place that advances `round`, after the result name has used it: the first round
        // gives "result0.txt" and an event ending in "-0", the second "result1.txt" and "-1".
        const std::wstring ready_name =
            L"Local\\DEVUrorovHandoffReady-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(round++);
        // Created before the peer starts, because the peer only opens it by name and gives up when
        // it is not there. It is manual-reset and starts unsignalled.
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
        ASSERT_NE(ready, nullptr);

        HANDLE first = peer.Start(std::wstring(kFirstRole) + L" " + Quoted(result) + L" " + ready_name,
                                  peer.media_folder());
        ASSERT_NE(first, nullptr);
        HANDLE waits[] = {ready, first};
        // Waiting for the process as well ends the wait at once when the peer exits early: the
        // result is then WAIT_OBJECT_0 + 1 and the assertion below fails without a full minute's
        // delay.
        const DWORD started = WaitForMultipleObjects(2, waits, FALSE, kPeerWaitMs);
        CloseHandle(ready);
        ASSERT_EQ(started, WAIT_OBJECT_0) << "the first instance did not come up";

        // Above the player's window, so met first by the search.
        SetWindowPos(foreign.handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Checks the setup: were the foreign window not first, the search could meet the player's
        // window at once and the round would not show that foreign windows are passed over.
        EXPECT_EQ(FindWindowExW(nullptr, nullptr, platform::kMainWindowClass, nullptr), foreign.handle());
        HANDLE second = peer.Start(std::wstring(kSecondRole) + L" " + c.argument, peer.media_folder());
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(WaitPumping(second, kPeerWaitMs));
        EXPECT_EQ(ExitCode(second), 0u) << "the running player was reached";
        // The first instance ends by itself after the message, and its result file is complete by
        // then.
        ASSERT_EQ(WaitForSingleObject(first, kPeerWaitMs), WAIT_OBJECT_0);
        EXPECT_EQ(ExitCode(first), 0u) << "the running player got the message";
        EXPECT_EQ(foreign.sent(), 0) << "another program's window of the class was not chosen";

        const std::string bytes = test_support::ReadAll(result);
        // The file holds bare wchar_t units without a terminating zero, so the length comes from
        // the byte count: 16 bytes are 8 characters.
        EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)),
                  c.expected);
        const IniDocument document = ReadDocument(services, settings_file);
        EXPECT_EQ(document.GetString("StartNew", "NewFile", L"missing"), L"");
        EXPECT_EQ(document.GetString("StartNew", "NewFilePL", L"missing"), L"");
    }

    // Without a running player's window (another program's does not count)
    // the message is broadcast and the file stays in StartNew.
    HANDLE alone = peer.Start(std::wstring(kSecondRole) + L" C:\\m\\a.mkv", peer.media_folder());
    ASSERT_NE(alone, nullptr);
    ASSERT_TRUE(WaitPumping(alone, kPeerWaitMs));
    // Both outcomes of the broadcast are accepted, 0 for success and 1 for failure; a crash or an
    // unreadable exit code is far above 1 and fails.
    EXPECT_LE(ExitCode(alone), 1u);
    EXPECT_EQ(foreign.sent(), 0);
    EXPECT_EQ(ReadDocument(services, settings_file).GetString("StartNew", "NewFile", nullptr), L"C:\\m\\a.mkv");
    std::wstring left;
    player::settings::PlayerSettings model;
    // This process now plays the receiver, which checks that the stored file can still be taken
    // later and empties StartNew again.
    EXPECT_TRUE(TakeHandedOffFile(&model, &left));
    EXPECT_EQ(left, L"C:\\m\\a.mkv");
}

// The running player: takes the file on the instance message and writes it
// to the result file.
int RunFirstInstance(const std::wstring& result_file, const std::wstring& ready_event) {
    // Static, because the window procedure below is a lambda turned into a plain function pointer:
    // it cannot capture locals, but it can use statics.
    static UINT message = RegisterInstanceMessage();
    static bool received = false;
    static std::wstring taken;
    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = [](HWND window, UINT id, WPARAM wparam, LPARAM lparam) -> LRESULT {
        // Only the first message is taken. A second one would find StartNew already emptied and
        // overwrite `taken` with nothing.
        if (id == message && !received) {
            player::settings::PlayerSettings model;
            // The result is not checked: it is false in the round without a file, where the
            // arrival of the message is what counts.
            TakeHandedOffFile(&model, &taken);
            received = true;
            return 0;
        }
        return DefWindowProcW(window, id, wparam, lparam);
    };
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = platform::kMainWindowClass;
    // Exit codes of this role: 2 when the setup fails, 3 when no message came in time, 4 when the
    // result file cannot be written, 0 otherwise.
    if (message == 0 || !RegisterClassW(&window_class)) return 2;
    HWND window = CreateWindowExW(0, platform::kMainWindowClass, L"DEVUrorov", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_event.c_str());
    if (window == nullptr || ready == nullptr) return 2;
    // Signalled only once the window exists, as the parent starts the second instance right after
    // this and that one searches for the window.
    SetEvent(ready);
    CloseHandle(ready);

    const ULONGLONG deadline = GetTickCount64() + kPeerWaitMs;
    while (!received && GetTickCount64() < deadline) {
        // Wakes at least every 100 ms, so the deadline is checked even when no message comes.
        // Messages sent from other processes are delivered inside PeekMessageW and do not come out
        // of it as queued ones.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG queued;
        while (PeekMessageW(&queued, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&queued);
    }
    DestroyWindow(window);
    if (!received) return 3;
    HANDLE out = CreateFileW(result_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 4;
    DWORD written = 0;
    // In bytes, without a terminating zero. An empty location gives a file of 0 bytes, which the
    // parent reads as an empty string.
    const DWORD size = static_cast<DWORD>(taken.size() * sizeof(wchar_t));
    const bool complete = WriteFile(out, taken.data(), size, &written, nullptr) && written == size;
    CloseHandle(out);
    return complete ? 0 : 4;
}

// The second start: hands its argument over and ends.
int RunSecondInstance(const std::wstring& file) {
    player::settings::PlayerSettings model;
    // "-" stands for no file on the command line and becomes null here, which is handed over as an
    // empty location.
    return HandOffToRunningInstance(&model, file == L"-" ? nullptr : file.c_str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 0;
    // The wide command line is parsed instead of argv, so that paths with characters outside the
    // ANSI code page arrive unchanged.
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments != nullptr && count >= 2) {
        const std::wstring role = arguments[1];
        // The count includes the program name: 4 is program, role, result file and event.
        // Returning here, ahead of the GoogleTest setup, keeps a peer from running the tests and
        // starting peers of its own.
        if (role == kFirstRole && count == 4) return RunFirstInstance(arguments[2], arguments[3]);
        if (role == kSecondRole && count == 3) return RunSecondInstance(arguments[2]);
    }
    LocalFree(arguments);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
