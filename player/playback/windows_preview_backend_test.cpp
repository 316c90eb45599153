/*
 * Exercises the preview backend by playing libVLC's part: the tests call the static video output
 * callbacks with CallbackOpaque(), in the order setup, window, output, make current, select plane,
 * swap and cleanup, then look at what PollFrame and the texture getters give. Tests that attach a
 * player use the test libVLC. The last test puts the real PreviewWorker on top, with a forwarding
 * platform in between, so that a request passes through the worker, the rendering callbacks and
 * back to the result callback. Whether a texture gets an NT handle is known only at run time, so
 * the picture tests branch on it.
 */
#include "test_support/d3d11_pixels.h"
#include "player/playback/windows_preview_backend.h"

#include "test_support/fake_vlc/fake_player_test.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace player::platform::windows {
namespace {

using Size = std::pair<unsigned, unsigned>;

// libVLC's size report, recorded.
struct SizeReports {
    // Has the signature of libvlc_video_output_resize_cb; the recorder comes back through the
    // opaque pointer given in ConnectWindow.
    static void Report(void* opaque, unsigned width, unsigned height) {
        static_cast<SizeReports*>(opaque)->sizes.emplace_back(width, height);
    }
    // In order of arrival with repeats kept, so the number of reports can be checked too. It needs
    // no lock, because the tests using it drive the backend from their own thread.
    std::vector<Size> sizes;
};

// The backend keeps `reports` for later size changes, so it must live until the player is detached
// or the last SetFrameSize is done. The mouse functions are null, as no test sends mouse input.
void ConnectWindow(PreviewBackend& backend, SizeReports* reports) {
    PreviewBackend::OnVideoWindow(backend.CallbackOpaque(), &SizeReports::Report, nullptr, nullptr, nullptr,
                                  reports);
}

TEST(PreviewBackendTest, FrameSizeIsReportedOnlyOnceLibvlcGaveItsCallback) {
    PreviewBackend backend;
    SizeReports reports;
    backend.SetFrameSize(640, 360);  // stored only
    EXPECT_TRUE(reports.sizes.empty());
    // Connecting reports the stored size at once, which is the first of the three expected
    // entries.
    ConnectWindow(backend, &reports);
    // Zeros are replaced one dimension at a time: 0 x 0 becomes 320 x 180, while 200 x 0 keeps its
    // width and becomes 200 x 180.
    backend.SetFrameSize(0, 0);
    backend.SetFrameSize(200, 0);
    const std::vector<Size> expected = {{640, 360}, {320, 180}, {200, 180}};
    EXPECT_EQ(reports.sizes, expected);
}

TEST(PreviewBackendTest, WindowWithoutARequestReportsTheDefaultSize) {
    PreviewBackend backend;
    SizeReports reports;
    ConnectWindow(backend, &reports);
    ASSERT_EQ(reports.sizes.size(), 1u);
    EXPECT_EQ(reports.sizes[0], Size(320, 180));
}

TEST(PreviewBackendTest, NothingIsReadyBeforeLibvlcAsksForAnOutput) {
    PreviewBackend backend;
    EXPECT_FALSE(backend.PollFrame().ok);
    // A device alone makes no picture: the texture comes with OnUpdateOutput, so the poll after
    // this still fails.
    ASSERT_TRUE(backend.EnsureDevice());
    const player_core::PreviewPoll poll = backend.PollFrame();
    EXPECT_FALSE(poll.ok);
    EXPECT_FALSE(poll.frame_ready);
    EXPECT_EQ(poll.width, 0);
    EXPECT_FALSE(backend.GetSharedFrame(nullptr, nullptr, nullptr));
    // Filled with junk on purpose: a failing call must overwrite its outputs with null and 0, so
    // that no caller goes on with a stale handle. Each output pointer may itself be null.
    void* handle = reinterpret_cast<void*>(1);
    int32_t width = -1;
    EXPECT_FALSE(backend.GetSharedFrame(&handle, &width, nullptr));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(width, 0);
}

// Wine gives textures no NT handle: libVLC then gets no output and the
// backend holds no texture. Where the platform shares the texture, libVLC
// gets an 8 x 8 target for a 0 x 0 request.
TEST(PreviewBackendTest, OutputForAZeroSizeIsEightByEightOrNothing) {
    PreviewBackend backend;
    libvlc_video_render_cfg_t cfg{};
    libvlc_video_output_cfg_t output{};
    // No reader device is set, so no copying pair can stand in and the call fails where textures
    // get no NT handle. Every later result is compared with `made`, which keeps the test valid on
    // both kinds of platform.
    const bool made = PreviewBackend::OnUpdateOutput(backend.CallbackOpaque(), &cfg, &output);

    void* handle = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(backend.GetSharedFrame(&handle, &width, &height), made);
    EXPECT_EQ(backend.GetSharedFrame(nullptr, nullptr, nullptr), made);
    ID3D11RenderTargetView* target = nullptr;
    EXPECT_EQ(PreviewBackend::OnVideoSelectPlane(backend.CallbackOpaque(), 0, &target), made);
    const player_core::PreviewPoll poll = backend.PollFrame();
    EXPECT_EQ(poll.ok, made);
    if (!made) {
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(target, nullptr);
        return;
    }
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 8);
    // No swap has taken place: here the poll counts the frame as ready because the texture exists.
    EXPECT_TRUE(poll.frame_ready);
    EXPECT_EQ(output.dxgi_format, 28);
    EXPECT_TRUE(output.full_range);
    EXPECT_EQ(output.colorspace, 2);
    EXPECT_EQ(output.primaries, 3);
    EXPECT_EQ(output.transfer, 2);
    EXPECT_EQ(output.orientation, 0);
    // The output has a single plane, so index 1 is refused.
    EXPECT_FALSE(PreviewBackend::OnVideoSelectPlane(backend.CallbackOpaque(), 1, &target));
}

TEST(PreviewBackendTest, SetupAddsAContextReferenceThatCleanupReleases) {
    PreviewBackend backend;
    // The pointer passed is valid but what it points to is null; setup has to refuse this before
    // using it as a backend.
    void* null_opaque = nullptr;
    libvlc_video_setup_device_info_t info{};
    EXPECT_FALSE(PreviewBackend::OnVideoSetup(&null_opaque, nullptr, &info));

    void* opaque = backend.CallbackOpaque();
    ASSERT_TRUE(PreviewBackend::OnVideoSetup(&opaque, nullptr, &info));
    auto* context = static_cast<ID3D11DeviceContext*>(info.d3d11.device_context);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(info.d3d11.context_mutex, nullptr);
    // AddRef followed by Release reads the COM reference count, because Release returns what is
    // left. The absolute number is up to the runtime, so only differences from this one are
    // checked.
    context->AddRef();
    const ULONG with_one_setup = context->Release();

    libvlc_video_setup_device_info_t second{};
    ASSERT_TRUE(PreviewBackend::OnVideoSetup(&opaque, nullptr, &second));
    EXPECT_EQ(second.d3d11.device_context, context);
    // Two setups and one cleanup leave the same count as one setup did.
    PreviewBackend::OnVideoCleanup(opaque);
    context->AddRef();
    EXPECT_EQ(context->Release(), with_one_setup);
    // This gives back the last setup reference, hence one less than with_one_setup. The backend's
    // own reference keeps the context alive, which is why `context` may still be used below.
    PreviewBackend::OnVideoCleanup(opaque);
    context->AddRef();
    EXPECT_EQ(context->Release(), with_one_setup - 1);
    // No output was ever made, so there is no writer key to take, and entering still succeeds.
    EXPECT_TRUE(PreviewBackend::OnVideoMakeCurrent(opaque, true));
}

TEST(PreviewBackendTest, ToUtf8Path) {
    PreviewBackend backend;
    // Old text in `out` shows that a failure empties it. An empty path counts as a failure, and a
    // null `out` is refused.
    std::string out = "old";
    EXPECT_FALSE(backend.ToUtf8Path(L"", &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(backend.ToUtf8Path(L"C:\\a.mkv", nullptr));
    // Covers both longer UTF-8 forms: U+017B becomes the two bytes C5 BB and U+4E2D the three
    // bytes E4 B8 AD.
    ASSERT_TRUE(backend.ToUtf8Path(L"C:\\Filmy\\\u017B\u00F3\u0142w \u4E2D.mkv", &out));
    EXPECT_EQ(out, "C:\\Filmy\\\xC5\xBB\xC3\xB3\xC5\x82w \xE4\xB8\xAD.mkv");
}

// Adds nothing to its base; the separate name groups the tests that need player_.
class PreviewBackendPlayerTest : public fake_vlc::PlayerTest {};

TEST_F(PreviewBackendPlayerTest, SwapsReachTheWorkerOnlyWhileAttached) {
    PreviewBackend backend;
    int frames = 0;
    backend.AttachPlayer(player_, [&frames] { ++frames; });
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_video_set_output_callbacks("),
              std::vector<std::string>{"libvlc_video_set_output_callbacks(p1, engine 3)"});
    // The swap calls the frame function on the calling thread, so a plain int is enough for the
    // count.
    PreviewBackend::OnVideoSwap(backend.CallbackOpaque());
    EXPECT_EQ(frames, 1);

    SizeReports reports;
    ConnectWindow(backend, &reports);
    // Detaching drops both the frame function and the size report, so a late swap cannot reach a
    // worker that has let go of the player.
    backend.DetachPlayer();
    PreviewBackend::OnVideoSwap(backend.CallbackOpaque());
    EXPECT_EQ(frames, 1);
    backend.SetFrameSize(100, 50);  // stored, not reported
    // The single entry is the one ConnectWindow caused.
    EXPECT_EQ(reports.sizes.size(), 1u);
}

using Device = test_support::TestDevice;

// `device` must be the one that owns `texture`, here the reader's, and the caller must hold the
// keyed mutex during the read.
uint32_t ReadPixel(const Device& device, ID3D11Texture2D* texture) {
    return test_support::ReadTexturePixel(device.device, device.context, texture);
}

// libVLC's rendering of one picture, as the video output thread does it.
TEST_F(PreviewBackendPlayerTest, PictureOfTheRequestedSizeReachesTheReaderOnce) {
    Device reader;
    ASSERT_NE(reader.device, nullptr);
    PreviewBackend backend;
    // Set before OnUpdateOutput, which needs the reader device to build the copying pair.
    backend.SetReaderDevice(reader.device);
    int frames = 0;
    backend.AttachPlayer(player_, [&frames] { ++frames; });
    void* opaque = backend.CallbackOpaque();

    libvlc_video_setup_device_info_t info{};
    ASSERT_TRUE(PreviewBackend::OnVideoSetup(&opaque, nullptr, &info));
    auto* context = static_cast<ID3D11DeviceContext*>(info.d3d11.device_context);
    SizeReports reports;
    ConnectWindow(backend, &reports);
    backend.SetFrameSize(64, 36);
    ASSERT_EQ(reports.sizes.back(), Size(64, 36));
    libvlc_video_render_cfg_t cfg{};
    cfg.width = 64;
    cfg.height = 36;
    libvlc_video_output_cfg_t output{};
    ASSERT_TRUE(PreviewBackend::OnUpdateOutput(opaque, &cfg, &output));
    // With an NT handle there is no copying pair to read. The cleanup comes before the skip,
    // because the setup's context reference has to be given back on this way out too.
    if (backend.GetSharedFrame(nullptr, nullptr, nullptr)) {
        PreviewBackend::OnVideoCleanup(opaque);
        GTEST_SKIP() << "the platform shares the texture by NT handle";
    }

    // The clear must lie between entering and leaving, while the writer key is held; leaving then
    // lets the reader side have its turn.
    ASSERT_TRUE(PreviewBackend::OnVideoMakeCurrent(opaque, true));
    ID3D11RenderTargetView* target = nullptr;
    ASSERT_TRUE(PreviewBackend::OnVideoSelectPlane(opaque, 0, &target));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    context->ClearRenderTargetView(target, red);
    ASSERT_TRUE(PreviewBackend::OnVideoMakeCurrent(opaque, false));
    PreviewBackend::OnVideoSwap(opaque);
    EXPECT_EQ(frames, 1);

    // Polling also flushes the context, so the clear is submitted before the reader looks at the
    // texture.
    const player_core::PreviewPoll poll = backend.PollFrame();
    EXPECT_TRUE(poll.ok);
    EXPECT_TRUE(poll.frame_ready);
    EXPECT_EQ(poll.width, 64);
    EXPECT_EQ(poll.height, 36);

    ID3D11Texture2D* texture = nullptr;
    IDXGIKeyedMutex* mutex = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(backend.GetReaderTexture(&texture, &mutex, &width, &height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 36);
    // Compared with S_OK and not tested with SUCCEEDED, because a timeout comes back as
    // WAIT_TIMEOUT, which SUCCEEDED would accept.
    ASSERT_EQ(mutex->AcquireSync(0, 1000), S_OK);
    // Opaque red lies in memory as FF 00 00 FF in the order R, G, B, A; read as a little-endian
    // 32-bit number that is 0xFF0000FF.
    EXPECT_EQ(ReadPixel(reader, texture), 0xFF0000FFu);
    EXPECT_TRUE(SUCCEEDED(mutex->ReleaseSync(0)));
    mutex->Release();
    texture->Release();
    PreviewBackend::OnVideoCleanup(opaque);
}

// The backend as the worker sees it, keeping the preview player it is given.
class KeepsPlayer : public player_core::PreviewPlatform {
public:
    explicit KeepsPlayer(std::shared_ptr<PreviewBackend> backend) : backend_(std::move(backend)) {}

    bool InitializeThread() override { return backend_->InitializeThread(); }
    void UninitializeThread() override { backend_->UninitializeThread(); }
    uint64_t NowMs() override { return backend_->NowMs(); }
    bool ToUtf8Path(const std::wstring& path, std::string* out) override { return backend_->ToUtf8Path(path, out); }
    bool EnsureDevice() override { return backend_->EnsureDevice(); }
    // The player is stored before the call is passed on, and the lock is dropped first so that it
    // is never held while the backend takes its own locks.
    void AttachPlayer(libvlc_media_player_t* player, std::function<void()> frame_arrived) override {
        {
            std::lock_guard lock(mutex_);
            player_ = player;
        }
        backend_->AttachPlayer(player, std::move(frame_arrived));
    }
    void DetachPlayer() override { backend_->DetachPlayer(); }
    bool UseHardwareDecoding() override { return backend_->UseHardwareDecoding(); }
    void CancelFrameRequest() override { backend_->CancelFrameRequest(); }
    void ResetForMedia() override { backend_->ResetForMedia(); }
    void BeginFrameRequest() override { backend_->BeginFrameRequest(); }
    void RejectFrame() override { backend_->RejectFrame(); }
    bool AcceptFrame() override { return backend_->AcceptFrame(); }
    void ConfigureMedia(libvlc_media_t* media) override { backend_->ConfigureMedia(media); }
    void SetFrameSize(uint32_t width, uint32_t height) override { backend_->SetFrameSize(width, height); }
    player_core::PreviewPoll PollFrame() override { return backend_->PollFrame(); }
    // GetSharedFrameSerial is not forwarded, so through this platform the worker gets the base
    // class's version.
    bool GetSharedFrame(void** handle, int32_t* width, int32_t* height) override {
        return backend_->GetSharedFrame(handle, width, height);
    }

    libvlc_media_player_t* Player() {
        std::lock_guard lock(mutex_);
        return player_;
    }

private:
    std::shared_ptr<PreviewBackend> backend_;
    // Guards player_, which the worker thread writes and the test thread reads.
    std::mutex mutex_;
    libvlc_media_player_t* player_ = nullptr;
};

// Collects the worker's results for the test thread. Each frame is copied under the lock and the
// waiter is woken, so the vector may only be read with `mutex` held.
struct Answers {
    static void Callback(void* user_data, const player_core::PreviewFrame* frame) {
        auto* self = static_cast<Answers*>(user_data);
        std::lock_guard lock(self->mutex);
        self->frames.push_back(*frame);
        self->changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<player_core::PreviewFrame> frames;
};

// Tries `done` about every millisecond and gives up after ten seconds, so that a hang becomes a
// failed assertion.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The worker and the backend together, with the test libVLC's video output.
TEST(PreviewBackendWorkerTest, RequestedPictureArrivesAsATextureOfTheRequestedSize) {
    fake_vlc::Reset();
    // 60 seconds in microseconds, so the requested 5000 ms lies inside the medium.
    fake_vlc::script().length_us = 60'000'000;
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    Device reader;
    ASSERT_NE(reader.device, nullptr);
    auto backend = std::make_shared<PreviewBackend>();
    backend->SetReaderDevice(reader.device);
    auto platform = std::make_shared<KeepsPlayer>(backend);
    Answers answers;
    player_core::PreviewWorker* worker =
        player_core::PreviewWorker::Create(instance, &Answers::Callback, &answers, platform);

    player_core::PreviewWorker::SetMedia(worker, L"C:\\media\\clip.mkv");
    player_core::PreviewWorker::RequestFrame(worker, 5000, 1, 64, 36, 0.0);
    // Waits for the seek and for a newest pause call ending in 0, so that playback is running when
    // the picture is drawn.
    ASSERT_TRUE(WaitUntil([] {
        const auto pauses = fake_vlc::CallsStartingWith("libvlc_media_player_set_pause(");
        return !fake_vlc::CallsStartingWith("libvlc_media_player_set_time(").empty() && !pauses.empty() &&
               pauses.back().find(", 0)") != std::string::npos;
    }));
    libvlc_media_player_t* player = platform->Player();
    ASSERT_NE(player, nullptr);

    ASSERT_TRUE(fake_vlc::StartVideoOutput(player, 64, 36));
    EXPECT_EQ(fake_vlc::ReportedVideoSizes(player), std::vector<Size>{Size(64, 36)});
    // The player's clock now says 5 seconds, which is the requested 5000 ms and the time_ms
    // expected in the answer.
    fake_vlc::script().time_us = 5'000'000;
    const bool drawn = fake_vlc::RenderVideoPicture(player, [](void* context, void* target) {
        const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        static_cast<ID3D11DeviceContext*>(context)->ClearRenderTargetView(
            static_cast<ID3D11RenderTargetView*>(target), red);
    });
    ASSERT_TRUE(drawn);
    {
        std::unique_lock lock(answers.mutex);
        ASSERT_TRUE(answers.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !answers.frames.empty(); }));
    }
    // Leaves time for a surplus answer to arrive; without it the check for exactly one frame could
    // pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(answers.mutex);
        ASSERT_EQ(answers.frames.size(), 1u);
        const player_core::PreviewFrame& frame = answers.frames[0];
        EXPECT_EQ(frame.request_id, 1);
        EXPECT_EQ(frame.has_frame, 1);
        EXPECT_EQ(frame.time_ms, 5000);
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 36);
    }

    // Wine shares no NT handle: the picture comes through the copying pair.
    if (!player_core::PreviewWorker::GetFrame(worker, nullptr, nullptr, nullptr)) {
        ID3D11Texture2D* texture = nullptr;
        IDXGIKeyedMutex* mutex = nullptr;
        ASSERT_TRUE(backend->GetReaderTexture(&texture, &mutex, nullptr, nullptr));
        ASSERT_EQ(mutex->AcquireSync(0, 1000), S_OK);
        EXPECT_EQ(ReadPixel(reader, texture), 0xFF0000FFu);
        mutex->ReleaseSync(0);
        mutex->Release();
        texture->Release();
    }

    // The output stops before the worker that owns the player goes, and the instance the worker
    // was created with is released last.
    fake_vlc::StopVideoOutput(player);
    player_core::PreviewWorker::Destroy(worker);
    vlc_lib::ReleaseInstance(instance);
}

}  // namespace
}  // namespace player::platform::windows
