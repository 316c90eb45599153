// The status tick, the media events and the worker results, through the
// real main window procedure with the fake libVLC firing the events.
#include "player/app/media_events.h"

#include "player/app/engine_callbacks.h"
#include "player/app/main_window.h"
#include "player/app/osd_window.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_messages.h"
#include "player/media/media_sources.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/render_context.h"
#include "player/platform/srw_lock_guard.h"
#include "test_support/fake_audio_cd_drives.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/shell_test_form.h"

#include <windows.h>

#include "player/media/radio_endpoints.h"
#include "test_support/http_server.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Lies outside the unnamed namespace so that GoogleTest finds it by argument-dependent lookup. A
// failed size comparison then prints 704x396 instead of the raw bytes of the struct.
void PrintTo(const ClientSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }

using player::platform::ExclusiveSrwLock;

namespace {

using test_support::OsdText;
using test_support::TakeMessages;

constexpr wchar_t kWindowClass[] = L"MediaEventsTestMainWindow";
// WS_THICKFRAME can make the outer window larger than its client area, so SetClient measures both
// rectangles instead of passing a client size straight to SetWindowPos.
constexpr DWORD kMainStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// Turns the untyped callback data back into the context. SetUp registers context_.get() as that
// data, so the cast holds only while that registration passes the same type.
void EventThunk(void* data, const vlc_lib::PlayerEvent* event) {
    OnVlcEvent(static_cast<render_context*>(data), event);
}

// A selected video track of the given size. The fit and aspect tests depend on width and height;
// the id matches the one the track list events are fired with.
fake_vlc::Track VideoTrack(unsigned width, unsigned height) {
    fake_vlc::Track track;
    track.type = libvlc_track_video;
    track.id = "video/0";
    track.width = width;
    track.height = height;
    track.selected = true;
    return track;
}

fake_vlc::Track AudioTrack() {
    fake_vlc::Track track;
    track.type = libvlc_track_audio;
    track.id = "audio/1";
    track.selected = true;
    return track;
}

// Drives the real window procedure with a fake player behind it. A fired event becomes a queued
// message and changes nothing in the context until Pump dispatches it, so tests fire, pump and
// then check. Timer ticks and worker results are sent straight to the window and are finished when
// SendMessageW returns.
class MediaEvents : public fake_vlc::PlayerTest {
protected:
    // The base class goes first because it provides instance_ and player_. The context must exist
    // before the window, which receives it as its creation parameter, and the layers and the event
    // callback are in place before the first media opens.
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        context_ = std::make_unique<render_context>();
        context_->vlc_instance = instance_;
        context_->media_player = player_;
        // Saves go to a folder of the test's own, never the machine-wide one.
        player::settings::PlayerSettings& settings = context_->settings;
        // The folder ends in a backslash because the file names below are appended without a
        // separator.
        settings.settings_folder = settings_folder_.path().wstring() + L"\\";
        settings.settings_file = settings.settings_folder + L"SettingsX.ini";
        settings.resume_file = settings.settings_folder + L"Autoresume.ini";
        settings.playlist_file = settings.settings_folder + L"PlayList.pls";
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.style = CS_DBLCLKS;
        window_class.lpfnWndProc = MainWindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kWindowClass;
        // Runs again for each test while nothing here unregisters the class, so from the second
        // test on it fails with the class already present. The result is not checked:
        // CreateWindowExW finds the class either way.
        RegisterClassExW(&window_class);
        window_ = CreateWindowExW(0, kWindowClass, L"", kMainStyle, 0, 0, 800, 500, nullptr, nullptr,
                                  window_class.hInstance, context_.get());
        ASSERT_NE(window_, nullptr);
        KillTimer(window_, TIMER_STATUS_TICK);  // the tests run the ticks themselves
        KillTimer(window_, TIMER_SEEK_PREVIEW);
        context_->main_hwnd.store(window_);
        form_ = test_support::WriteShellTestForm(L"media_events_test.fmx");
        test_support::LoadShellTestLayers(context_.get(), form_);
        // 704 by 396 is 16:9, the same size that the 16:9 row of the fit test expects.
        SetClient(704, 396);
        vlc_lib::SetEventCallback(player_, &EventThunk, context_.get());
        OpenFakeMedia("file:///C:/film.mkv");
        context_->current_path = L"C:\\film.mkv";
        // Forgets the calls made while setting up, so a test that counts calls from its start sees
        // just its own.
        fake_vlc::ClearCalls();
    }
    // Order matters: the callback is removed first so nothing new is queued, the queue is drained
    // while the real procedure is still attached, and only then is the window detached and
    // destroyed.
    void TearDown() override {
        vlc_lib::SetEventCallback(player_, nullptr, nullptr);
        // Queued event messages carry heap copies that their handler frees. Once DefWindowProcW
        // takes over, nobody would free them.
        Pump();
        // Destroyed as a plain window: the real exit step ends the process.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
        DestroyWindow(window_);
        // Player and instance came from the base fixture, whose TearDown runs last, so the context
        // gives up its pointers before it is destroyed.
        context_->media_player = nullptr;
        context_->vlc_instance = nullptr;
        context_.reset();
        DeleteFileW(form_.c_str());
        fake_vlc::PlayerTest::TearDown();
    }

    // Makes a new media the current one for both the wrapper and the fake player. Called in the
    // middle of a test, it turns the events still waiting in the queue into events of an older
    // media. The local reference is released because the player keeps its own, which also keeps
    // the pointer usable for ReportMedia.
    void OpenFakeMedia(const char* location) {
        libvlc_media_t* media = libvlc_media_new_location(location);
        vlc_lib::SetCurrentMedia(player_, media);
        libvlc_media_player_set_media(player_, media);
        libvlc_media_release(media);
        fake_vlc::ReportMedia(player_, media);
    }
    // The function passed in picks one callback from the table and hands it the opaque pointer.
    // The effect on the context shows after Pump, not on return.
    void Fire(const std::function<void(const libvlc_media_player_cbs&, void*)>& fire) {
        fake_vlc::FirePlayer(player_, fire);
    }
    void FireState(libvlc_state_t state) {
        Fire([state](const libvlc_media_player_cbs& cbs, void* o) { cbs.on_state_changed(o, state); });
    }
    // A natural end is reported as the current media stopping with the end-of-stream reason, not
    // as a state change, so it needs its own helper beside FireState.
    void FireEnded() {
        libvlc_media_t* media = fake_vlc::PlayerMedia(player_);
        Fire([media](const libvlc_media_player_cbs& cbs, void* o) {
            cbs.on_media_stopping(o, media, libvlc_stopping_reason_eos);
        });
    }
    // Runs the window's queued messages.
    void Pump() {
        // The loop also runs messages that the handlers post meanwhile. A test that wants to count
        // such a follow-up message must therefore take out one message type by itself instead of
        // calling this.
        MSG msg;
        while (PeekMessageW(&msg, window_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    // Adds the current frame thickness to the wanted client size: if the outer window is 16 pixels
    // wider than its client area, a client width of 704 asks for an outer width of 720. The final
    // check catches a size that the window did not accept.
    void SetClient(int width, int height) {
        RECT outer{};
        RECT client{};
        GetWindowRect(window_, &outer);
        GetClientRect(window_, &client);
        SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left - client.right + width,
                     outer.bottom - outer.top - client.bottom + height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(Client(), (ClientSize{width, height}));
    }
    // A client rectangle starts at 0,0, so its right and bottom edges are the width and the
    // height.
    ClientSize Client() const {
        RECT client{};
        GetClientRect(window_, &client);
        return ClientSize{client.right, client.bottom};
    }
    // A new media whose video output is known, as OpenMedia and the first
    // buffering report leave it.
    void NewMediaWithTracks(std::vector<fake_vlc::Track> tracks) {
        // The reset comes first so that it cannot undo the two flags set after it. Without
        // video_output_seen RefreshTracks does nothing, and without fit_window_pending the window
        // would keep its size.
        ResetMediaState(context_.get());
        context_->fit_window_pending = 1;
        context_->video_output_seen = 1;
        // Replaces the scripted list as a whole, so tracks of an earlier media in the same test do
        // not remain.
        fake_vlc::script().tracks = std::move(tracks);
    }

    test_support::TempDir settings_folder_;
    std::unique_ptr<render_context> context_;
    HWND window_ = nullptr;
    // Path of the form written for this test; TearDown deletes the file.
    std::wstring form_;
};


// --- libVLC events

TEST_F(MediaEvents, NetworkErrorShowsItsTextOnceAndTheEndDoesNotAdvance) {
    // playback_failed is the mark that makes the failure final: it is set by the first error, and
    // the second error and the end that follow add neither a text nor a countdown.
    context_->is_network_source = 1;
    context_->after_playback_action = 1;  // an advance would start the countdown
    FireState(libvlc_Error);
    Pump();
    EXPECT_EQ(context_->playback_failed, 1);
    EXPECT_EQ(OsdText(context_.get()), L"Nie można otworzyć adresu URL.");
    // Empties the text so that a repeated message would be noticed; the same words would otherwise
    // still be there from the first error.
    test_support::ClearOsdText(context_.get());
    FireState(libvlc_Error);
    FireEnded();
    Pump();
    EXPECT_EQ(OsdText(context_.get()), L"");
    EXPECT_EQ(context_->after_playback_deadline, 0u);

    // A local file's end does advance.
    context_->is_network_source = 0;
    // Both marks of the failed stream are taken back, so the same end event now reaches the
    // after-playback action and sets a deadline.
    context_->playback_failed = 0;
    FireEnded();
    Pump();
    EXPECT_NE(context_->after_playback_deadline, 0u);
}

// The position report before the error is what differs from the failed open above: with playback
// time already known, the text speaks of an interruption instead of an address that cannot be
// opened.
TEST_F(MediaEvents, StartedStreamReportsAnInterruption) {
    context_->is_network_source = 1;
    // libVLC reports time in microseconds and the context keeps milliseconds: 5000000 becomes
    // 5000.
    Fire([](const libvlc_media_player_cbs& cbs, void* o) { cbs.on_position_changed(o, 5000000, 0.1); });
    FireState(libvlc_Error);
    Pump();
    EXPECT_EQ(context_->playback_time_ms, 5000);
    EXPECT_EQ(OsdText(context_.get()), L"Odtwarzanie zostało przerwane.");
}

// For a station, an end with no known length counts as a failure rather than as a finished item.
// The second end finds playback_failed set and stays silent.
TEST_F(MediaEvents, RadioEndingWithoutLengthShowsUnavailableOnce) {
    context_->is_radio_station = 1;
    fake_vlc::script().length_us = 0;
    FireEnded();
    Pump();
    EXPECT_EQ(context_->playback_failed, 1);
    EXPECT_EQ(OsdText(context_.get()), L"Stacja radiowa jest niedostępna.");
    test_support::ClearOsdText(context_.get());
    FireEnded();
    Pump();
    EXPECT_EQ(OsdText(context_.get()), L"");
}

// Whether an event is stale is decided when the window handles it, not when it is fired. A dropped
// event must still free its heap copy, which the live count proves.
TEST_F(MediaEvents, EventsOfAnOlderMediaAreDroppedAndFreed) {
    const int live = LiveVlcEventCopies();
    FireState(libvlc_Paused);
    Fire([](const libvlc_media_player_cbs& cbs, void* o) { cbs.on_length_changed(o, 90000000); });
    // Both copies are waiting in the queue now, so the media change on the next line happens
    // between firing and handling.
    EXPECT_EQ(LiveVlcEventCopies(), live + 2);
    OpenFakeMedia("file:///C:/next.mkv");  // before the window handles them
    Pump();
    EXPECT_EQ(LiveVlcEventCopies(), live);
    EXPECT_EQ(context_->paused, 0);
    EXPECT_EQ(context_->playback_length_ms, 0);

    // The same two events fired for the current media do take effect, which shows that the media
    // change, not the events, caused the drop. The length 90000000 microseconds is stored as 90000
    // ms.
    FireState(libvlc_Paused);
    Fire([](const libvlc_media_player_cbs& cbs, void* o) { cbs.on_length_changed(o, 90000000); });
    Pump();
    EXPECT_EQ(context_->paused, 1);
    EXPECT_EQ(context_->playback_length_ms, 90000);
    EXPECT_EQ(LiveVlcEventCopies(), live);
}

// video_ready_posted merges requests: the first track change sets it and posts, the second finds
// it set and posts nothing. Handling the message clears it so that a later change can post again.
TEST_F(MediaEvents, TwoTrackChangesQueueOneVideoReady) {
    Fire([](const libvlc_media_player_cbs& cbs, void* o) {
        cbs.on_track_list_changed(o, libvlc_list_action_added, libvlc_track_video, "video/0");
    });
    Fire([](const libvlc_media_player_cbs& cbs, void* o) {
        cbs.on_track_list_changed(o, libvlc_list_action_added, libvlc_track_audio, "audio/1");
    });
    // Takes out only the event messages, leaving WM_PLAYER_VIDEO_READY in the queue to be counted.
    // Pump would have dispatched it as well.
    MSG msg;
    while (PeekMessageW(&msg, window_, WM_PLAYER_VLC_EVENT, WM_PLAYER_VLC_EVENT, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(TakeMessages(window_, WM_PLAYER_VIDEO_READY).size(), 1u);
    EXPECT_EQ(context_->video_ready_posted.load(), 1);
    // TakeMessages removed the posted message without running it, so it is sent by hand. Without
    // this the flag would stay at 1 and the buffering step below could not post its own message.
    SendMessageW(window_, WM_PLAYER_VIDEO_READY, 0, 0);
    EXPECT_EQ(context_->video_ready_posted.load(), 0);

    // The first complete buffering marks the video output seen, once.
    Fire([](const libvlc_media_player_cbs& cbs, void* o) { cbs.on_buffering_changed(o, 0.5f); });
    // A buffering value of 0.5 is half full, so the output does not count as seen yet; 1.0 is
    // complete.
    Pump();
    EXPECT_EQ(context_->video_output_seen, 0);
    Fire([](const libvlc_media_player_cbs& cbs, void* o) { cbs.on_buffering_changed(o, 1.0f); });
    // Dispatches exactly one event, so the WM_PLAYER_VIDEO_READY it causes is still in the queue
    // for the count below.
    MSG event;
    ASSERT_TRUE(PeekMessageW(&event, window_, WM_PLAYER_VLC_EVENT, WM_PLAYER_VLC_EVENT, PM_REMOVE));
    DispatchMessageW(&event);
    EXPECT_EQ(context_->video_output_seen, 1);
    EXPECT_EQ(TakeMessages(window_, WM_PLAYER_VIDEO_READY).size(), 1u);
}

// --- The window fit

TEST_F(MediaEvents, RefreshFitsTheWindowOncePerMedia) {
    // One fit case: the track size, an optional forced aspect ratio where null means none, and the
    // client size expected afterwards.
    struct Row {
        const char* name;
        unsigned width, height;
        const char* forced;
        ClientSize client;
    };
    // The height of 396 stays and the width follows the shape: 396 * 16 / 9 = 704 and 396 * 4 / 3
    // = 528. An unforced portrait video gets the 16:9 size, while a forced ratio wins over the
    // track. For 1:2 the width would be 396 / 2 = 198; the expected window is 450 wide instead,
    // and the height grows to 450 * 2 = 900.
    const Row rows[] = {
        {"16:9", 1920, 1080, nullptr, {704, 396}},
        {"4:3", 640, 480, nullptr, {528, 396}},
        {"9:16 portrait", 1080, 1920, nullptr, {704, 396}},
        {"portrait forced 4:3", 1080, 1920, "4:3", {528, 396}},
        {"narrow 1:2 forced", 1080, 1920, "1:2", {450, 900}},
    };
    for (const Row& row : rows) {
        // No row expects a width of 800, so a fit that did not happen cannot pass by accident.
        SetClient(800, 396);
        NewMediaWithTracks({VideoTrack(row.width, row.height), AudioTrack()});
        // Set after the new media is prepared, so its reset cannot clear the forced ratio before
        // the refresh reads it.
        context_->aspect_ratio = row.forced;
        RefreshMediaState(context_.get(), true);
        EXPECT_EQ(Client(), row.client) << row.name;
        EXPECT_EQ(context_->fit_window_pending, 0) << row.name;
    }
    // Drops the last row's forced 1:2, so the next fit follows the shape of the track itself.
    context_->aspect_ratio = nullptr;

    // Once per media: a later user resize stays.
    SetClient(800, 396);
    NewMediaWithTracks({VideoTrack(640, 480), AudioTrack()});
    RefreshMediaState(context_.get(), true);
    EXPECT_EQ(Client(), (ClientSize{528, 396}));
    SetClient(900, 500);
    // Forcing skips the interval and the hold, but not the pending flag, which the first fit has
    // already used up.
    RefreshMediaState(context_.get(), true);
    EXPECT_EQ(Client(), (ClientSize{900, 500}));
}

// Removes one obstacle at a time. fit_window_pending stays set through the three refused
// refreshes, so the last call can still fit the window to 528 by 396.
TEST_F(MediaEvents, RefreshWaitsForItsIntervalTheHoldAndTheVideo) {
    SetClient(800, 396);
    NewMediaWithTracks({VideoTrack(640, 480), AudioTrack()});
    // Even a forced refresh has to wait here, because the tracks are not read before the video
    // output was seen.
    context_->video_output_seen = 0;
    RefreshMediaState(context_.get(), true);
    EXPECT_EQ(Client(), (ClientSize{800, 396})) << "video not known yet";

    context_->video_output_seen = 1;
    // The last refresh now counts as just done, so the unforced call falls inside the 5000 ms
    // interval.
    context_->window_fit_tick = GetTickCount64();
    RefreshMediaState(context_.get(), false);
    EXPECT_EQ(Client(), (ClientSize{800, 396})) << "within 5000 ms";

    // A zero tick puts the last refresh far in the past. The interval no longer blocks, which
    // leaves the hold as the reason for the unchanged size.
    context_->window_fit_tick = 0;
    context_->window_fit_hold_until = GetTickCount64() + 60000;
    RefreshMediaState(context_.get(), false);
    EXPECT_EQ(Client(), (ClientSize{800, 396})) << "held";

    context_->window_fit_hold_until = 0;
    RefreshMediaState(context_.get(), false);
    EXPECT_EQ(Client(), (ClientSize{528, 396}));
}

TEST_F(MediaEvents, AudioOnlyAfterAVideoReturnsToTheFirstSize) {
    SetClient(1000, 562);
    context_->video_frame_available.store(1);
    NewMediaWithTracks({AudioTrack()});
    // Set after the reset in NewMediaWithTracks. This flag is what separates the two halves of the
    // test: with it the window goes back to 704 by 396, without it the size stays.
    context_->previous_media_had_video = 1;
    RefreshMediaState(context_.get(), true);
    EXPECT_EQ(Client(), (ClientSize{704, 396}));
    EXPECT_EQ(context_->audio_only, 1);
    EXPECT_EQ(context_->tracks_known, 1);
    EXPECT_EQ(context_->video_frame_available.load(), 0);
    EXPECT_EQ(context_->previous_media_had_video, 0);

    // An audio file after an audio file keeps the size.
    SetClient(1000, 562);
    // The first refresh has cleared previous_media_had_video and it is not set again, so this
    // audio file follows another audio file.
    NewMediaWithTracks({AudioTrack()});
    RefreshMediaState(context_.get(), true);
    EXPECT_EQ(Client(), (ClientSize{1000, 562}));
}

TEST_F(MediaEvents, FirstVideoTracksConsumeTheStartFlags) {
    // FullScreenStart: the switch itself belongs to the window geometry; here
    // the flags are consumed once the video is known.
    NewMediaWithTracks({VideoTrack(1920, 1080), AudioTrack()});
    context_->full_screen_start_pending = 1;
    context_->previous_media_had_video = 1;
    // Cleared by hand, so the 1 expected below can only come from RefreshTracks.
    context_->fit_window_pending = 0;
    RefreshTracks(context_.get());
    EXPECT_EQ(context_->tracks_known, 1);
    EXPECT_EQ(context_->audio_only, 0);
    EXPECT_EQ(context_->fit_window_pending, 1);
    EXPECT_EQ(context_->full_screen_start_pending, 0);
    EXPECT_EQ(context_->previous_media_had_video, 0);
    // 1920 / 1080 and 16 / 9 are the same ratio, about 1.778, compared with a tolerance for float
    // rounding.
    EXPECT_FLOAT_EQ(context_->video_aspect, 16.0f / 9.0f);
    EXPECT_EQ(context_->video_width, 1920u);
}

// An external subtitle does not have to be listed at the first refresh. The request stays pending
// through refreshes without a matching track and is settled by the first one that finds it.
TEST_F(MediaEvents, PendingSubtitleIsSelectedOnceLibvlcListsIt) {
    const std::wstring file = L"C:\\film.srt";
    fake_vlc::Track slave;
    slave.type = libvlc_track_text;
    // The id starts with the MD5 of the file's URI. That ties the track to this very file,
    // whatever display name it has.
    slave.id = vlc_lib::Md5Hex(vlc_lib::PathToFileUri(file)) + "/spu/0";
    slave.name = "film";
    NewMediaWithTracks({VideoTrack(1920, 1080), AudioTrack()});
    context_->subtitle_file = file;
    context_->subtitle_file_pending = 1;
    RefreshTracks(context_.get());
    EXPECT_EQ(context_->subtitle_file_pending, 1);
    EXPECT_TRUE(fake_vlc::CallsStartingWith("libvlc_media_player_select_track(").empty());

    // From here on the scripted list contains the subtitle, as if libVLC had finished adding it
    // between two refreshes.
    fake_vlc::script().tracks.push_back(slave);
    RefreshTracks(context_.get());
    EXPECT_EQ(context_->subtitle_file_pending, 0);
    EXPECT_EQ(context_->subtitle_track_name, slave.id);
    // Counted since SetUp, so one call covers both refreshes: the first selected nothing and the
    // second selected once.
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_select_track(").size(), 1u);
}

// --- Worker results

// Rows of readable files (an open refuses a file it cannot examine).
std::vector<player_core::PlaylistRow> Rows(int count) {
    // Static, so the files outlive the call and the returned paths stay readable. Later calls
    // write the same names again, which means the same index gives the same path.
    static const test_support::TempDir folder;
    std::vector<player_core::PlaylistRow> rows;
    for (int i = 0; i < count; ++i) {
        player_core::PlaylistRow row;
        row.title = L"Item " + std::to_wstring(i);
        row.path = folder.Write(L"item" + std::to_wstring(i) + L".mkv", "item");
        rows.push_back(row);
    }
    return rows;
}

void PostPlaylist(HWND window, int mode, std::vector<player_core::PlaylistRow> rows, bool failed,
                  const std::wstring& single_path) {
    // Ownership goes with the message: the handler frees the record. It is sent rather than
    // posted, so the result has been applied when this function returns.
    auto* result = new PlaylistLoadResult{std::move(rows), failed, mode, single_path};
    SendMessageW(window, WM_PLAYER_PLAYLIST_LOADED, 0, reinterpret_cast<LPARAM>(result));
}

// The mode chooses what happens to the rows: 2 replaces the playlist, 1 opens the single item and
// plays it, 0 appends.
TEST_F(MediaEvents, PlaylistResultsReplaceOpenOneOrAppend) {
    PostPlaylist(window_, 2, Rows(2), false, L"C:\\list.pls");
    EXPECT_EQ(context_->playlist.size(), 2u);
    // The failed result carries three rows on purpose. The playlist keeps its two, so a failure is
    // judged by the flag and not by missing rows.
    PostPlaylist(window_, 2, Rows(3), true, L"C:\\list.pls");
    EXPECT_EQ(context_->playlist.size(), 2u);
    EXPECT_EQ(OsdText(context_.get()), L"Nie udało się wczytać playlisty");

    fake_vlc::ClearCalls();
    PostPlaylist(window_, 1, Rows(1), false, L"http://example.invalid/one.m3u");
    EXPECT_EQ(context_->playlist.size(), 1u);
    EXPECT_EQ(context_->app_title, L"Item 0");
    EXPECT_EQ(context_->reopening_current, 0);
    EXPECT_FALSE(fake_vlc::CallsStartingWith("libvlc_media_player_play(").empty());

    // Appending three rows to the single one gives 4, while the text counts the added rows only.
    PostPlaylist(window_, 0, Rows(3), false, L"");
    EXPECT_EQ(context_->playlist.size(), 4u);
    EXPECT_EQ(OsdText(context_.get()), L"Dodano do playlisty: 3");

    // A translated format with other conversions falls back to Polish.
    context_->settings.translations["PlaylistAddedFormat"] = L"Added %s";
    PostPlaylist(window_, 0, Rows(2), false, L"");
    EXPECT_EQ(OsdText(context_.get()), L"Dodano do playlisty: 2");
    // This format takes one unsigned number like the built-in text, so the translation is used.
    context_->settings.translations["PlaylistAddedFormat"] = L"Added: %u";
    PostPlaylist(window_, 0, Rows(1), false, L"");
    EXPECT_EQ(OsdText(context_.get()), L"Added: 1");

    test_support::ClearOsdText(context_.get());
    PostPlaylist(window_, 0, {}, true, L"");
    EXPECT_EQ(OsdText(context_.get()), L"Nie udało się wczytać playlisty");
}

// With no rows, the second value of the result picks the explanation: true means a drive without
// an audio disc, false means no drive at all.
TEST_F(MediaEvents, AudioCdResultsFillThePlaylistOrExplain) {
    context_->audio_cd_scan_running = 1;
    SendMessageW(window_, WM_PLAYER_AUDIO_CD_TRACKS, 0, reinterpret_cast<LPARAM>(new AudioCdScanResult{{}, true}));
    EXPECT_EQ(context_->audio_cd_scan_running, 0);
    EXPECT_EQ(OsdText(context_.get()), L"Brak płyty Audio CD w napędzie");
    SendMessageW(window_, WM_PLAYER_AUDIO_CD_TRACKS, 0, reinterpret_cast<LPARAM>(new AudioCdScanResult{{}, false}));
    EXPECT_EQ(OsdText(context_.get()), L"Nie znaleziono napędu Audio CD");

    // Both values are set to something the result has to change, so the checks below cannot pass
    // on defaults.
    context_->settings.SourceLocation = L"C:\\list.pls";
    context_->list_panel_mode = 1;
    SendMessageW(window_, WM_PLAYER_AUDIO_CD_TRACKS, 0, reinterpret_cast<LPARAM>(new AudioCdScanResult{Rows(4), true}));
    EXPECT_EQ(context_->playlist.size(), 4u);
    EXPECT_EQ(context_->playlist_current, 0);
    EXPECT_EQ(context_->playlist_playing, 0) << "the first track plays";
    EXPECT_EQ(context_->current_path, context_->playlist[0].path);
    EXPECT_EQ(context_->list_panel_mode, 0);
    EXPECT_TRUE(context_->settings.SourceLocation.empty());
}

// Every WM_DEVICECHANGE asks whether the disc of the CD rows went away.
TEST_F(MediaEvents, ADeviceChangeStopsOnlyWhenTheCdTracksLostTheirDisc) {
    const test_support::TempDir folder;
    const std::wstring list_form = folder.Write(L"list.fmx",
                                                "object PanelList: TRectangle\n  Size.Width = 200\n"
                                                "  Size.Height = 300\nend\n");
    test_support::LoadShellTestLayer(context_.get(), list_form, OverlayLayerId::Playlist, "PanelList", true);
    OverlayLayer& list = context_->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
    ASSERT_TRUE(list.scene);
    // Stands in for the machine's drives, so the test does not depend on real hardware.
    test_support::FakeAudioCdDrives drives;
    drives.cd_roots = {L"E:\\"};
    SetAudioCdDrivesForTesting(&drives);

    // One device change: the playlist paths, the path being played, whether the disc is still
    // readable, and whether playback must stop.
    struct Case {
        const char* what;
        std::vector<std::wstring> rows;
        std::wstring current;
        bool disc_in;
        bool stops;
    };
    const Case cases[] = {
        {"a local movie, no CD rows", {L"C:\\a.mkv"}, L"C:\\film.mkv", false, false},
        {"CD rows, the disc still in", {L"C:\\a.mkv", L"cdda:///e:@1"}, L"C:\\film.mkv", true, false},
        {"CD rows, the disc gone: the movie stops too", {L"C:\\a.mkv", L"CDDA://E:@2"}, L"C:\\film.mkv", false, true},
        {"a playing CD track, no rows", {}, L"cdda:///E:@1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // State is rebuilt for each case, because a case that stops playback empties the playlist,
        // the path and the title.
        context_->playlist.clear();
        for (const std::wstring& path : c.rows) context_->playlist.push_back({L"", L"t", path});
        context_->current_path = c.current;
        context_->app_title = L"title";
        context_->paused = 0;
        context_->playback_time_ms = 5000;
        // The disc is represented by its first track file: with E:\\Track01.cda in the set it is
        // in the drive, without it the drive is empty.
        drives.files.clear();
        if (c.disc_in) drives.files.insert(L"E:\\Track01.cda");
        {
            // SetOverlayLayerVisible needs the caller to hold overlay_lock. The block releases it
            // before the message is sent, because an SRW lock is not recursive and a handler that
            // takes it on this thread would wait forever.
            ExclusiveSrwLock overlay(&context_->overlay_lock);
            SetOverlayLayerVisible(context_.get(), OverlayLayerId::Playlist, true);
            context_->open_side_panel = SidePanel::Playlist;
        }
        // Removes the file saved by an earlier case, so finding it afterwards proves that this
        // case wrote it.
        DeleteFileW(context_->settings.playlist_file.c_str());
        test_support::ClearOsdText(context_.get());
        fake_vlc::ClearCalls();

        SendMessageW(window_, WM_DEVICECHANGE, 0x8004 /* DBT_DEVICEREMOVECOMPLETE */, 0);

        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async").size(), c.stops ? 1u : 0u);
        // When nothing was lost, the path, the rows and the open panel must be left exactly as
        // they were.
        if (!c.stops) {
            EXPECT_EQ(context_->current_path, c.current);
            EXPECT_EQ(context_->playlist.size(), c.rows.size());
            EXPECT_EQ(list.visible, 1);
            EXPECT_NE(OsdText(context_.get()), L"Płyta Audio CD została wyjęta");
            continue;
        }
        EXPECT_TRUE(context_->current_path.empty());
        EXPECT_TRUE(context_->app_title.empty());
        EXPECT_EQ(context_->playback_time_ms, 0);
        EXPECT_TRUE(context_->playlist.empty());
        EXPECT_EQ(GetFileAttributesW(context_->settings.playlist_file.c_str()) != INVALID_FILE_ATTRIBUTES, true)
            << "the empty playlist is saved";
        EXPECT_EQ(list.visible, 0);
        EXPECT_EQ(list.panel->visible, 0);
        EXPECT_EQ(list.panel->dirty, 1);
        EXPECT_EQ(context_->open_side_panel, SidePanel::None);
        EXPECT_EQ(OsdText(context_.get()), L"Płyta Audio CD została wyjęta");
    }
    // The pointer refers to a local object, so it is taken back before that object goes out of
    // scope.
    SetAudioCdDrivesForTesting(nullptr);
}

// A result is accepted only if its serial equals radio_list_serial. The older one, 4 against 5,
// leaves no trace, not even its list name in the settings.
TEST_F(MediaEvents, RadioResultsOfTheCurrentRequestOnly) {
    radio_list_serial = 5;
    RadioResult stale;
    stale.status = 0;
    stale.serial = 4;
    stale.rows = Rows(2);
    stale.list_name = L"old.pls";
    // Unlike the other worker results, the record is not carried by the message, whose parameters
    // are both zero. It is published first and the handler then fetches it.
    RadioLoader::PublishResult(stale);
    SendMessageW(window_, WM_PLAYER_RADIO_LIST, 0, 0);
    EXPECT_TRUE(context_->radio_stations.empty());
    EXPECT_TRUE(context_->settings.RadioStationList.empty());

    // A published status with its cache flag, and the text and number of stations expected from
    // it.
    struct Row {
        int32_t status;
        bool stale_cache;
        const wchar_t* text;
        size_t stations;
    };
    // Three rows are published every time, but they are taken only with status 0. A stale cache
    // still fills the list and shows the download failure as well, while status 7 stays silent.
    const Row rows[] = {
        {7, false, L"", 0},
        {3, false, L"Nie udało się pobrać listy radia", 0},
        {6, false, L"Nie udało się wczytać listy radia", 0},
        {0, false, L"", 3},
        {0, true, L"Nie udało się pobrać listy radia", 3},
    };
    for (const Row& row : rows) {
        context_->radio_stations.clear();
        test_support::ClearOsdText(context_.get());
        RadioResult result;
        result.status = row.status;
        result.used_stale_cache = row.stale_cache;
        result.serial = 5;
        result.rows = Rows(3);
        result.list_name = L"RUZRadio.pls";
        result.station = 2;
        result.last_update_day = 17;
        RadioLoader::PublishResult(result);
        SendMessageW(window_, WM_PLAYER_RADIO_LIST, 0, 0);
        EXPECT_EQ(OsdText(context_.get()), row.text) << row.status;
        EXPECT_EQ(context_->radio_stations.size(), row.stations) << row.status;
        // List name, station and update day are stored for the failing statuses too, not just for
        // a filled list.
        EXPECT_EQ(context_->settings.RadioStationList, L"RUZRadio.pls");
        EXPECT_EQ(context_->settings.RadioStation, 2);
        EXPECT_EQ(context_->settings.LastUpdate, 17);
    }
    // A global that outlives the fixture, so it is put back for the tests that follow.
    radio_list_serial = 0;
}

TEST_F(MediaEvents, OpenRadioFillsTheListFromTheServerAndCachesIt) {
    test_support::HttpTestServer server;
    ASSERT_TRUE(server.listening());
    // Three entries of which one must be left out: the file: address does not belong in a radio
    // list. The address ending in .pls stays and is marked as a nested list.
    test_support::HttpScriptedResponse answer = test_support::HttpScriptedResponse::Body(
        200,
        "[playlist]\r\nFile1=http://127.0.0.1:1/jazz\r\nTitle1=Jazz\r\nFile2=file:///C:/x.mp3\r\n"
        "File3=https://127.0.0.1:1/more.pls\r\nTitle3=More\r\nNumberOfEntries=3\r\n");
    answer.delay_ms = 200;  // the first load still runs when the second asks
    server.RespondAlways(answer);
    ASSERT_TRUE(player_core::RadioServiceAddress().SetBaseUrlForTesting(server.Url("")));
    test_support::TempDir temp;
    // The downloaded list is cached below this folder, in Radio, so it has to point to a temporary
    // place.
    context_->settings.settings_folder = temp.path().wstring();
    context_->settings.RadioStationList = L"";
    radio_list_serial = 0;

    // The first call starts the load. The second arrives while it still runs and is refused with a
    // text: it causes no request, does not raise the serial and does not replace the station.
    OpenRadio(context_.get(), L"");
    OpenRadio(context_.get(), L"7");
    EXPECT_EQ(OsdText(context_.get()), L"Nie udało się wczytać listy radia");
    const ULONGLONG deadline = GetTickCount64() + 20000;
    // The worker's result arrives as a window message, so the queue must be pumped while waiting.
    // Each wait ends on new input or after 50 ms, and the loop gives up after 20 seconds.
    while (context_->radio_stations.empty() && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    // The loader is shut down before the test address is withdrawn and before the server and the
    // folder are destroyed. The assertion comes after this, so its early return cannot skip the
    // cleanup.
    RadioLoader::Shutdown();
    player_core::RadioServiceAddress().SetBaseUrlForTesting("");
    // One leading row titled "." plus the two accepted entries make 3; the file: entry is gone.
    ASSERT_EQ(context_->radio_stations.size(), 3u);
    EXPECT_EQ(context_->radio_stations[0].title, L".");
    EXPECT_EQ(context_->radio_stations[1].path, L"http://127.0.0.1:1/jazz");
    EXPECT_EQ(context_->radio_stations[2].path, L"https://127.0.0.1:1/more.pls");
    EXPECT_EQ(context_->radio_stations[2].is_list, 1);
    EXPECT_EQ(radio_list_serial, 1);
    EXPECT_EQ(context_->settings.RadioStationList, L"RUZRadio.pls");
    EXPECT_EQ(context_->settings.RadioStation, 0) << "the result carries the first request's station";
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(temp.path() / L"Radio" / L"RUZRadio.pls"));
}

// --- Notices and the tick

TEST_F(MediaEvents, PassthroughNoticeOnlyWithinItsWindow) {
    // passthrough_notice_until is still unset, so the message changes no text.
    SendMessageW(window_, WM_PLAYER_AUDIO_PASSTHROUGH, 2, 0);
    EXPECT_EQ(OsdText(context_.get()), L"");

    context_->passthrough_notice_until = GetTickCount64() + 60000;
    SendMessageW(window_, WM_PLAYER_AUDIO_PASSTHROUGH, 2, 0);
    EXPECT_EQ(OsdText(context_.get()), L"Dźwięk: S/PDIF passthrough");
    SendMessageW(window_, WM_PLAYER_AUDIO_PASSTHROUGH, 1, 0);
    EXPECT_EQ(OsdText(context_.get()), L"Dźwięk: PCM decode");

    test_support::ClearOsdText(context_.get());
    // One millisecond in the past is enough to close the window. The late message shows nothing
    // and resets the field to 0.
    context_->passthrough_notice_until = GetTickCount64() - 1;
    SendMessageW(window_, WM_PLAYER_AUDIO_PASSTHROUGH, 1, 0);
    EXPECT_EQ(OsdText(context_.get()), L"");
    EXPECT_EQ(context_->passthrough_notice_until, 0u);
}

// Hovering does not extend the deadline, it only keeps an expired text visible: the first tick
// after the pointer leaves hides the panel and its layer.
TEST_F(MediaEvents, TickExpiresTheOsdTextUnlessHovered) {
    OverlayPanel& panel = *context_->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdText)].panel;
    ShowOsdText(context_.get(), L"Hello", 2200);
    ASSERT_EQ(panel.visible, 1);
    // Moves the deadline into the past instead of waiting out the 2200 ms.
    context_->osd_text_until = GetTickCount64() - 1;
    context_->osd_text_hovered = 1;
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_TICK, 0);
    EXPECT_EQ(panel.visible, 1) << "the pointer rests on it";
    context_->osd_text_hovered = 0;
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_TICK, 0);
    EXPECT_EQ(panel.visible, 0);
    EXPECT_EQ(context_->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdText)].visible, 0);
}

TEST_F(MediaEvents, TickShowsTheOsdClock) {
    const OverlayLayer& layer = context_->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdTime)];
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_TICK, 0);
    EXPECT_EQ(layer.visible, 0) << "mode 0 is off";

    context_->osd_time_mode = 1;
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_TICK, 0);
    EXPECT_EQ(layer.visible, 1);
    EXPECT_EQ(layer.panel->visible, 1);
    const std::wstring text = test_support::LayerText(context_.get(), OverlayLayerId::OsdTime, "OSDTime");
    ASSERT_EQ(text.size(), 8u) << "hh:mm:ss";
    EXPECT_EQ(text[2], L':');
    EXPECT_EQ(text[5], L':');
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u}) EXPECT_TRUE(std::iswdigit(text[i])) << i;
    // Only the hour digits are compared, because the seconds may change between the tick and this
    // second reading.
    const std::wstring now = LocalTimeText();
    EXPECT_EQ(now.substr(0, 2), text.substr(0, 2));
}

TEST_F(MediaEvents, SubtitlesFoundNoticeHidesAfterItsTime) {
    const OverlayLayer& layer = context_->overlay_layers[static_cast<size_t>(OverlayLayerId::SubtitlesFound)];
    ShowSubtitlesFoundNotice(context_.get(), true);
    EXPECT_EQ(layer.visible, 1);
    const uint64_t until = context_->subtitle_service_state.subtitles_notice_until;
    // The notice lasts 6000 ms; checking for 5000 leaves a second for the time that passes between
    // showing it and this line.
    EXPECT_GE(until, GetTickCount64() + 5000);
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_TICK, 0);
    EXPECT_EQ(layer.visible, 1);
    // With the deadline in the past, the next tick hides the layer and sets the field back to 0,
    // which stands for no notice.
    context_->subtitle_service_state.subtitles_notice_until = GetTickCount64() - 1;
    SendMessageW(window_, WM_TIMER, TIMER_STATUS_TICK, 0);
    EXPECT_EQ(layer.visible, 0);
    EXPECT_EQ(context_->subtitle_service_state.subtitles_notice_until, 0u);
}

// The timer is set but never runs here, since nothing pumps the queue between the seek and the two
// kills.
TEST_F(MediaEvents, SeekRearmsTheRemotePush) {
    OnSeeked(context_.get(), 1000);
    // The timer exists: killing it succeeds once.
    EXPECT_TRUE(KillTimer(window_, TIMER_REMOTE_STATE));
    EXPECT_FALSE(KillTimer(window_, TIMER_REMOTE_STATE));
}

}  // namespace
