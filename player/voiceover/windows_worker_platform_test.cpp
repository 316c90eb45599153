/*
 * Runs the Windows voice-over platform against real files, windows and message queues. The fixture
 * supplies a job, a temporary folder and a platform without windows; tests that need windows build
 * further platforms over the same job. The question box is covered twice: once through replaced
 * dialog seams that record the call, and once by finding the real box on the desktop and answering
 * it from the keyboard.
 */
#include "player/voiceover/windows_worker_platform.h"

#include "player/app/window_messages.h"
#include "player/voiceover/dialog_seams.h"
#include "test_support/sized_file.h"
#include "test_support/temp_dir.h"
#include "test_support/test_window.h"

#include "player/voiceover/file_macros.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace player::platform::windows {
namespace {

using test_support::MakeSizedFile;

class WorkerPlatformTest : public testing::Test {
protected:
    // Declared before platform_, which stores its address: members are built in this order and
    // destroyed in reverse, so the job outlives the platform.
    player_core::DadoriZIJob job_;
    DadoriZIWorkerPlatform platform_{&job_, nullptr, nullptr};
    test_support::TempDir dir_;
};

TEST_F(WorkerPlatformTest, ReadWholeFileAcceptsTheLimitAndRefusesOneByteMoreUnread) {
    const std::wstring path = dir_.File(L"big.bin");
    ASSERT_TRUE(MakeSizedFile(path, static_cast<int64_t>(player_core::kReadWholeFileLimit) + 1));
    // The three old bytes show that a refused read also empties the vector, so a caller cannot
    // mistake earlier content for the file.
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(platform_.ReadWholeFile(path, &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_LT(bytes.capacity(), 1024u);  // refused before any allocation

    // The same path, one byte shorter: the limit itself is still accepted.
    ASSERT_TRUE(MakeSizedFile(path, static_cast<int64_t>(player_core::kReadWholeFileLimit)));
    ASSERT_TRUE(platform_.ReadWholeFile(path, &bytes));
    EXPECT_EQ(bytes.size(), player_core::kReadWholeFileLimit);
    bytes = {};

    EXPECT_FALSE(platform_.ReadWholeFile(dir_.File(L"missing.bin"), &bytes));
    EXPECT_FALSE(platform_.ReadWholeFile(path, nullptr));
}

TEST_F(WorkerPlatformTest, WholeFilesAndReadersRoundTrip) {
    const std::wstring path = dir_.File(L"n.bin");
    // Zero and values above 127 would expose a write or read that treats the data as text.
    const std::vector<uint8_t> bytes = {0, 1, 2, 250, 251};
    ASSERT_TRUE(platform_.WriteWholeFile(path, bytes));
    std::vector<uint8_t> read;
    ASSERT_TRUE(platform_.ReadWholeFile(path, &read));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(platform_.FileSize(path), 5u);
    EXPECT_TRUE(platform_.FileExists(path));
    // The folder exists, but only a file counts.
    EXPECT_FALSE(platform_.FileExists(dir_.path().wstring()));

    auto reader = platform_.OpenFileReader(path);
    ASSERT_NE(reader, nullptr);
    int64_t size = 0;
    ASSERT_TRUE(reader->GetSize(&size));
    EXPECT_EQ(size, 5);
    uint8_t buffer[8] = {};
    // Starts at -1 so that the 0 expected at the end of the file must have been written by Read.
    int count = -1;
    ASSERT_TRUE(reader->Read(buffer, 8, &count));
    EXPECT_EQ(count, 5);
    // The end of the file is a success with a count of 0, not a failure. With 5 bytes and a buffer
    // of 8, the reads give 5 and then 0, so a reading loop has to stop on the count.
    ASSERT_TRUE(reader->Read(buffer, 8, &count));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(reader->Read(buffer, 8, nullptr));
    // Closes the reader before the same path is overwritten below, so its open file cannot get in
    // the way of the write.
    reader.reset();
    EXPECT_EQ(platform_.OpenFileReader(dir_.File(L"missing")), nullptr);

    const std::wstring copy = dir_.File(L"copy.bin");
    ASSERT_TRUE(platform_.CopyFile(path, copy));
    // Writing an empty vector cuts the existing five-byte file to nothing and still succeeds. The
    // copy then shrinking from 5 bytes to 0 proves that the target was replaced.
    ASSERT_TRUE(platform_.WriteWholeFile(path, {}));
    EXPECT_EQ(platform_.FileSize(path), 0u);
    EXPECT_TRUE(platform_.CopyFile(path, copy));  // replaces the target
    EXPECT_EQ(platform_.FileSize(copy), 0u);
    EXPECT_TRUE(platform_.DeleteFile(copy));
    EXPECT_FALSE(platform_.DeleteFile(copy));
}

TEST_F(WorkerPlatformTest, SizeAndSpaceQueriesThrowTheirTexts) {
    // The inner catch checks the text and throws again, because EXPECT_THROW has to see the
    // exception too; without the second throw it would report that none came.
    EXPECT_THROW(
        {
            try {
                platform_.FileSize(dir_.path().wstring());
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "nie można odczytać rozmiaru pliku");
                throw;
            }
        },
        std::runtime_error);
    // A missing file throws instead of giving 0, which keeps 0 free to mean an empty file.
    EXPECT_THROW(platform_.FileSize(dir_.File(L"missing")), std::runtime_error);
    EXPECT_THROW(
        {
            try {
                // A bare file name carries no folder from which to find the disk.
                platform_.FreeDiskSpace(L"film.mkv");
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "nie można sprawdzić wolnego miejsca na dysku");
                throw;
            }
        },
        std::runtime_error);
    // The file need not exist: film.mkv was never created, and its full path is enough to find the
    // disk.
    EXPECT_GT(platform_.FreeDiskSpace(dir_.File(L"film.mkv")), 0u);
    uint64_t memory = 0;
    EXPECT_TRUE(platform_.AvailablePhysicalMemory(&memory));
    EXPECT_GT(memory, 0u);
    EXPECT_FALSE(platform_.AvailablePhysicalMemory(nullptr));
}

TEST_F(WorkerPlatformTest, FoldersAndTexts) {
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // A null name gives the default file name. GetTempPathW ends its result with a backslash, so
    // the name is appended directly.
    EXPECT_EQ(platform_.TempFilePath(nullptr), std::wstring(temp) + L"ZELtemp.tmp");
    EXPECT_EQ(platform_.TempFilePath(L"ZELtemp.srt"), std::wstring(temp) + L"ZELtemp.srt");
    const std::wstring exe = platform_.ExeFolder();
    EXPECT_FALSE(exe.empty());
    // No backslash at the end, unlike the temporary path, so a caller adds one before a file name.
    EXPECT_NE(exe.back(), L'\\');

    EXPECT_EQ(platform_.WideToUtf8(L""), "");
    EXPECT_EQ(platform_.WideToUtf8(std::wstring(L"z\u0142o\0ty", 6)), "z\xc5\x82o");
    EXPECT_EQ(platform_.Utf8ToWide("z\xc5\x82o"), L"z\u0142o");
    EXPECT_EQ(platform_.Utf8ToWide(""), L"");
    EXPECT_EQ(platform_.AnsiToWide({}), L"");
    // Plain ASCII, so the result does not depend on the machine's ANSI code page.
    EXPECT_EQ(platform_.AnsiToWide({'a', 'b'}), L"ab");
    EXPECT_EQ(platform_.WideToAnsi(L"ab"), "ab");
}

TEST_F(WorkerPlatformTest, QueuedUpdatesAreStampedAndWakeTheMainWindow) {
    const HWND window = test_support::CreateTestWindow(L"VoiceoverWorkerTest", 100, 100);
    ASSERT_NE(window, nullptr);
    DadoriZIWorkerPlatform platform(&job_, window, nullptr);
    player_core::DadoriZIRequest request;
    request.movie_path = L"C:\\film.mkv";
    request.generation = job_.Generation();
    // Queues from a second thread, as a worker does. The join comes before the counting, so
    // whatever the thread posted is already in this window's queue.
    std::thread([&]() {
        platform.QueueUpdate(request, player_core::DadoriZIUpdate{});
        platform.QueueProgress(request, 7);
    }).join();
    int posted = 0;
    MSG message{};
    // The same message as both ends of the filter leaves other window messages alone, and
    // PM_REMOVE lets the loop run dry.
    while (PeekMessageW(&message, window, WM_PLAYER_VOICEOVER_UPDATE, WM_PLAYER_VOICEOVER_UPDATE, PM_REMOVE)) {
        // The message is a bare wake-up without data; the receiver fetches the updates from the
        // job.
        EXPECT_EQ(message.wParam, 0u);
        EXPECT_EQ(message.lParam, 0);
        ++posted;
    }
    EXPECT_EQ(posted, 3);
    const auto updates = job_.TakeUpdates();
    // The two calls are expected to yield three updates with one message each, the last holding
    // the percentage as text.
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].movie_path, L"C:\\film.mkv");
    EXPECT_EQ(updates[2].text, L"7%");
    EXPECT_FALSE(platform.IsCancelled(request.generation));
    // The request keeps its old generation number, and cancelling the job is what turns that
    // number stale.
    job_.Cancel();
    EXPECT_TRUE(platform.IsCancelled(request.generation));
    DestroyWindow(window);
}

// Records what the replaced box was asked. The texts are copied, so they can be checked after the
// call has returned.
struct BoxCall {
    HWND owner = nullptr;
    std::wstring text;
    std::wstring title;
    UINT type = 0;
};
BoxCall g_box;
int g_box_answer = IDNO;

TEST_F(WorkerPlatformTest, AskYesNoAsksTheOwnerWithNoAsTheDefault) {
    const HWND main = test_support::CreateTestWindow(L"VoiceoverWorkerTest", 100, 100);
    const HWND owner = test_support::CreateTestWindow(L"VoiceoverWorkerTest", 100, 100);
    // A lambda without captures cannot reach the test's locals, hence the globals for the record
    // and the answer.
    const vorizu_ai::DialogSeams seams = {
        [](HWND window, const wchar_t* text, const wchar_t* title, UINT type) {
            g_box = {window, text, title, type};
            return g_box_answer;
        },
        nullptr};
    vorizu_ai::SetDialogSeamsForTesting(&seams);
    DadoriZIWorkerPlatform with_owner(&job_, main, owner);
    g_box_answer = IDYES;
    EXPECT_TRUE(with_owner.AskYesNo(L"Nadpisać?"));
    EXPECT_EQ(g_box.owner, owner);
    EXPECT_EQ(g_box.text, L"Nadpisać?");
    EXPECT_EQ(g_box.title, L"DEVUrorov");
    // MB_DEFBUTTON2 makes No the default, so a stray Enter does not confirm.
    EXPECT_EQ(g_box.type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    DadoriZIWorkerPlatform without_owner(&job_, main, nullptr);
    g_box_answer = IDNO;
    EXPECT_FALSE(without_owner.AskYesNo(L"?"));
    EXPECT_EQ(g_box.owner, main);
    // Brings the real dialogs back; the next test waits for a real box and would not find one with
    // the seam still in place.
    vorizu_ai::SetDialogSeamsForTesting(nullptr);
    DestroyWindow(owner);
    DestroyWindow(main);
}

TEST_F(WorkerPlatformTest, TheRealQuestionBoxDefaultsToNo) {
    // The box blocks its caller until it is answered, so it runs on another thread while this one
    // looks for it.
    auto answer = std::async(std::launch::async, [this]() { return platform_.AskYesNo(L"Question for the test"); });
    // This process's box only: other test programs may show boxes of the
    // same title at the same time.
    const auto own_box = []() -> HWND {
        struct Search {
            HWND found = nullptr;
        } search;
        // The result travels through the LPARAM because the callback cannot capture. TRUE moves on
        // to the next window and FALSE ends the search at the first match.
        EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t class_name[16] = {};
                wchar_t title[16] = {};
                GetClassNameW(window, class_name, 16);
                GetWindowTextW(window, title, 16);
                // #32770 is the window class of Windows dialogs. Both expected strings fit the
                // 16-character buffers with their final null; a longer title is cut to 15
                // characters and cannot match the 9 expected.
                if (process != GetCurrentProcessId() || std::wstring(class_name) != L"#32770" ||
                    std::wstring(title) != L"DEVUrorov" || !IsWindowVisible(window)) {
                    return TRUE;
                }
                reinterpret_cast<Search*>(parameter)->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    };
    HWND box = nullptr;
    // Up to 600 tries 50 ms apart, about 30 seconds.
    for (int i = 0; i < 600 && box == nullptr; ++i) {
        box = own_box();  // shown after its set-up
        if (box == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(box, nullptr);
    // No is the default push button (Wine answers DM_GETDEFID with IDOK
    // for every box, so the button itself is asked), and Enter answers it.
    const HWND no = GetDlgItem(box, IDNO);
    ASSERT_NE(no, nullptr);
    EXPECT_NE(SendMessageW(no, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
    EXPECT_EQ(SendMessageW(GetDlgItem(box, IDYES), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, 0);
    // The focus arrives once the box's thread has run its set-up.
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info));
        if (info.hwndFocus != nullptr) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(info.hwndFocus, no);
    // Posted and not sent, so the key passes through the box's own message loop, where dialog
    // handling turns Enter into a press of the default button.
    PostMessageW(info.hwndFocus != nullptr ? info.hwndFocus : box, WM_KEYDOWN, VK_RETURN, 0);
    // The wait has a limit because get() alone would block for as long as the box stayed open.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(answer.get());
}

}  // namespace
}  // namespace player::platform::windows
