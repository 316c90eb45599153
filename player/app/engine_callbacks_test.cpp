// libVLC's, the preview worker's and the voice-over's callbacks into the
// shell, and the overlay relayout thread: what they post to the window and
// what they leave in the state.
#include "player/app/engine_callbacks.h"

#include "player/app/window_messages.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/windows_preview_backend.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/d3d11_pixels.h"
#include "test_support/shell_test_form.h"
#include "test_support/test_window.h"

#include <windows.h>
#include <d3d11.h>

#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using player::platform::ExclusiveSrwLock;
using player_core::OverlayWindowFunctions;

namespace {

using test_support::TakeMessages;

// Gives OnVlcLogMessage the shape libvlc_log_set expects; data is the render_context registered
// with it.
void LogThunk(void* data, int level, const libvlc_log_t* log_context, const char* format, va_list arguments) {
    OnVlcLogMessage(static_cast<render_context*>(data), level, log_context, format, arguments);
}

// A message-only window as main_hwnd: the tests read what was posted.
class EngineCallbacks : public fake_vlc::PlayerTest {
protected:
    // The base runs first because it supplies instance_ and player_, which the context only
    // borrows.
    void SetUp() override {
        fake_vlc::PlayerTest::SetUp();
        window_ = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        context_ = std::make_unique<render_context>();
        context_->vlc_instance = instance_;
        context_->media_player = player_;
        context_->main_hwnd.store(window_);
    }
    void TearDown() override {
        // The log callback holds a raw pointer to the context, so it is removed before the context
        // goes.
        libvlc_log_set(instance_, nullptr, nullptr);
        TakeMessages(window_, WM_PLAYER_VLC_EVENT);
        // The player and the instance come from the base fixture. They are detached before the
        // context is destroyed, and the base's TearDown runs last.
        context_->media_player = nullptr;
        context_->vlc_instance = nullptr;
        context_.reset();
        DestroyWindow(window_);
        fake_vlc::PlayerTest::TearDown();
    }

    // A media the wrapper made current and libVLC reported: its events count.
    void OpenFakeMedia(const char* location) {
        libvlc_media_t* media = libvlc_media_new_location(location);
        vlc_lib::SetCurrentMedia(player_, media);
        libvlc_media_player_set_media(player_, media);
        // Gives up this function's own reference; the player's reference keeps the media valid for
        // the report that follows.
        libvlc_media_release(media);
        fake_vlc::ReportMedia(player_, media);
    }

    HWND window_ = nullptr;
    std::unique_ptr<render_context> context_;
};

// The rows share one context, so each starts from the state the row before it left, and their
// order is part of the test.
TEST_F(EngineCallbacks, LogLinesReportEachOutputOnce) {
    libvlc_log_set(instance_, &LogThunk, context_.get());
    struct Row {
        const char* module;
        std::string text;
        std::vector<WPARAM> posted;
        int32_t state;
    };
    // The second row repeats the state and posts nothing. The fourth finds 2 already set, while
    // the same line in the sixth follows a 1 and posts. The seventh lacks "spdi", and the eighth
    // has the output text in the wrong place and no "pass-through:", so both leave the 2 alone.
    const std::vector<Row> rows = {
        {"mmdevice", "output 'f32l' 48000 Hz Stereo frame=1 samples/8 bytes", {1}, 1},
        {"mmdevice", "output 'f32l' 48000 Hz Stereo frame=1 samples/8 bytes", {}, 1},
        {"mmdevice", "output 'spdi' 48000 Hz Stereo", {2}, 2},
        {"spdif", "pass-through: spdi enabled", {}, 2},
        {"mmdevice", "output 'f32l' 44100 Hz", {1}, 1},
        {"spdif", "pass-through: spdi enabled", {2}, 2},
        {"main", "pass-through: disabled", {}, 2},
        {"main", "an 'output 'spdi'' not at the start", {}, 2},
        // Cut at 1023 bytes, still recognised.
        {"mmdevice", "output 'f32l' " + std::string(5000, 'x'), {1}, 1},
        {nullptr, "output 'spdi'", {2}, 2},
    };
    for (const Row& row : rows) {
        fake_vlc::FireLog(instance_, LIBVLC_NOTICE, row.module, row.text.c_str());
        // The messages are taken after each line, so a post is counted for the row that caused it.
        EXPECT_EQ(TakeMessages(window_, WM_PLAYER_AUDIO_PASSTHROUGH), row.posted) << row.text.substr(0, 60);
        EXPECT_EQ(context_->audio_passthrough_state.load(), row.state) << row.text.substr(0, 60);
    }
}

TEST_F(EngineCallbacks, EventCopyKeepsEveryFieldAndAFailedPostFreesIt) {
    vlc_lib::PlayerEvent event;
    event.type = vlc_lib::PlayerEventType::AudioDeviceChanged;
    event.state_id = 7;
    event.media_generation = 3;
    event.player_state = 2;
    event.time_ms = 123456;
    event.buffering = 0.5f;
    event.text = std::string(300, 'd');  // beyond the small-string buffer
    // The counter covers the whole process, so the test compares with its starting value and not
    // with zero.
    const int live = LiveVlcEventCopies();
    OnVlcEvent(context_.get(), &event);
    MSG msg{};
    // Taking the message makes the test the owner of the copy, which it frees below.
    ASSERT_TRUE(PeekMessageW(&msg, window_, WM_PLAYER_VLC_EVENT, WM_PLAYER_VLC_EVENT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    auto* copy = reinterpret_cast<vlc_lib::PlayerEvent*>(msg.lParam);
    ASSERT_NE(copy, nullptr);
    // The pointer must differ, because the caller's event need not outlive the call.
    EXPECT_NE(copy, &event);
    EXPECT_EQ(copy->type, event.type);
    EXPECT_EQ(copy->state_id, 7u);
    EXPECT_EQ(copy->media_generation, 3u);
    EXPECT_EQ(copy->player_state, 2);
    EXPECT_EQ(copy->time_ms, 123456);
    EXPECT_EQ(copy->buffering, 0.5f);
    EXPECT_EQ(copy->text, event.text);
    EXPECT_EQ(LiveVlcEventCopies(), live + 1);
    FreeVlcEvent(copy);
    EXPECT_EQ(LiveVlcEventCopies(), live);

    // A window that is gone: the post fails and the copy is freed.
    const HWND gone = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The handle is no longer a window but is not null either, so the code gets past its null
    // check and reaches the failing post.
    DestroyWindow(gone);
    context_->main_hwnd.store(gone);
    OnVlcEvent(context_.get(), &event);
    EXPECT_EQ(LiveVlcEventCopies(), live);
    // Before the window exists nothing is copied.
    context_->main_hwnd.store(nullptr);
    OnVlcEvent(context_.get(), &event);
    EXPECT_EQ(LiveVlcEventCopies(), live);
}

TEST_F(EngineCallbacks, LibvlcEventsArriveAsCopiesOfTheirThread) {
    // Without a current media that libVLC has reported, the IsCurrentEvent check below would have
    // nothing to match.
    OpenFakeMedia("file:///C:/film.mkv");
    // The lambda captures nothing, so it can serve as a plain function pointer; the context
    // arrives through data.
    vlc_lib::SetEventCallback(
        player_, [](void* data, const vlc_lib::PlayerEvent* e) { OnVlcEvent(static_cast<render_context*>(data), e); },
        context_.get());
    // Fires the player's own callback, so the event passes through the wrapper before OnVlcEvent
    // sees it.
    fake_vlc::FirePlayer(player_, [](const libvlc_media_player_cbs& cbs, void* opaque) {
        cbs.on_audio_device_changed(opaque, "{0.0.0.00000000}.{device}");
    });
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, window_, WM_PLAYER_VLC_EVENT, WM_PLAYER_VLC_EVENT, PM_REMOVE));
    auto* copy = reinterpret_cast<vlc_lib::PlayerEvent*>(msg.lParam);
    EXPECT_EQ(copy->type, vlc_lib::PlayerEventType::AudioDeviceChanged);
    EXPECT_EQ(copy->text, "{0.0.0.00000000}.{device}");
    EXPECT_TRUE(vlc_lib::IsCurrentEvent(player_, copy));
    FreeVlcEvent(copy);
    // Removed here because the callback's data points at a context that TearDown destroys before
    // the player.
    vlc_lib::SetEventCallback(player_, nullptr, nullptr);
}

TEST_F(EngineCallbacks, PreviewResultsOfTheCurrentGenerationAreStoredAndPostedOnce) {
    player_core::SeekPreviewState& preview = context_->seek_preview_state;
    preview.generation.store(5);
    // Odd starting values show whether the outdated frame wrote anything.
    preview.frame_width = 11;
    preview.frame_height = 22;
    preview.frame_time_ms = 33;

    player_core::PreviewFrame old_frame;
    // One below the current generation, so the whole result has to be ignored.
    old_frame.request_id = 4;
    old_frame.has_frame = 1;
    old_frame.width = 320;
    old_frame.height = 180;
    old_frame.time_ms = 1000;
    OnPreviewFrameReady(context_.get(), &old_frame);
    EXPECT_EQ(preview.frame_width, 11);
    EXPECT_EQ(preview.frame_time_ms, 33);
    EXPECT_TRUE(TakeMessages(window_, WM_PLAYER_PREVIEW_FRAME).empty());

    player_core::PreviewFrame frame = old_frame;
    frame.request_id = 5;
    OnPreviewFrameReady(context_.get(), &frame);
    frame.time_ms = 2000;
    // The second frame comes before any handler has reset the flag: the stored time moves on to
    // 2000, but still only one message waits.
    OnPreviewFrameReady(context_.get(), &frame);
    EXPECT_EQ(preview.frame_width, 320);
    EXPECT_EQ(preview.frame_height, 180);
    EXPECT_EQ(preview.frame_time_ms, 2000);
    EXPECT_EQ(TakeMessages(window_, WM_PLAYER_PREVIEW_FRAME).size(), 1u);
    // The flag stays at 1 although the message was taken, since only the handler's reset reopens
    // posting.
    EXPECT_EQ(context_->preview_frame_posted.load(), 1);

    context_->preview_frame_posted.store(0);  // as the handler does
    player_core::PreviewFrame cleared;
    cleared.request_id = 5;
    cleared.cleared = 1;
    // A cleared result has no frame, so size and time return to 0, and it is announced like a
    // frame.
    OnPreviewFrameReady(context_.get(), &cleared);
    EXPECT_EQ(preview.frame_cleared, 1);
    EXPECT_EQ(preview.frame_width, 0);
    EXPECT_EQ(preview.frame_height, 0);
    EXPECT_EQ(preview.frame_time_ms, 0);
    EXPECT_EQ(TakeMessages(window_, WM_PLAYER_PREVIEW_FRAME).size(), 1u);
}

// Where textures have no NT handle, the frame reaches the renderer as the
// backend's reader texture: the picture libVLC drew is read back from it.
TEST_F(EngineCallbacks, PreviewFrameReachesTheRendererThroughTheReaderTexture) {
    using player::platform::windows::PreviewBackend;
    const HWND output = test_support::CreateTestWindow(L"EngineCallbacksPreviewWindow", 320, 180);
    ASSERT_NE(output, nullptr);
    context_->client_width = 320;
    context_->client_height = 180;
    // The renderer needs a real window to set up its output. Afterwards main_hwnd goes back to the
    // message-only window, where the posts are expected.
    context_->main_hwnd.store(output);
    ASSERT_NO_THROW(InitializeD3DRenderer(context_.get()));
    context_->main_hwnd.store(window_);

    PreviewBackend backend;
    // The reader texture has to live on the renderer's own device, because that device reads it at
    // the end.
    backend.SetReaderDevice(context_->render_device.device);
    backend.AttachPlayer(player_, [] {});
    void* opaque = backend.CallbackOpaque();
    libvlc_video_setup_device_info_t info{};
    // The setup replaces opaque and fills info with the device context that draws in libVLC's
    // place.
    ASSERT_TRUE(PreviewBackend::OnVideoSetup(&opaque, nullptr, &info));
    auto* writer = static_cast<ID3D11DeviceContext*>(info.d3d11.device_context);
    PreviewBackend::OnVideoWindow(opaque, [](void*, unsigned, unsigned) {}, nullptr, nullptr, nullptr, nullptr);
    // The frame size matches the 64 by 36 output configured next.
    backend.SetFrameSize(64, 36);
    libvlc_video_render_cfg_t cfg{};
    cfg.width = 64;
    cfg.height = 36;
    libvlc_video_output_cfg_t out{};
    ASSERT_TRUE(PreviewBackend::OnUpdateOutput(opaque, &cfg, &out));
    // A shared handle means the platform takes the other path, so there is nothing to test here.
    // This branch undoes the video setup, the renderer and the window itself, because the fixture
    // knows none of them.
    if (backend.GetSharedFrame(nullptr, nullptr, nullptr)) {
        PreviewBackend::OnVideoCleanup(opaque);
        ShutdownD3DRenderer(context_.get());
        DestroyWindow(output);
        GTEST_SKIP() << "the platform shares the texture by NT handle";
    }
    // Drawing is bracketed by make-current true and false, as libVLC does it, and the swap then
    // hands the picture over.
    ASSERT_TRUE(PreviewBackend::OnVideoMakeCurrent(opaque, true));
    ID3D11RenderTargetView* target = nullptr;
    ASSERT_TRUE(PreviewBackend::OnVideoSelectPlane(opaque, 0, &target));
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    writer->ClearRenderTargetView(target, green);
    ASSERT_TRUE(PreviewBackend::OnVideoMakeCurrent(opaque, false));
    PreviewBackend::OnVideoSwap(opaque);
    // The frame has to be ready before the callback asks for the reader texture.
    ASSERT_TRUE(backend.PollFrame().frame_ready);

    // Set only now, with a finished frame inside. The context has no preview worker, so no handle
    // is found and the backend is asked.
    context_->preview_backend.store(&backend);
    context_->seek_preview_state.generation.store(2);
    player_core::PreviewFrame frame;
    frame.request_id = 2;
    frame.has_frame = 1;
    frame.width = 64;
    frame.height = 36;
    OnPreviewFrameReady(context_.get(), &frame);
    ASSERT_NE(context_->preview_texture, nullptr);
    ASSERT_NE(context_->preview_mutex, nullptr);
    EXPECT_EQ(context_->preview_width, 64);
    EXPECT_EQ(context_->preview_height, 36);
    // The texture is shared under a keyed mutex, so its key 0 is acquired before the pixel is read
    // and released as 0 again for the next user.
    ASSERT_EQ(context_->preview_mutex->AcquireSync(0, 1000), S_OK);
    // Opaque green: alpha and green are FF, red and blue 00.
    EXPECT_EQ(test_support::ReadTexturePixel(context_->render_device.device, context_->render_device.context,
                                             context_->preview_texture),
              0xFF00FF00u);
    EXPECT_TRUE(SUCCEEDED(context_->preview_mutex->ReleaseSync(0)));

    player_core::PreviewFrame cleared;
    cleared.request_id = 2;
    cleared.cleared = 1;
    OnPreviewFrameReady(context_.get(), &cleared);
    // Clearing the preview also lets go of the texture, before the backend behind it is taken
    // down.
    EXPECT_EQ(context_->preview_texture, nullptr);
    // The backend is a local of this test, so the context must not keep its address.
    context_->preview_backend.store(nullptr);
    PreviewBackend::OnVideoCleanup(opaque);
    backend.DetachPlayer();
    ShutdownD3DRenderer(context_.get());
    DestroyWindow(output);
}

TEST_F(EngineCallbacks, VoiceFileOpensTheFilmAndSeeksOnlyToAPosition) {
    const std::wstring form = test_support::WriteShellTestForm(L"engine_callbacks_voice.fmx");
    test_support::LoadShellTestLayers(context_.get(), form);
    // An empty path and a null context are refused before anything is opened.
    EXPECT_FALSE(OnVoiceFileDownloaded(context_.get(), L"", 1000));
    EXPECT_FALSE(OnVoiceFileDownloaded(nullptr, L"C:\\film.mkv", 1000));
    const test_support::TempDir folder;
    const std::wstring film = folder.Write(L"film.mkv", "film");  // readable, so the open examines it

    struct Row {
        int64_t time_ms;
        size_t seeks;
    };
    // Only a positive time seeks: 0 and -5 open the film without one, 65000 seeks once.
    for (const Row row : {Row{0, 0}, Row{-5, 0}, Row{65000, 1}}) {
        // Calls and OSD text are cleared in each round, so counts and text belong to that row
        // alone.
        fake_vlc::ClearCalls();
        test_support::ClearOsdText(context_.get());
        EXPECT_TRUE(OnVoiceFileDownloaded(context_.get(), film, row.time_ms));
        EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_time(").size(), row.seeks) << row.time_ms;
        EXPECT_EQ(test_support::OsdText(context_.get()), L"Plik Dadoriz AI pobrany");
    }
    // The recorded calls are those of the last row, the only one with a seek.
    const std::vector<std::string> seeks = fake_vlc::CallsStartingWith("libvlc_media_player_set_time(");
    ASSERT_EQ(seeks.size(), 1u);
    // The time is given in milliseconds and reaches libVLC in microseconds: 65000 becomes
    // 65000000.
    EXPECT_NE(seeks[0].find("65000000"), std::string::npos) << seeks[0];
    DeleteFileW(form.c_str());
}

// --- The relayout thread

int relayout_renders = 0;
unsigned relayout_width = 0;

// The function table takes plain functions without user data, so the results go into globals.
void CountRender(render_context*, unsigned width) {
    ++relayout_renders;
    relayout_width = width;
}

// Only the first entry is filled; the other six stay null.
constexpr OverlayWindowFunctions kCountingFunctions = {CountRender, nullptr, nullptr, nullptr,
                                                       nullptr,     nullptr, nullptr};

class RelayoutThread : public EngineCallbacks {
protected:
    void SetUp() override {
        EngineCallbacks::SetUp();
        form_ = test_support::WriteShellTestForm(L"engine_callbacks_relayout.fmx");
        test_support::LoadShellTestLayer(context_.get(), form_, OverlayLayerId::TopMenu, "PanelTopMenu", true);
        test_support::LoadShellTestLayer(context_.get(), form_, OverlayLayerId::BottomMenu, "PanelBottomMenu", true);
        // Everything the thread reads is in place before it starts; without both events it would
        // return at once.
        context_->overlay_window_functions = &kCountingFunctions;
        // Manual reset: once set, stop stays visible to every later check and wait.
        context_->relayout_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // Auto reset: each wait that succeeds uses up the wake, which is how the thread joins
        // several wakes into one.
        context_->relayout_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        // Reset before the thread exists, because the globals keep their values from one test to
        // the next.
        relayout_renders = 0;
        thread_ = CreateThread(nullptr, 0, &OverlayRelayoutThread, context_.get(), 0, nullptr);
        ASSERT_NE(thread_, nullptr);
    }
    void TearDown() override {
        if (thread_ != nullptr) {
            // The thread uses the events and the context, so it is stopped and waited for before
            // the handles are closed and the base frees the context.
            SetEvent(context_->relayout_stop_event);
            WaitForSingleObject(thread_, 5000);
            CloseHandle(thread_);
        }
        CloseHandle(context_->relayout_stop_event);
        CloseHandle(context_->relayout_wake_event);
        DeleteFileW(form_.c_str());
        EngineCallbacks::TearDown();
    }
    // Takes no lock itself: once the thread runs, the caller holds relayout_lock exclusively so
    // that the thread cannot read a half-written request.
    void Request(int32_t width, int32_t height) {
        ++context_->relayout_request.generation;
        context_->relayout_request.width = width;
        context_->relayout_request.height = height;
        SetEvent(context_->relayout_wake_event);
    }
    // The posts of the next `ms` milliseconds.
    std::vector<WPARAM> PostsWithin(DWORD ms) {
        std::vector<WPARAM> posts;
        const uint64_t until = GetTickCount64() + ms;
        // Runs for the whole time even after a message has come, so that a surplus post is noticed
        // too.
        while (GetTickCount64() < until) {
            for (WPARAM p : TakeMessages(window_, WM_PLAYER_OVERLAY_RELAYOUT)) posts.push_back(p);
            Sleep(5);
        }
        return posts;
    }

    std::wstring form_;
    HANDLE thread_ = nullptr;
};

TEST_F(RelayoutThread, ABurstOfSizesRendersBothMenusOnceAtTheLastSize) {
    {
        // Holding the lock keeps the thread from reading a request until all ten are stored.
        ExclusiveSrwLock lock(&context_->relayout_lock);
        // The last round leaves generation 10, width 800 + 9 * 10 = 890 and height 459.
        for (int i = 0; i < 10; ++i) Request(800 + i * 10, 450 + i);
        // Long enough for the thread to wake and pass its 33 ms pauses.
        Sleep(100);  // the thread waits for the lock
    }
    // A vector with the single element 10: one post, carrying the last generation.
    EXPECT_EQ(PostsWithin(600), std::vector<WPARAM>{10});
    // One pass renders two layers, the top and the bottom menu, so 2 means a single pass.
    EXPECT_EQ(relayout_renders, 2) << "layers 0 and 1, once";
    EXPECT_EQ(relayout_width, 890u);

    // A wake without a new generation renders nothing.
    SetEvent(context_->relayout_wake_event);
    // The generation is still 10, which the thread has already handled, so it goes back to waiting
    // without a post.
    EXPECT_TRUE(PostsWithin(300).empty());
    EXPECT_EQ(relayout_renders, 2);

    // Stop ends the thread at once.
    const uint64_t start = GetTickCount64();
    SetEvent(context_->relayout_stop_event);
    // TearDown sets stop and waits again, which is harmless for a thread that has ended.
    EXPECT_EQ(WaitForSingleObject(thread_, 1000), WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount64() - start, 1000u);
    // Starts at 1 so that the 0 below must come from the thread.
    DWORD code = 1;
    GetExitCodeThread(thread_, &code);
    EXPECT_EQ(code, 0u);
}

}  // namespace
