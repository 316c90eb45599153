/*
 * Exercises the Windows host and the glue against a real test window, with fake dialogs in place
 * of the system ones. The fakes write what they were given into one global record, which SetUp
 * clears before each fixture test, and the tests then compare it with the expected owners, flags
 * and texts. Timers and posted messages are checked through the window itself, by killing the
 * timer or draining the queue.
 */
#include "player/voiceover/windows_presenter_host.h"

#include "player/app/window_messages.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/dialog_seams.h"
#include "player/voiceover/window_glue.h"
#include "test_support/test_window.h"

#include "player/voiceover/file_macros.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vorizu_ai {
namespace {

struct Recorded {
    std::vector<HWND> box_owners;
    std::vector<UINT> box_types;
    // A shallow copy: its string pointers refer to buffers that are gone once the host call
    // returns. The filter and title are therefore copied into their own strings, and only plain
    // values and null pointers are read from this record afterwards.
    OPENFILENAMEW dialog{};
    std::wstring filter;
    std::wstring dialog_title;
    bool dialog_answer = false;
};
Recorded g_recorded;

// Captureless lambdas convert to the plain function pointers the table holds, which is why they
// write to a global instead of the fixture.
const DialogSeams kSeams = {
    [](HWND owner, const wchar_t*, const wchar_t* title, UINT type) {
        EXPECT_STREQ(title, L"DEVUrorov");
        g_recorded.box_owners.push_back(owner);
        g_recorded.box_types.push_back(type);
        return IDOK;
    },
    [](OPENFILENAMEW* record) -> BOOL {
        g_recorded.dialog = *record;
        g_recorded.dialog_title = record->lpstrTitle;
        const wchar_t* entry = record->lpstrFilter;
        g_recorded.filter.clear();
        // Walks the null-separated list until an empty entry, putting '|' after each one:
        // "WAV\0*.wav\0\0" becomes "WAV|*.wav|". Without the closing double null this loop would
        // run past the buffer.
        while (*entry != L'\0') {
            g_recorded.filter += entry;
            g_recorded.filter += L'|';
            entry += wcslen(entry) + 1;
        }
        // Returning before the copy leaves the file buffer empty, as after a cancelled dialog.
        if (!g_recorded.dialog_answer) return FALSE;
        wcscpy(record->lpstrFile, L"C:\\voice\\me.wav");
        return TRUE;
    }};

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        g_recorded = {};
        // Installed before any test body runs, so a message box cannot stop the run by waiting for
        // a click.
        SetDialogSeamsForTesting(&kSeams);
        main_ = test_support::CreateTestWindow(L"VoiceoverHostTest", 100, 100);
        ASSERT_NE(main_, nullptr);
        context_.main_hwnd = main_;
    }
    void TearDown() override {
        SetDialogSeamsForTesting(nullptr);
        if (settings_ != nullptr) DestroyWindow(settings_);
        DestroyWindow(main_);
    }
    // Removes and counts the update messages waiting for the main window. Removal means a second
    // call counts only messages posted since the first.
    int CountVoiceoverMessages() {
        int count = 0;
        MSG message{};
        while (PeekMessageW(&message, main_, WM_PLAYER_VOICEOVER_UPDATE, WM_PLAYER_VOICEOVER_UPDATE, PM_REMOVE)) {
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
            ++count;
        }
        return count;
    }

    HWND main_ = nullptr;
    HWND settings_ = nullptr;
    render_context context_;
    WindowsDadoriZIPresenterHost host_;
};

// The first box comes before the settings window exists and the second after it, without a Bind in
// between: ShowMessage reads the handle from the state each time.
TEST_F(HostTest, BoxesBelongToTheMainWindowUntilTheSettingsWindowExists) {
    host_.Bind(&context_);
    host_.ShowMessage(L"a", player_core::kMessageWarning);
    settings_ = test_support::CreateTestWindow(L"VoiceoverHostTest", 100, 100);  // hidden
    context_.settings_hwnd = settings_;
    host_.ShowMessage(L"b", player_core::kMessageInformation);
    ASSERT_EQ(g_recorded.box_owners.size(), 2u);
    EXPECT_EQ(g_recorded.box_owners[0], main_);
    EXPECT_EQ(g_recorded.box_owners[1], settings_);
    EXPECT_EQ(g_recorded.box_types[0], static_cast<UINT>(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(g_recorded.box_types[1], static_cast<UINT>(MB_OK | MB_ICONINFORMATION));

    // A job's platform takes the owner at its start.
    player_core::DadoriZIJob job;
    // Needed because CreateWorkerPlatform uses the copied handles. The first Bind copied a null
    // settings handle, and without this second one the question would belong to the main window.
    host_.Bind(&context_);
    auto platform = host_.CreateWorkerPlatform(job);
    ASSERT_NE(platform, nullptr);
    platform->AskYesNo(L"?");
    EXPECT_EQ(g_recorded.box_owners.back(), settings_);
}

TEST_F(HostTest, NotificationsNeedAPlayerStateAndPostToTheMainWindow) {
    // Runs on another thread, as a job would. The join ensures that any post has happened before
    // the messages are counted.
    std::thread([this]() { host_.NotifyUpdatesPending(); }).join();
    EXPECT_EQ(CountVoiceoverMessages(), 0);
    host_.Bind(&context_);
    std::thread([this]() { host_.NotifyUpdatesPending(); }).join();
    EXPECT_EQ(CountVoiceoverMessages(), 1);
    render_context other;
    host_.Bind(&other);  // bound once
    EXPECT_EQ(host_.State(), &context_);
}

// Both timers sit on the same window, so stopping one must go by its id. KillTimer returns true
// only for a timer that exists, which lets it serve here as the check.
TEST_F(HostTest, NarratorTimerLeavesTheRemotePushRunning) {
    host_.Bind(&context_);
    ASSERT_NE(SetTimer(main_, TIMER_REMOTE_STATE, 500, nullptr), 0u);
    host_.StartTimer(200);
    host_.StopTimer();
    EXPECT_FALSE(KillTimer(main_, TIMER_NARRATOR));
    EXPECT_TRUE(KillTimer(main_, TIMER_REMOTE_STATE));
    host_.StartTimer(200);
    EXPECT_TRUE(KillTimer(main_, TIMER_NARRATOR));
}

// Runs the dialog twice, first refused and then accepted, so the callback receives an empty path
// and then the file chosen by the fake.
TEST_F(HostTest, VoiceSampleDialogReportsTheChoiceOrAnEmptyPath) {
    host_.Bind(&context_);
    std::vector<std::wstring> chosen;
    const auto on_chosen = [&](const std::wstring& path) { chosen.push_back(path); };
    host_.ChooseVoiceSampleFile(L"Próbka", L"Pliki audio", L"Wszystkie pliki", on_chosen);
    g_recorded.dialog_answer = true;
    host_.ChooseVoiceSampleFile(L"Próbka", L"Pliki audio", L"Wszystkie pliki", on_chosen);
    EXPECT_EQ(chosen, (std::vector<std::wstring>{L"", L"C:\\voice\\me.wav"}));
    EXPECT_EQ(g_recorded.dialog.hwndOwner, main_);
    EXPECT_EQ(g_recorded.dialog.nMaxFile, 260u);
    EXPECT_EQ(g_recorded.dialog.Flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
    EXPECT_EQ(g_recorded.dialog.lpstrDefExt, nullptr);
    EXPECT_EQ(g_recorded.dialog_title, L"Próbka");
    EXPECT_EQ(g_recorded.filter,
              L"WAV|*.wav|Pliki audio|*.wav;*.mp3;*.m4a;*.aac;*.flac|Wszystkie pliki|*.*|");
}

// Set by the callback only when path and position both arrive unchanged.
bool g_callback_called = false;
bool OpenCallback(render_context*, const std::wstring& path, int64_t position_ms) {
    g_callback_called = path == L"C:\\rebuilt.mkv" && position_ms == 42;
    return true;
}

// The first call comes before the callback is installed and must return false; the second must
// pass its arguments through.
TEST_F(HostTest, NarratedMovieOpensOnlyThroughTheInstalledCallback) {
    host_.Bind(&context_);
    EXPECT_FALSE(host_.OpenNarratedMovie(&context_, L"C:\\rebuilt.mkv", 42));
    host_.SetOpenNarratedMovieCallback(&OpenCallback);
    EXPECT_TRUE(host_.OpenNarratedMovie(&context_, L"C:\\rebuilt.mkv", 42));
    EXPECT_TRUE(g_callback_called);
}

TEST_F(HostTest, FilesAndClockAndFixedValues) {
    EXPECT_FALSE(host_.FileExists(L""));
    EXPECT_FALSE(host_.DeleteFile(L""));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The temp path names an existing folder, so this shows that FileExists rejects directories.
    EXPECT_FALSE(host_.FileExists(temp));
    const std::wstring file = std::wstring(temp) + L"voiceover_host_test.bin";
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Three bytes, the size expected below. The handle must be closed before the size is read,
    // since it was opened without sharing.
    WriteFile(handle, "abc", 3, &written, nullptr);
    CloseHandle(handle);
    uint64_t size = 0;
    EXPECT_TRUE(host_.FileExists(file));
    EXPECT_TRUE(host_.GetFileSize(file, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_FALSE(host_.GetFileSize(file, nullptr));
    EXPECT_TRUE(host_.DeleteFile(file));
    // The file is gone by now, so the open fails and the function reports false.
    EXPECT_FALSE(host_.GetFileSize(file, &size));
    EXPECT_EQ(host_.NarratorResyncHoldMs(), 1000);
    EXPECT_FALSE(host_.NarratorFileCachingMs().has_value());
    std::wstring folder = L"C:\\out";
    EXPECT_TRUE(host_.ConfirmOutputFolder(folder));
    EXPECT_EQ(folder, L"C:\\out");
    const int64_t first = host_.NowMs();
    // Greater or equal, because both readings can fall in the same millisecond.
    EXPECT_GE(host_.NowMs(), first);
    EXPECT_EQ(host_.UserLanguageCode().size(), 2u);
}

TEST(LanguageCodeTest, TakesTheFirstTwoCharactersLowerCased) {
    // Already lower case, so this checks the cut at two characters; the next line checks the
    // conversion as well.
    EXPECT_EQ(LanguageCodeFromLocaleName(L"de-DE"), "de");
    EXPECT_EQ(LanguageCodeFromLocaleName(L"PL-pl"), "pl");
    EXPECT_EQ(LanguageCodeFromLocaleName(L"x"), "en");
    EXPECT_EQ(LanguageCodeFromLocaleName(L""), "en");
    EXPECT_EQ(LanguageCodeFromLocaleName(nullptr), "en");
}

// The window glue on a real main window: with nothing owned the narrator
// item asks for the settings tab, and a queued batch is applied to the
// settings form.
TEST_F(HostTest, GlueBindsTheOnePresenterToThePlayerState) {
    // Asked before any glue call in this test has attached a state, which the query permits
    // because it reads the presenter directly.
    EXPECT_FALSE(IsNarratorActive());
    EXPECT_FALSE(UpdateForMovie(&context_, true));  // nothing open
    EXPECT_TRUE(ToggleNarrator(&context_));
    EXPECT_TRUE(DownloadOwnedNarration(&context_));
    ApplyQueuedUpdates(&context_);
    Shutdown(&context_);
    // False means that no narrator timer is left on the window after Shutdown.
    EXPECT_FALSE(KillTimer(main_, TIMER_NARRATOR));
}

}  // namespace
}  // namespace vorizu_ai
