// The window adapters of the subtitle services over the real clients and
// the loopback fakes, and the subtitle files over the fake libVLC.
#include "player/subtitles/subtitle_files.h"
#include "player/subtitles/subtitle_workers.h"

#include "player/app/window_messages.h"
#include "player/playback/vlc_lib_media.h"
#include "player/platform/maker_links_service.h"
#include "player/state/render_context.h"
#include "player/subtitles/napiprojekt_service.h"
#include "player/subtitles/napisy24_service.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/subtitle_queues.h"
#include "test_support/fake_subtitle_services.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/subtitle_jobs.h"
#include "test_support/temp_dir.h"
#include "test_support/test_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace services = player::core::subtitle_services;

// Takes the application messages off the window's queue, so a second call sees only what was
// posted since. It must run on the thread that created the window, because PeekMessageW reads the
// calling thread's queue.
std::vector<UINT> DrainMessages(HWND window) {
    std::vector<UINT> messages;
    MSG message;
    while (PeekMessageW(&message, window, WM_APP, WM_APP + 200, PM_REMOVE)) messages.push_back(message.message);
    return messages;
}

// Points the real clients at local fake servers and gives the context a movie file and a real
// window, so a test can start jobs through the adapters and then look at both the window's
// messages and the queues' updates.
class SubtitleAdapters : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        services::ResetNapisy24LinksForTesting();
        movie_ = dir_.Write(L"Movie.mkv", std::string(200'000, 'm'));
        context_.current_path = movie_;
        window_ = test_support::CreateTestWindow(L"SubtitleAdaptersTest", 10, 10);
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_NE(window_, nullptr);
        context_.main_hwnd = window_;
    }
    void TearDown() override {
        // The hook is static and would outlast the test that set it. Clearing it here works even
        // when that test stops early.
        services::WorkerQueueBase::SetThreadStartHookForTesting({});
        DestroyWindow(window_);
        fake_vlc::PlayerTest::TearDown();
    }

    // Each fake is declared before the ScopedBaseUrl that takes its address: it is then
    // constructed first and destroyed last.
    test_support::FakeOpenSubtitles opensubtitles_;
    test_support::ScopedBaseUrl opensubtitles_address_{services::OpenSubtitlesXmlRpcAddress(), opensubtitles_.BaseUrl()};
    test_support::FakeNapiProjekt napiprojekt_;
    test_support::ScopedBaseUrl napiprojekt_address_{services::NapiProjektAddress(), napiprojekt_.BaseUrl()};
    test_support::FakeNapisy24 napisy24_{services::kNapisy24FieldKey};
    // The maker links address also leads to the Napisy24 fake, so one server answers for both.
    test_support::ScopedBaseUrl links_address_{player::platform::MakerLinksAddress(), napisy24_.BaseUrl()};
    test_support::TempDir dir_;
    std::wstring movie_;
    render_context context_;
    HWND window_ = nullptr;
};

// Refused starts come first, then one job on each of the three queues, and last the upload, which
// has to stay silent.
TEST_F(SubtitleAdapters, EachJobWakesItsWindowAndOnlyLocalFilesStart) {
    opensubtitles::Result result;
    // The link is filled in so that the refused download below is due to the web path. The missing
    // link gets its own check once the path is local.
    result.zip_link = L"http://127.0.0.1:1/none.zip";
    context_.subtitle_file = dir_.Write(L"Movie.srt", "1\n");

    context_.current_path = L"http://example.invalid/Movie.mkv";
    EXPECT_FALSE(opensubtitles::StartSearch(&context_, true, false));
    EXPECT_FALSE(opensubtitles::StartDownload(&context_, result));
    EXPECT_FALSE(napisy24::StartDownload(&context_, true));
    EXPECT_FALSE(napisy24::StartUpload(&context_));
    EXPECT_FALSE(napiprojekt::StartAutomaticCheck(&context_));
    EXPECT_FALSE(opensubtitles::StartSearch(nullptr, true, false));
    context_.current_path = movie_;
    EXPECT_FALSE(opensubtitles::StartDownload(&context_, opensubtitles::Result{}));  // no link

    ASSERT_TRUE(opensubtitles::StartSearch(&context_, false, false));
    ASSERT_TRUE(napisy24::StartDownload(&context_, false));
    ASSERT_TRUE(napiprojekt::StartAutomaticCheck(&context_));
    // Each queue must be idle before the messages are read, or a job still running could post
    // after the check.
    ASSERT_TRUE(test_support::WaitForIdle(services::OpenSubtitlesQueue()));
    ASSERT_TRUE(test_support::WaitForIdle(services::Napisy24Queue()));
    ASSERT_TRUE(test_support::WaitForIdle(services::NapiProjektQueue()));
    std::vector<UINT> messages = DrainMessages(window_);
    // The three queues finish in no fixed order and a job may post more than once. Sorting and
    // removing repeats leaves the set of messages, and the expected list must therefore be in
    // ascending order of value.
    std::sort(messages.begin(), messages.end());
    messages.erase(std::unique(messages.begin(), messages.end()), messages.end());
    EXPECT_EQ(messages, (std::vector<UINT>{WM_PLAYER_NAPISY24_UPDATE, WM_PLAYER_NAPIPROJEKT_UPDATE,
                                           WM_PLAYER_OPENSUBTITLES_UPDATE}));
    // The message is only the wake-up; the data waits in the queue. Draining also empties the
    // Napisy24 queue, which the upload check below depends on.
    EXPECT_FALSE(test_support::DrainUpdates(services::OpenSubtitlesQueue()).empty());
    EXPECT_FALSE(test_support::DrainUpdates(services::Napisy24Queue()).empty());
    EXPECT_FALSE(test_support::DrainUpdates(services::NapiProjektQueue()).empty());

    // The upload reports nothing.
    ASSERT_TRUE(napisy24::StartUpload(&context_));
    // Without this wait the empty queue would prove nothing, as the upload might not have
    // finished.
    ASSERT_TRUE(test_support::WaitForIdle(services::Napisy24Queue()));
    EXPECT_TRUE(test_support::DrainUpdates(services::Napisy24Queue()).empty());
    EXPECT_TRUE(DrainMessages(window_).empty());
}

TEST_F(SubtitleAdapters, WithoutAWindowTheJobRunsAndPostsNothing) {
    // Only the context loses its window. The real one still exists, so the last check can show
    // that nothing reached it, and TearDown destroys it through window_.
    context_.main_hwnd = nullptr;
    ASSERT_TRUE(napiprojekt::StartAutomaticCheck(&context_));
    ASSERT_TRUE(test_support::WaitForIdle(services::NapiProjektQueue()));
    EXPECT_EQ(test_support::DrainUpdates(services::NapiProjektQueue()).size(), 1u);
    EXPECT_TRUE(DrainMessages(window_).empty());
}

TEST_F(SubtitleAdapters, AThreadThatCannotStartIsARefusedStart) {
    // Throws what the std::thread constructor throws when the system has no thread to give. The
    // starts have to turn this into false, as an escaping exception would fail the test.
    services::WorkerQueueBase::SetThreadStartHookForTesting(
        [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    EXPECT_FALSE(opensubtitles::StartSearch(&context_, true, false));
    EXPECT_FALSE(napiprojekt::StartAutomaticCheck(&context_));
    // A failed start must not leave the queue marked as busy.
    EXPECT_FALSE(services::OpenSubtitlesQueue().IsBusy());
}

TEST_F(SubtitleAdapters, OpenSubtitlesInput) {
    const auto platform = services::GetSubtitlePlatform();
    // The setting is upper case and the input must be lower case, the form in which result
    // languages are stored and compared.
    context_.settings.CSubLang = L"PL";
    services::OpenSubtitlesInput input = MakeOpenSubtitlesInput(&context_, *platform);
    EXPECT_EQ(input.media_path, movie_);
    EXPECT_EQ(input.language, "pl");
    EXPECT_EQ(input.user_name, "");
    EXPECT_EQ(input.password, "");
    context_.settings.ESubOSUser = L"Łukasz";
    context_.settings.ESubOSPass = L"hasło";
    // With no language set, the input falls back to the system's code, also in lower case.
    context_.settings.CSubLang.clear();
    input = MakeOpenSubtitlesInput(&context_, *platform);
    // Credentials are passed on as UTF-8: U+0141 becomes the bytes C5 81, and U+0142 in the
    // password becomes C5 82.
    EXPECT_EQ(input.user_name, "\xC5\x81ukasz");
    EXPECT_EQ(input.password, "has\xC5\x82o");
    std::string system = platform->SystemLanguageCode();
    for (char& c : system) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(input.language, system);
    // The check above takes its expected value from the same platform object as the code under
    // test. When this variable is set, it supplies an independent one.
    if (const char* locale = std::getenv("DEVUROROV_TEST_LOCALE")) {
        EXPECT_EQ(input.language, locale);
    }
    EXPECT_TRUE(MakeOpenSubtitlesInput(nullptr, *platform).media_path.empty());
}

// Follows the fallbacks for each value: the size from the selected track or else the context, the
// length from the player or else the context.
TEST_F(SubtitleAdapters, Napisy24InputTakesTheSelectedTracksValues) {
    context_.playback_length_ms = 5'400'000;
    context_.video_width = 640;
    context_.video_height = 360;
    context_.settings.SelLang = L"Polski";
    context_.settings.ESubOSApiKey = L"0123456789abcdef0123456789ABCDEF";
    context_.video_tracks.resize(2);
    context_.video_tracks[0].frame_rate = 23.976;
    context_.video_tracks[0].width = 1280;
    context_.video_tracks[0].height = 720;
    // The selected track gets a size but no frame rate, while the first has both. The expected
    // size is then 1920 by 1080 from the selected track, but the rate is the 23.976 of the first.
    context_.video_tracks[1].selected = true;
    context_.video_tracks[1].width = 1920;
    context_.video_tracks[1].height = 1080;
    services::Napisy24Input input = MakeNapisy24Input(&context_);
    EXPECT_EQ(input.length_ms, 5'400'000);  // no player
    EXPECT_EQ(input.ui_language, L"Polski");
    EXPECT_EQ(input.rest_api_key, "0123456789abcdef0123456789ABCDEF");
    EXPECT_DOUBLE_EQ(input.frame_rate, 23.976);
    EXPECT_EQ(input.video_width, 1920);
    EXPECT_EQ(input.video_height, 1080);

    // Without tracks, the size falls back to the context's 640 by 360 and the frame rate to 0.
    context_.video_tracks.clear();
    input = MakeNapisy24Input(&context_);
    EXPECT_EQ(input.video_width, 640);
    EXPECT_DOUBLE_EQ(input.frame_rate, 0);
    context_.media_player = player_;
    // The player's length is in microseconds: 90,000,000 becomes 90,000 ms and takes precedence
    // over the 5,400,000 ms stored in the context.
    fake_vlc::script().length_us = 90'000'000;
    EXPECT_EQ(MakeNapisy24Input(&context_).length_ms, 90'000);
    context_.media_player = nullptr;
}

// Gives the context the fake player and a movie with a subtitle beside it. The context only
// borrows the player, so TearDown clears the pointer before the base class cleans up.
class SubtitleFiles : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        context_.media_player = player_;
        context_.current_path = dir_.Write(L"Movie.mkv", "m");
        subtitle_ = dir_.Write(L"Movie.srt", "1\n");
    }
    void TearDown() override {
        SetOpenFileDialogForTesting(nullptr);
        context_.media_player = nullptr;
        fake_vlc::PlayerTest::TearDown();
    }
    // Counts the calls recorded since the record was last cleared, so a test that needs a fresh
    // count clears it first.
    size_t SlaveCalls() { return fake_vlc::CallsStartingWith("libvlc_media_player_add_slave").size(); }

    test_support::TempDir dir_;
    render_context context_;
    std::wstring subtitle_;
};

TEST_F(SubtitleFiles, LoadAddsTheFileOnceAndRefusesOthers) {
    // Starts at a nonzero value so that the reset to 0 by the load can be seen.
    context_.window_fit_tick = 5;
    ASSERT_TRUE(LoadSubtitleFile(&context_, subtitle_));
    EXPECT_EQ(SlaveCalls(), 1u);
    EXPECT_EQ(context_.subtitle_file, subtitle_);
    EXPECT_EQ(context_.subtitle_file_pending, 1);
    EXPECT_EQ(context_.window_fit_tick, 0u);
    EXPECT_EQ(context_.osd_text, L"Movie.srt");
    // Loading the same file again succeeds but adds no second entry to the list.
    ASSERT_TRUE(LoadSubtitleFile(&context_, subtitle_));
    ASSERT_EQ(context_.local_subtitles.size(), 1u);
    EXPECT_EQ(context_.local_subtitles[0].label, L"Movie.srt");

    // The name's extension decides here: the same content under an .ass name below gets as far as
    // the player.
    EXPECT_FALSE(LoadSubtitleFile(&context_, dir_.Write(L"notes.doc", "x")));
    fake_vlc::script().add_slave_result = -1;
    // Set back to 0 so that a failed load which still marked the file as pending would show. The
    // list must also keep its single entry.
    context_.subtitle_file_pending = 0;
    EXPECT_FALSE(LoadSubtitleFile(&context_, dir_.Write(L"Other.ass", "x")));
    EXPECT_EQ(context_.subtitle_file_pending, 0);
    EXPECT_EQ(context_.local_subtitles.size(), 1u);
}

TEST_F(SubtitleFiles, SelectReusesTheFilesTrackOrAddsIt) {
    const player_core::LocalSubtitleCandidate entry{subtitle_, L"Movie.srt"};
    fake_vlc::Track track;
    track.type = libvlc_track_text;
    // The id has the form by which a file's track is recognised: the MD5 of its URI, then "/0".
    // With such a track present, selecting the file must switch to it and not add the file again.
    track.id = vlc_lib::Md5Hex(vlc_lib::PathToFileUri(subtitle_)) + "/0";
    fake_vlc::script().tracks.push_back(track);
    // Starts as switched off, since selecting a file has to turn subtitles on again.
    context_.subtitles_off = 1;
    ASSERT_TRUE(SelectSubtitleFile(&context_, entry));
    EXPECT_EQ(SlaveCalls(), 0u);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_select_track").size(), 1u);
    EXPECT_EQ(context_.subtitle_track_name, track.id);
    EXPECT_EQ(context_.subtitles_off, 0);

    // Both the tracks and the recorded calls are cleared, so the single add counted below belongs
    // to the second file.
    fake_vlc::script().tracks.clear();
    fake_vlc::ClearCalls();
    const player_core::LocalSubtitleCandidate other{dir_.Write(L"Other.srt", "1\n"), L"Other.srt"};
    ASSERT_TRUE(SelectSubtitleFile(&context_, other));
    EXPECT_EQ(SlaveCalls(), 1u);
    EXPECT_EQ(context_.subtitle_file, other.path);
    // The new file has no known track yet, so the id of the previous one must not remain.
    EXPECT_TRUE(context_.subtitle_track_name.empty());

    // Being added already: no player call.
    fake_vlc::ClearCalls();
    // The label differs on purpose: the file is recognised by its path alone.
    ASSERT_TRUE(SelectSubtitleFile(&context_, {other.path, L"x"}));
    EXPECT_TRUE(fake_vlc::Calls().empty());
    context_.media_player = nullptr;
    EXPECT_FALSE(SelectSubtitleFile(&context_, other));
}

// What the dialog was asked, and the answer it should give. It is kept in a global because the
// replacement dialog is a free function that receives nothing but the Windows structure.
struct DialogRecord {
    HWND owner = nullptr;
    std::wstring title;
    std::wstring filter;
    DWORD flags = 0;
    DWORD filter_index = 0;
    DWORD capacity = 0;
    std::wstring answer;
};
DialogRecord g_dialog;

BOOL RecordingDialog(OPENFILENAMEW* dialog) {
    g_dialog.owner = dialog->hwndOwner;
    g_dialog.title = dialog->lpstrTitle;
    // The filter is a row of zero-terminated strings closed by one more zero, so a plain string
    // copy would stop after the first. The loop halts at the first of the two closing zeros, and
    // end + 2 takes in both.
    const wchar_t* end = dialog->lpstrFilter;
    while (*end != L'\0' || end[1] != L'\0') ++end;
    g_dialog.filter.assign(dialog->lpstrFilter, end + 2);
    g_dialog.flags = dialog->Flags;
    g_dialog.filter_index = dialog->nFilterIndex;
    g_dialog.capacity = dialog->nMaxFile;
    // An empty answer plays the user cancelling the dialog.
    if (g_dialog.answer.empty()) return FALSE;
    wcsncpy(dialog->lpstrFile, g_dialog.answer.c_str(), dialog->nMaxFile);
    return TRUE;
}

TEST_F(SubtitleFiles, TheDialogLoadsTheChosenFile) {
    SetOpenFileDialogForTesting(&RecordingDialog);
    // Not a real window: the value is only compared with the owner that the dialog receives.
    context_.main_hwnd = reinterpret_cast<HWND>(0x1234);
    g_dialog = {};
    ShowOpenSubtitleDialog(&context_);  // cancelled
    EXPECT_EQ(SlaveCalls(), 0u);
    EXPECT_EQ(g_dialog.owner, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(g_dialog.title, L"DEVUrorov - Wybierz napisy");
    // The written zero ends the last pattern and the literal's own zero closes the list. std::size
    // counts both, matching the recorded copy.
    static const wchar_t kFilter[] = L"Pliki z napisami\0*.txt;*.sub;*.srt;*.ssa;*.smi;*.ass\0Wszystkie pliki\0*.*\0";
    EXPECT_EQ(g_dialog.filter, std::wstring(kFilter, std::size(kFilter)));
    EXPECT_EQ(g_dialog.flags, static_cast<DWORD>(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY));
    // Windows counts filters from 1, so this preselects the subtitle formats.
    EXPECT_EQ(g_dialog.filter_index, 1u);
    EXPECT_EQ(g_dialog.capacity, 260u);

    // The same call with an answer now has to load the file, which the cancelled one did not.
    g_dialog.answer = subtitle_;
    ShowOpenSubtitleDialog(&context_);
    EXPECT_EQ(SlaveCalls(), 1u);
    EXPECT_EQ(context_.subtitle_file, subtitle_);
    context_.main_hwnd = nullptr;
}

}  // namespace
