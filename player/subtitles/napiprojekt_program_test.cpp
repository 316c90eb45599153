// The NapiProjekt desktop program through its stand-in "napisy.exe": the
// lookup in the registry and the Program Files folders, the command lines,
// the message texts and the kill. The registry key and the Program Files
// copy belong to the whole Wine prefix: these cases hold a resource lock.
#include "player/subtitles/subtitle_workers.h"

#include "player/state/render_context.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Deleted before and after each case, so that a copy left by one case cannot satisfy the lookup of
// another.
const wchar_t kProgramFilesCopy[] = L"C:\\Program Files\\NapiProjekt\\napisy.exe";

// Starts from the folder of the test executable, so the working directory does not matter. The
// path is made canonical to remove any ".." steps, as the cases compare it as plain text with what
// the lookup returns.
std::wstring StandInPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::filesystem::path path(self);
    return std::filesystem::weakly_canonical(path.parent_path() / DEVUROROV_NAPISY_STANDIN_RELATIVE).wstring();
}

// Waits, handling sent messages, until the predicate holds (bounded).
template <typename Predicate>
bool PumpUntil(Predicate predicate, DWORD bound_ms = 30000) {
    const ULONGLONG end = GetTickCount64() + bound_ms;
    while (!predicate()) {
        if (GetTickCount64() >= end) return false;
        // Wakes for a message or after 50 ms, so a predicate that watches the record file is
        // tested again even when no message comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        // WM_COPYDATA is sent, not queued: PeekMessageW hands it to the window procedure during
        // the call and does not return it. The loop body sees only posted messages.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return true;
}

// Filled by the window procedure, which runs on the test's own thread while that thread pumps, so
// neither list needs a lock. Entry i of both lists belongs to the same message.
std::vector<std::wstring> g_texts;
std::vector<WPARAM> g_senders;

// The text has to be taken out here, because the data behind lparam is valid only while the
// message is being handled.
LRESULT CALLBACK ReceivingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        g_texts.push_back(napiprojekt::ProgramMessageText(reinterpret_cast<const COPYDATASTRUCT*>(lparam)));
        g_senders.push_back(wparam);
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Each case begins without the registry key and the Program Files copy, so the lookup finds only
// what the case puts there. A small window that is never shown receives the program's messages,
// and two environment variables carry the paths of the record and script files to the child
// processes that inherit them.
class NapiProjektProgram : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Napiprojekt");
        DeleteFileW(kProgramFilesCopy);
        standin_ = StandInPath();
        ASSERT_TRUE(std::filesystem::exists(standin_)) << std::filesystem::path(standin_).string();
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = ReceivingProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"NapiProjektProgramTest";
        // When an earlier case in the same process has registered the class, this call fails and
        // the old registration serves. The window check below is what counts.
        RegisterClassW(&window_class);
        window_ = CreateWindowW(window_class.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                window_class.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        // These lists are globals and outlive the fixture, so texts from the previous case must
        // go.
        g_texts.clear();
        g_senders.clear();
        record_ = dir_.File(L"record.txt");
        script_ = dir_.File(L"script.txt");
        SetEnvironmentVariableW(L"DEVUROROV_NAPISY_RECORD", record_.c_str());
        SetEnvironmentVariableW(L"DEVUROROV_NAPISY_SCRIPT", script_.c_str());
        context_.current_path = dir_.Write(L"Film one.mkv", "m");
        context_.main_hwnd = window_;
    }
    void TearDown() override {
        // Comes first because Windows does not delete the image file of a running process, and the
        // copy in Program Files is deleted next.
        napiprojekt::KillProgram();
        RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Napiprojekt");
        DeleteFileW(kProgramFilesCopy);
        // Removes the folder only if it is empty, so other files in it survive.
        RemoveDirectoryW(L"C:\\Program Files\\NapiProjekt");
        SetEnvironmentVariableW(L"DEVUROROV_NAPISY_RECORD", nullptr);
        SetEnvironmentVariableW(L"DEVUROROV_NAPISY_SCRIPT", nullptr);
        if (window_ != nullptr) DestroyWindow(window_);
    }

    // The size is in bytes and includes the terminating null: three characters give (3 + 1) * 2 =
    // 8.
    static void SetRegistryPath(DWORD type, const std::wstring& value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Napiprojekt", L"Path", type, value.c_str(),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void CopyToProgramFiles() {
        CreateDirectoryW(L"C:\\Program Files\\NapiProjekt", nullptr);
        ASSERT_TRUE(CopyFileW(standin_.c_str(), kProgramFilesCopy, FALSE));
    }
    // Writes the file that the script variable names, so a case calls it before it starts the
    // program.
    void Script(const std::string& text) { dir_.Write(L"script.txt", text); }
    std::string Recorded() const { return test_support::ReadAll(record_); }

    test_support::TempDir dir_;
    std::wstring standin_;
    std::wstring record_;
    std::wstring script_;
    HWND window_ = nullptr;
    render_context context_;
};

// The steps build on one another: nothing installed, a valid registry path, a registry path that
// is a folder, an expandable path, and last no key at all.
TEST_F(NapiProjektProgram, LookupOrder) {
    std::wstring found;
    EXPECT_FALSE(napiprojekt::FindProgram(&found));

    SetRegistryPath(REG_SZ, standin_);
    ASSERT_TRUE(napiprojekt::FindProgram(&found));
    EXPECT_EQ(found, standin_);
    // With a null pointer the lookup only answers whether the program is there.
    EXPECT_TRUE(napiprojekt::FindProgram(nullptr));

    // A folder is skipped for the Program Files copy.
    SetRegistryPath(REG_SZ, std::filesystem::path(standin_).parent_path().wstring());
    // The registry read itself must refuse the folder, so the hit below can only come from Program
    // Files.
    EXPECT_FALSE(napiprojekt::ReadRegistryPath(0, &found));
    CopyToProgramFiles();
    ASSERT_TRUE(napiprojekt::FindProgram(&found));
    EXPECT_EQ(found, kProgramFilesCopy);

    SetRegistryPath(REG_EXPAND_SZ, L"%ProgramFiles%\\NapiProjekt\\napisy.exe");
    // The string still holds this same path from the step before, so without the clear a stale
    // value would pass.
    found.clear();
    ASSERT_TRUE(napiprojekt::ReadRegistryPath(0, &found));
    EXPECT_EQ(found, kProgramFilesCopy);

    // With the key gone, the default and the 32-bit registry view must both come up empty, and the
    // last lookup rests on the copied file alone.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"SOFTWARE\\Napiprojekt");
    EXPECT_FALSE(napiprojekt::ReadRegistryPath(0, &found));
    EXPECT_FALSE(napiprojekt::ReadRegistryPath(KEY_WOW64_32KEY, &found));
    EXPECT_TRUE(napiprojekt::FindProgram(nullptr));
}

TEST_F(NapiProjektProgram, CommandLinesAndMessages) {
    SetRegistryPath(REG_SZ, standin_);
    // The command line carries the window handle as a decimal number.
    const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(window_));
    Script("send 3 self Pobrano napisy\nsend 0 zero Gotowe\n");
    ASSERT_TRUE(napiprojekt::RunProgramDownload(&context_));
    ASSERT_TRUE(PumpUntil([] { return g_texts.size() >= 2; }));
    EXPECT_EQ(g_texts, (std::vector<std::wstring>{L"Pobrano napisy", L"Gotowe"}));
    // The first message must name a sender window and the second none, and the text must arrive
    // from both.
    EXPECT_NE(g_senders[0], 0u);
    EXPECT_EQ(g_senders[1], 0u);
    const std::string movie = std::filesystem::path(context_.current_path).string();
    std::string line = Recorded();
    // The recorded line starts with the program's own quoted path, so the match begins at the
    // quote that closes it.
    EXPECT_NE(line.find("\" \"" + movie + "\" -pobierz -handle=" + handle + "\n"), std::string::npos) << line;

    g_texts.clear();
    context_.subtitle_file = dir_.Write(L"Film one.srt", "1\n");
    Script("send 1 self Wysłano\n");
    ASSERT_TRUE(napiprojekt::RunProgramUpload(&context_));
    ASSERT_TRUE(PumpUntil([] { return !g_texts.empty(); }));
    // The message alone does not prove that the new command line has been recorded. The file keeps
    // the download's line, so wait until it has grown beyond that.
    ASSERT_TRUE(PumpUntil([&] { return Recorded().size() > line.size(); }));
    const std::string subtitle = std::filesystem::path(context_.subtitle_file).string();
    EXPECT_NE(Recorded().find("\" \"" + movie + "\" \"" + subtitle + "\" -dodaj -handle=" + handle + "\n"),
              std::string::npos);

    // An http address is not a local file that could be handed to the program, so both commands
    // must refuse it.
    context_.current_path = L"http://127.0.0.1/x.mkv";
    EXPECT_FALSE(napiprojekt::RunProgramDownload(&context_));
    EXPECT_FALSE(napiprojekt::RunProgramUpload(&context_));
}

TEST_F(NapiProjektProgram, KillEndsEveryInstance) {
    Script("stay\n");
    std::vector<PROCESS_INFORMATION> started;
    for (int i = 0; i < 2; ++i) {
        // CreateProcessW may write into the command line, so each start gets a modifiable string
        // of its own.
        std::wstring command = L"\"" + standin_ + L"\" \"" + context_.current_path + L"\" -pobierz -handle=0";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process));
        started.push_back(process);
    }
    // One recorded line for each instance shows that both are up. A kill sent earlier could miss
    // one that is still starting.
    ASSERT_TRUE(PumpUntil([&] {
        const std::string text = Recorded();
        return std::count(text.begin(), text.end(), '\n') >= 2;
    }));
    napiprojekt::KillProgram();
    for (const PROCESS_INFORMATION& process : started) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
        // Starts at 1 so that a failed query cannot pass for the expected exit code 0.
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

TEST(NapiProjektMessages, TextWithoutTrailingNuls) {
    EXPECT_EQ(napiprojekt::ProgramMessageText(nullptr), L"");
    char bytes[] = {'a', 'b', '\0', 'c', '\0', '\0'};
    COPYDATASTRUCT data{0, 0, bytes};
    // The length is still zero here, so the bytes behind the valid pointer must not be read.
    EXPECT_EQ(napiprojekt::ProgramMessageText(&data), L"");
    // Only the nulls at the end are cut: six bytes become the four characters a, b, null, c.
    data.cbData = sizeof(bytes);
    EXPECT_EQ(napiprojekt::ProgramMessageText(&data), std::wstring(L"ab\0c", 4));
    // Two bytes, both null: the trimming may use up the whole text.
    data.cbData = 2;
    data.lpData = bytes + 4;
    EXPECT_EQ(napiprojekt::ProgramMessageText(&data), L"");
    // The length is still 2, so a check of the length alone would not be enough.
    data.lpData = nullptr;
    EXPECT_EQ(napiprojekt::ProgramMessageText(&data), L"");
}

}  // namespace
