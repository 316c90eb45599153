/*
 * Drives the Direct3D 11 renderer through a fake libVLC and checks the pixels it is about to
 * present. The fixture opens a small window, ties the render context to the fake player and
 * captures frames in the before-present hook. A picture is drawn into the back frame, exchanged
 * into the front frame by the swap callback, then rendered and read from the capture. The hook is
 * process-wide, so a test that installs its own puts the capture hook back before its local hook
 * data goes. The tests after the fixture ones call the subtitle arithmetic and the window size
 * callback directly.
 */
#include "player/playback/d3d11_renderer.h"

#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/renderer_fixture.h"

#include <d3d11.h>
#include <dxgi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using player_core::OverlayWindowFunctions;

namespace {

// Red is the lowest byte and alpha the highest, so opaque black is 0xFF000000 and not 0; the
// captured pixels are compared with alpha included.
constexpr uint32_t kRed = 0xFF0000FF;  // R8G8B8A8 read as little-endian uint32
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

using Capture = test_support::FrameCapture;

// Writes four quadrants (red, green / blue, white) into libVLC's target.
void DrawPattern(void* device_context, void* target) {
    auto* context = static_cast<ID3D11DeviceContext*>(device_context);
    auto* view = static_cast<ID3D11RenderTargetView*>(target);
    // GetResource and QueryInterface each add a reference, so both pointers are released here. The
    // size is read from the texture itself, which lets the pattern fit whatever size the output
    // was started with.
    ID3D11Resource* resource = nullptr;
    view->GetResource(&resource);
    ID3D11Texture2D* texture = nullptr;
    resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture));
    resource->Release();
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    std::vector<uint32_t> pixels(size_t{desc.Width} * desc.Height);
    for (uint32_t y = 0; y < desc.Height; ++y) {
        for (uint32_t x = 0; x < desc.Width; ++x) {
            // The split is at half the size, rounded down: in a 32 x 32 target, columns 0 to 15
            // are left and 16 to 31 are right.
            const bool right = x >= desc.Width / 2;
            const bool bottom = y >= desc.Height / 2;
            pixels[size_t{y} * desc.Width + x] = bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
        }
    }
    // The row pitch is in bytes, four per pixel. UpdateSubresource has taken its copy of the
    // pixels by the time it returns, so the vector may go out of scope.
    context->UpdateSubresource(texture, 0, nullptr, pixels.data(), 4 * desc.Width, 0);
    texture->Release();
}

void DrawSolid(void* device_context, void* target, const float (&colour)[4]) {
    static_cast<ID3D11DeviceContext*>(device_context)
        ->ClearRenderTargetView(static_cast<ID3D11RenderTargetView*>(target), colour);
}

class RendererTest : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        // The base class goes first because player_ is needed to start the renderer. A failed
        // ASSERT in SetUp keeps the test body from running, so the tests can use context_ without
        // checking it.
        PlayerTest::SetUp();
        ASSERT_TRUE(renderer_.Start(L"RendererTestWindow", 64, 48, player_, nullptr));
        PublishRenderParams(context_.get());
        // The context is the callback's opaque pointer, the same one the other video output
        // callbacks cast back to a render_context.
        ASSERT_TRUE(vlc_lib::SetCompositionCallback(player_, OnSubtitleComposition, context_.get()));
    }
    void TearDown() override {
        // Reverse order of SetUp: the renderer was started with player_, so it stops before the
        // base class takes the player down.
        renderer_.Stop();
        PlayerTest::TearDown();
    }

    // Renders one frame and checks the colour near each corner of the client.
    void ExpectCorners(uint32_t top_left, uint32_t top_right, uint32_t bottom_left, uint32_t bottom_right) {
        // Counting presents proves that the capture belongs to this frame; a skipped frame would
        // otherwise leave the previous picture in place and pass unnoticed.
        const int before = capture_.presents;
        RenderSwapchainFrame(context_.get());
        ASSERT_EQ(capture_.presents, before + 1);
        const uint32_t w = capture_.width;
        const uint32_t h = capture_.height;
        // The sample positions below subtract 2 from unsigned sizes, which would wrap around for a
        // tiny capture.
        ASSERT_GT(w, 4u);
        ASSERT_GT(h, 4u);
        // The samples sit one pixel inside the edges, so a border of two pixels or more would
        // show. At 64 x 48 they are (1, 1), (62, 1), (1, 46) and (62, 46), and the two inner ones
        // are (16, 12) and (48, 36).
        EXPECT_EQ(capture_.At(1, 1), top_left);
        EXPECT_EQ(capture_.At(w - 2, 1), top_right);
        EXPECT_EQ(capture_.At(1, h - 2), bottom_left);
        EXPECT_EQ(capture_.At(w - 2, h - 2), bottom_right);
        EXPECT_EQ(capture_.At(w / 4, h / 4), top_left);
        EXPECT_EQ(capture_.At(3 * w / 4, 3 * h / 4), bottom_right);
    }

    // Declared before the references below, which bind to its members in declaration order.
    test_support::RendererFixture renderer_;
    HWND& hwnd_ = renderer_.hwnd;
    std::unique_ptr<render_context>& context_ = renderer_.context;
    Capture& capture_ = renderer_.capture;
};

TEST_F(RendererTest, APictureFillsTheClientAreaTheRightWayUp) {
    ExpectCorners(kBlack, kBlack, kBlack, kBlack);  // no picture yet
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 32, 32));
    // The size reported to libVLC is the window's client area, not the 32 x 32 the output was
    // started with.
    EXPECT_EQ(fake_vlc::ReportedVideoSizes(player_), (std::vector<std::pair<unsigned, unsigned>>{{64, 48}}));
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, DrawPattern));
    // Set by OnVideoSwap when it exchanges the frames, so the whole enter, select, leave and swap
    // sequence has succeeded.
    EXPECT_EQ(context_->video_frame_available, 1);
    ExpectCorners(kRed, kGreen, kBlue, kWhite);
    ExpectCorners(kRed, kGreen, kBlue, kWhite);  // drawn again without a new picture

    // A new media shows black until its first picture.
    ResetMediaState(context_.get());
    // The textures still exist after the reset, as the next picture is drawn without starting the
    // output again.
    ExpectCorners(kBlack, kBlack, kBlack, kBlack);
    const float green[4] = {0, 1, 0, 1};
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, [&](void* c, void* t) { DrawSolid(c, t, green); }));
    ExpectCorners(kGreen, kGreen, kGreen, kGreen);

    // Frees both frames and clears video_frame_available, so the next frame is still presented, in
    // black, with no textures to read.
    ReleaseVideoFrames(context_.get());
    ExpectCorners(kBlack, kBlack, kBlack, kBlack);
}

TEST_F(RendererTest, AFrameIsSkippedWhileTheFrontPictureIsHeld) {
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 16, 16));
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, [&](void* c, void* t) { DrawSolid(c, t, red); }));
    ExpectCorners(kRed, kRed, kRed, kRed);

    IDXGIKeyedMutex* front = context_->front_frame.render_mutex;
    // Key 0 is what the video output callbacks acquire and release with too, so the keyed mutex
    // acts as a plain lock. A zero timeout means the test fails at once if a rendered frame left
    // the mutex held.
    ASSERT_EQ(front->AcquireSync(0, 0), S_OK);
    const int presents = capture_.presents;
    RenderSwapchainFrame(context_.get());
    EXPECT_EQ(capture_.presents, presents);  // nothing drawn, nothing presented
    ASSERT_EQ(front->ReleaseSync(0), S_OK);

    // The frame lock busy elsewhere: no frame either.
    {
        // The frame is rendered on another thread because this mutex is recursive: UpdateOutput
        // calls ReleaseVideoFrames, which locks it again. On the test's own thread the lock would
        // simply be granted.
        std::lock_guard lock(context_->video_frame_mutex);
        std::thread render([&] { RenderSwapchainFrame(context_.get()); });
        // Joined while the lock is still held, so the frame has to give up and return; if it
        // waited for the lock, the test would hang here.
        render.join();
    }
    EXPECT_EQ(capture_.presents, presents);
    // Both skipped frames must have let go of whatever they had taken, or this one would be
    // skipped as well.
    ExpectCorners(kRed, kRed, kRed, kRed);
}

TEST_F(RendererTest, TheHandshakeExchangesOnlyFinishedPictures) {
    // A zero size falls back to 8 x 8 in UpdateOutput, as a texture cannot be created with an
    // empty side.
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 0, 0));
    EXPECT_EQ(context_->back_frame.width, 8u);
    EXPECT_EQ(context_->back_frame.height, 8u);
    const libvlc_video_output_cfg_t output = fake_vlc::LastOutputConfig();
    // 28 is DXGI_FORMAT_R8G8B8A8_UNORM, the format both frames are created with; the two have to
    // agree.
    EXPECT_EQ(output.dxgi_format, 28);
    EXPECT_TRUE(output.full_range);
    EXPECT_EQ(output.colorspace, 2);
    EXPECT_EQ(output.primaries, 3);
    EXPECT_EQ(output.transfer, 2);
    EXPECT_EQ(output.orientation, 0);

    // The same size again keeps the textures.
    ID3D11Texture2D* back = context_->back_frame.render_texture;
    ID3D11Texture2D* front = context_->front_frame.render_texture;
    // 8 x 8 is the size the zero request ended up with, so it takes the reuse path. Equal pointers
    // show that nothing was released and created again.
    ASSERT_TRUE(fake_vlc::UpdateVideoOutput(player_, 8, 8));
    EXPECT_EQ(context_->back_frame.render_texture, back);
    EXPECT_EQ(context_->front_frame.render_texture, front);

    // Selected twice: one acquisition (a second would time out).
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, [&](void* c, void* t) { DrawSolid(c, t, blue); }, nullptr, 2));
    // The two frame structures are swapped whole: the pointers change places and no pixels are
    // copied.
    EXPECT_EQ(context_->front_frame.render_texture, back);  // exchanged
    EXPECT_EQ(context_->back_frame.render_texture, front);
    // A zero timeout only polls the event. The poll further down expects it unset, so the signal
    // of this swap must not outlast the wait and the frame rendered next.
    EXPECT_EQ(WaitForSingleObject(context_->frame_wake_event, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ExpectCorners(kBlue, kBlue, kBlue, kBlue);

    // Plane 1 does not exist; a swap without a finished picture exchanges nothing.
    ID3D11RenderTargetView* view = nullptr;
    EXPECT_FALSE(OnVideoSelectPlane(context_.get(), 1, &view));
    // The last swap cleared frame_ready and no picture was drawn since. OnVideoSwap therefore
    // returns before the exchange and before it sets the wake event.
    OnVideoSwap(context_.get());
    EXPECT_EQ(context_->front_frame.render_texture, back);
    EXPECT_EQ(WaitForSingleObject(context_->frame_wake_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The back picture held elsewhere: select fails after its wait.
    ASSERT_EQ(context_->back_frame.decode_mutex->AcquireSync(0, 0), S_OK);
    // OnVideoSelectPlane waits 1000 ms for the mutex, so this line takes about a second. As
    // frame_keyed_mutex_held stays 0, the leave call does not set frame_ready and there is nothing
    // to exchange.
    EXPECT_FALSE(fake_vlc::RenderVideoPicture(player_, nullptr));
    EXPECT_EQ(context_->front_frame.render_texture, back);
    ASSERT_EQ(context_->back_frame.decode_mutex->ReleaseSync(0), S_OK);
}

TEST_F(RendererTest, TheSwapChainFollowsTheWindowAndStretchesThePicture) {
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 32, 32));
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, DrawPattern));
    ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 0, 0, 96, 80, SWP_NOMOVE | SWP_NOZORDER));
    // frame_pending is the hold that keeps the render thread from starting a frame; the resize is
    // called here with it raised, as in the render thread test below.
    context_->frame_pending = 1;
    ResizeSwapChain(context_.get());
    EXPECT_EQ(context_->render_device.backbuffer_width, 96u);
    EXPECT_EQ(context_->render_device.backbuffer_height, 80u);
    EXPECT_EQ(context_->client_width, 96u);
    EXPECT_EQ(context_->client_height, 80u);
    EXPECT_EQ(context_->present_restart_pending, 1);
    // A square 32 x 32 picture reaches the corners of the 96 x 80 area, so it is stretched to fill
    // and not fitted with black bars.
    ExpectCorners(kRed, kGreen, kBlue, kWhite);
    EXPECT_EQ(capture_.width, 96u);
    EXPECT_EQ(capture_.height, 80u);
    EXPECT_EQ(context_->present_restart_pending, 0);  // the restart went with one present
    context_->frame_pending = 0;
}

TEST_F(RendererTest, TheRenderThreadStartsNoFrameDuringAHold) {
    // The render thread finds its stop event through the context, so it exists before the thread
    // does. It is a manual-reset event and stays set once signalled.
    context_->render_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Raised before the thread starts, or a first frame could slip through ahead of the check.
    context_->frame_pending = 1;
    HANDLE thread = CreateThread(nullptr, 0, RenderThread, context_.get(), 0, nullptr);
    // Gives the thread time to start and, if the hold did not work, to present something.
    Sleep(60);
    EXPECT_EQ(capture_.presents, 0);
    EXPECT_EQ(context_->rendering, 0);
    context_->frame_pending = 0;
    // Waits at most 200 x 5 ms, one second, and leaves as soon as a frame is presented.
    for (int i = 0; i < 200 && capture_.presents == 0; ++i) Sleep(5);
    SetEvent(context_->render_stop_event);
    // The thread uses the event and the context, so it has to end before either is taken away.
    EXPECT_EQ(WaitForSingleObject(thread, 2000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    CloseHandle(context_->render_stop_event);
    context_->render_stop_event = nullptr;
    EXPECT_GT(capture_.presents, 0);
}

// Throws out of the first frame it sees, then captures like Capture::Hook.
struct ThrowingOnce {
    Capture* capture = nullptr;
    std::atomic<int> calls{0};

    static void Hook(render_context* context, void* user) {
        auto* self = static_cast<ThrowingOnce*>(user);
        // fetch_add gives the count before the increment, so just the call that finds 0 throws.
        // Starting the counter at 1 turns the exception off.
        if (self->calls.fetch_add(1) == 0) throw std::runtime_error("frame fails");
        Capture::Hook(context, self->capture);
    }
};

// Resizes on another thread; false when it does not return within 5 s.
bool ResizeReturns(render_context* context) {
    // The resize has its own thread so that a lock left behind by a failed frame gives a false
    // result and not a test that hangs.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread resize([context, done] {
        ResizeSwapChain(context);
        SetEvent(done);
    });
    const bool returned = WaitForSingleObject(done, 5000) == WAIT_OBJECT_0;
    if (returned) {
        resize.join();
    } else {
        // Destroying a std::thread that is still joinable ends the process, so the stuck thread
        // has to be detached.
        resize.detach();  // stuck on the lock; the process ends with it
    }
    // After a timeout the handle stays open, because the detached thread may still signal it
    // later.
    if (returned) CloseHandle(done);
    return returned;
}

TEST_F(RendererTest, AFailedFrameReleasesTheRenderLock) {
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 32, 32));
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, DrawPattern));
    ThrowingOnce hook{&capture_};
    SetBeforePresentHook(&ThrowingOnce::Hook, &hook);
    // RenderSwapchainFrame lets the exception through to its caller, and the unwinding has to
    // release the locks on the way.
    EXPECT_THROW(RenderSwapchainFrame(context_.get()), std::runtime_error);
    // The hook runs before the present, so the frame that threw was never shown.
    EXPECT_EQ(capture_.presents, 0);
    ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER));
    ASSERT_TRUE(ResizeReturns(context_.get()));
    // The hook's second call captures normally, and the picture is still intact after the failure
    // and the resize.
    ExpectCorners(kRed, kGreen, kBlue, kWhite);
    EXPECT_EQ(capture_.width, 80u);
    // hook lives on this function's stack, so it must not stay installed after the test.
    SetBeforePresentHook(&Capture::Hook, &capture_);
}

// An overlay refresh whose first animation step throws.
std::atomic<int> g_overlay_steps{0};
void AnimateThrowingOnce(render_context*) {
    // The first step throws before the frame is presented; later steps just count.
    if (g_overlay_steps.fetch_add(1) == 0) throw std::length_error("overlay refresh fails");
}
// The table is filled by position: the animation step is the second entry, and the null ones are
// functions this test does without.
constexpr OverlayWindowFunctions kThrowingWindow = {nullptr, AnimateThrowingOnce, nullptr, nullptr,
                                                    nullptr, nullptr,             nullptr};

TEST_F(RendererTest, TheRenderThreadSkipsAFailedFrameAndGoesOn) {
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 32, 32));
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, DrawPattern));
    // The counter is a global, so it is reset for the exception to come again when the test is
    // repeated in one process.
    g_overlay_steps = 0;
    // Set before the thread starts, so the first refresh it makes already uses the throwing table.
    context_->overlay_window_functions = &kThrowingWindow;
    ThrowingOnce hook{&capture_};
    hook.calls = 1;  // only the overlay refresh fails
    SetBeforePresentHook(&ThrowingOnce::Hook, &hook);
    context_->render_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, RenderThread, context_.get(), 0, nullptr);
    // Up to 400 x 5 ms, two seconds, for two presents.
    for (int i = 0; i < 400 && capture_.presents < 2; ++i) Sleep(5);
    EXPECT_GE(capture_.presents, 2);
    // One step threw without a present and two more came with the two presents: 1 + 2 = 3.
    EXPECT_GE(g_overlay_steps, 3);  // the failed frame and those after it
    EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // still running
    // The UI thread's hold, then a resize.
    context_->frame_pending = 1;
    // The hold only stops new frames from starting. One already under way has to finish, shown by
    // rendering going back to 0, before the window is resized.
    for (int i = 0; i < 400 && context_->rendering != 0; ++i) Sleep(5);
    ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 0, 0, 80, 60, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_TRUE(ResizeReturns(context_.get()));
    context_->frame_pending = 0;
    // The hold is lifted first, then the thread is asked to stop; it is waited for below before
    // the hook's local data goes.
    SetEvent(context_->render_stop_event);
    EXPECT_EQ(WaitForSingleObject(thread, 2000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(thread);
    CloseHandle(context_->render_stop_event);
    context_->render_stop_event = nullptr;
    SetBeforePresentHook(&Capture::Hook, &capture_);
    EXPECT_EQ(capture_.At(1, 1), kRed);  // a later frame was drawn
}

// Each hook is only ever called with its own user pointer.
struct HookOwner {
    std::atomic<int> calls{0};
    // Counts calls that came with another owner's pointer, which happens if the function and its
    // pointer are not replaced as one.
    std::atomic<int> strangers{0};
};
// Globals, so that each hook can compare the pointer it is given with a fixed address it knows
// without being told.
HookOwner g_first_owner;
HookOwner g_second_owner;
void FirstHook(render_context*, void* user) {
    ++g_first_owner.calls;
    if (user != &g_first_owner) ++g_first_owner.strangers;
}
void SecondHook(render_context*, void* user) {
    ++g_second_owner.calls;
    if (user != &g_second_owner) ++g_second_owner.strangers;
}

TEST_F(RendererTest, TheBeforePresentHookChangesWithItsUserPointer) {
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Alternates as fast as it can, so that changes fall at many different points of the
        // frames rendered below.
        for (bool first = true; !stop; first = !first) {
            if (first) {
                SetBeforePresentHook(FirstHook, &g_first_owner);
            } else {
                SetBeforePresentHook(SecondHook, &g_second_owner);
            }
        }
    });
    for (int i = 0; i < 300; ++i) RenderSwapchainFrame(context_.get());
    stop = true;
    swapper.join();
    // Restored only after the join; the swapper could otherwise install its own hook over it.
    SetBeforePresentHook(&Capture::Hook, &capture_);
    // Without at least one call, the two zero checks below would pass without having tested
    // anything.
    EXPECT_GT(g_first_owner.calls + g_second_owner.calls, 0);
    EXPECT_EQ(g_first_owner.strangers, 0);
    EXPECT_EQ(g_second_owner.strangers, 0);
}

TEST_F(RendererTest, TheCompositionCallbackMovesTheRegionsOfEachPicture) {
    context_->settings.VerticalPercent = 100;
    // The position has to be published before the picture: OnVideoMakeCurrent copies the published
    // values when the picture begins, and the regions are moved with that copy.
    PublishRenderParams(context_.get());
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 16, 16));
    std::vector<libvlc_video_composition_region_t> regions(2);
    regions[0].kind = 1;
    regions[0].width = 100;
    regions[0].height = 20;
    regions[0].y = 5;
    regions[0].bottom_margin = 40;
    regions[0].current_offset = 10;
    regions[0].picture_width = 640;
    regions[0].picture_height = 360;
    regions[1] = regions[0];
    regions[1].kind = 4;
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, nullptr, &regions));
    // The picture is 360 high and the margin 40, so 320 is available. Position 100 gives a target
    // of 320, and 5 + 320 - 10 = 315.
    EXPECT_FLOAT_EQ(regions[0].y, 5 + 320 - 10);  // target = the whole available height
    EXPECT_FLOAT_EQ(regions[1].y, 5);             // kind 4 untouched
}

TEST_F(RendererTest, TheVisualisationRunsOnlyWithoutAPicture) {
    context_->visualization_kind = 1;
    RenderSwapchainFrame(context_.get());
    // The renderer's own kind follows the requested one once a frame without a picture has been
    // drawn.
    EXPECT_EQ(context_->visualization_renderer.kind, 1);  // drawn (a silent tap draws nothing visible)
    ExpectCorners(kBlack, kBlack, kBlack, kBlack);

    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 16, 16));
    const float red[4] = {1, 0, 0, 1};
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, [&](void* c, void* t) { DrawSolid(c, t, red); }));
    ExpectCorners(kRed, kRed, kRed, kRed);
    // visualization_kind is still 1, so it is the picture that suppresses the drawing and not a
    // changed setting.
    EXPECT_EQ(context_->visualization_renderer.kind, 0);  // reset under a picture
    EXPECT_EQ(context_->visualization_renderer.last_time, -1.0);
}

// Draws a premultiplied half-transparent red panel over the left half with
// the renderer's quad pipeline and overlay blend, as the overlay drawing
// does, then captures.
struct PanelOverlay {
    Capture* capture = nullptr;
    ID3D11ShaderResourceView* panel = nullptr;

    static void Hook(render_context* context, void* user) {
        auto* overlay = static_cast<PanelOverlay*>(user);
        RenderDevice& device = context->render_device;
        // Four vertices of x, y, z, u, v in the order of kFullQuad. x runs from -1 to 0 in clip
        // space, the left half; v is 1 at the bottom and 0 at the top.
        const float quad[20] = {-1, -1, 0, 0, 1, 0, -1, 0, 1, 1, 0, 1, 0, 1, 0, -1, 1, 0, 0, 0};
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // The old contents are discarded, so all 20 floats are written again.
        if (SUCCEEDED(device.context->Map(device.quad_vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
            std::memcpy(mapped.pData, quad, sizeof quad);
            device.context->Unmap(device.quad_vertices, 0);
        }
        // Has to match the five floats per vertex above, 20 bytes.
        const UINT stride = device.quad_stride;
        const UINT offset = 0;
        device.context->IASetVertexBuffers(0, 1, &device.quad_vertices, &stride, &offset);
        device.context->PSSetShaderResources(0, 1, &overlay->panel);
        device.context->OMSetBlendState(device.overlay_blend, nullptr, 0xFFFFFFFF);
        device.context->DrawIndexed(device.quad_index_count, 0, 0);
        // State set on the context lasts beyond this hook. Blending is switched off and the video
        // quad bound again, so that the next picture is drawn opaque and over the full area.
        device.context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
        device.context->IASetVertexBuffers(0, 1, &device.video_vertices, &stride, &offset);
        // Captured last, so that the panel is in the picture that gets checked.
        Capture::Hook(context, overlay->capture);
    }
};

TEST_F(RendererTest, OverlayPanelsBlendPremultiplied) {
    ASSERT_TRUE(fake_vlc::StartVideoOutput(player_, 16, 16));
    // An opaque blue background keeps the destination's share of the blend in a channel of its
    // own, apart from the panel's red.
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_TRUE(fake_vlc::RenderVideoPicture(player_, [&](void* c, void* t) { DrawSolid(c, t, blue); }));

    // One BGRA pixel: red at half coverage, premultiplied.
    const uint8_t pixel[4] = {0, 0, 128, 128};
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = 1;
    desc.Height = 1;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // The row pitch is 4 bytes, one BGRA pixel. The 1 x 1 texture gives the same colour wherever
    // the panel is sampled.
    const D3D11_SUBRESOURCE_DATA data{pixel, 4, 0};
    ID3D11Texture2D* texture = nullptr;
    ASSERT_TRUE(SUCCEEDED(context_->render_device.device->CreateTexture2D(&desc, &data, &texture)));
    PanelOverlay overlay{&capture_, nullptr};
    ASSERT_TRUE(SUCCEEDED(context_->render_device.device->CreateShaderResourceView(texture, nullptr, &overlay.panel)));
    SetBeforePresentHook(&PanelOverlay::Hook, &overlay);
    RenderSwapchainFrame(context_.get());
    // Before the view is released: the hook would bind it again in the next frame.
    SetBeforePresentHook(&Capture::Hook, &capture_);
    overlay.panel->Release();
    texture->Release();

    // x 8 lies in the panel, which covers columns 0 to 31 of the 64; x 56 below lies outside it.
    const uint32_t left = capture_.At(8, 24);
    // Blending that multiplied the source by its alpha once more would give 128 x 128 / 255, about
    // 64.
    EXPECT_NEAR(int(left & 0xFF), 128, 1);          // source as it is: not 64
    // Blue is in bits 16 to 23: 255 x (1 - 128 / 255) = 127.
    EXPECT_NEAR(int((left >> 16) & 0xFF), 127, 1);  // destination x (1 - alpha)
    EXPECT_EQ((left >> 8) & 0xFF, 0u);
    EXPECT_EQ(capture_.At(56, 24), kBlue);  // outside the panel
}

// --- Composition arithmetic

struct CompositionCase {
    int32_t kind;
    int32_t position;
    // Zooming needs this set; it has no influence on the vertical move.
    uint8_t full_screen;
    float window_width;
    float expected_x;
    float expected_y;
    float expected_width;
};

TEST(SubtitleComposition, MovesAndZoomsRegionsByKind) {
    // Region: x 10, y 5, 100 x 20, picture 640 x 360, bottom margin 40,
    // current offset 10, base offset 3, vertical extent 200. Zoom rectangle
    // (-64, -36, 64, 36) over a 640 x 360 window: factors 1.2.
    const CompositionCase cases[] = {
        {1, -10, 0, 640, 10, 5 + 0 - 10, 100},            // acts as 0
        {1, 0, 0, 640, 10, 5 - 10, 100},
        {1, 50, 0, 640, 10, 5 + 180 - 10, 100},          // half = min(320, 180)
        {1, 100, 0, 640, 10, 5 + 320 - 10, 100},
        {1, 130, 0, 640, 10, 5 + 320 - 10, 100},         // acts as 100
        {1, 100, 1, 640, 10, 5 + 320 - 10, 100},         // kind 1 is never zoomed
        {2, 50, 0, 640, 10, 5 + 3 + 100 - 10, 100},      // extent 200: half = min(160, 100)
        {2, 100, 0, 640, 10, 5 + 3 + 160 - 10, 100},
        {2, 0, 1, 640, -64 + 12, -36 + 1.2f * (5 + 3 - 10), 120},
        {3, 50, 0, 640, 10, 5, 100},                     // only zoomed
        {3, 50, 1, 640, -64 + 12, -36 + 6, 120},
        {3, 50, 1, 0, 10, 5, 100},                       // no window size: no zoom
        {4, 100, 1, 640, 10, 5, 100},                    // never changed
    };
    // Every case starts from fresh parameters and a fresh region, because ComposeSubtitleRegion
    // changes the region in place.
    for (const CompositionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " position " << c.position << " full screen "
                                        << int{c.full_screen} << " window " << c.window_width);
        player_core::CompositionParams params;
        params.full_screen = c.full_screen;
        params.video_window_width = c.window_width;
        // A case without a window width has no height either, so that row covers a window whose
        // size is not known yet.
        params.video_window_height = c.window_width == 0 ? 0 : 360;
        params.zoom_rect[0] = -64;
        params.zoom_rect[1] = -36;
        params.zoom_rect[2] = 64;
        params.zoom_rect[3] = 36;
        params.subtitle_position = c.position;
        libvlc_video_composition_region_t region{};
        region.kind = c.kind;
        region.x = 10;
        region.y = 5;
        region.width = 100;
        region.height = 20;
        region.picture_width = 640;
        region.picture_height = 360;
        region.bottom_margin = 40;
        region.current_offset = 10;
        region.base_offset = 3;
        region.vertical_extent = 200;
        ComposeSubtitleRegion(params, &region);
        EXPECT_FLOAT_EQ(region.x, c.expected_x);
        EXPECT_FLOAT_EQ(region.y, c.expected_y);
        EXPECT_FLOAT_EQ(region.width, c.expected_width);
    }
}

TEST(SubtitleComposition, LeavesEmptyRegionsAlone) {
    // These values would move a valid kind 2 region and widen it by 1 + 64 / 640 = 1.1, so an
    // unchanged region shows that the early return was taken.
    player_core::CompositionParams params;
    params.subtitle_position = 100;
    params.full_screen = 1;
    params.video_window_width = 640;
    params.video_window_height = 360;
    params.zoom_rect[2] = 64;
    // Each pass spoils one size: width 0, height -1, picture width 0, then picture height 0.
    for (int empty = 0; empty < 4; ++empty) {
        libvlc_video_composition_region_t region{};
        region.kind = 2;
        region.y = 5;
        region.width = empty == 0 ? 0 : 100;
        region.height = empty == 1 ? -1 : 20;
        region.picture_width = empty == 2 ? 0 : 640;
        region.picture_height = empty == 3 ? 0 : 360;
        region.vertical_extent = 200;
        const libvlc_video_composition_region_t before = region;
        ComposeSubtitleRegion(params, &region);
        // Compares the whole structure, so a change to a field not named here would be noticed
        // too.
        EXPECT_EQ(std::memcmp(&region, &before, sizeof region), 0) << empty;
    }
    OnSubtitleComposition(nullptr, nullptr);  // no-op
}

// --- The window size towards libVLC

TEST(VideoWindowSize, AMissingWindowReportsTheStoredSizeOr1280By720) {
    struct Case {
        uint32_t client_width, client_height, backbuffer_width, backbuffer_height;
        unsigned reported_width, reported_height;
    };
    const Case cases[] = {
        {800, 600, 0, 0, 800, 600},
        {0, 0, 320, 200, 320, 200},
        {0, 0, 0, 0, 1280, 720},
    };
    for (const Case& c : cases) {
        // A fresh context has no window handle, so OnVideoWindow takes its fallback path.
        auto context = std::make_unique<render_context>();
        context->client_width = c.client_width;
        context->client_height = c.client_height;
        context->render_device.backbuffer_width = c.backbuffer_width;
        context->render_device.backbuffer_height = c.backbuffer_height;
        // The report function is a plain C callback, so its lambda cannot capture anything; a
        // static can be reached without that. It outlives the case, hence the clear.
        static std::vector<std::pair<unsigned, unsigned>> reports;
        reports.clear();
        OnVideoWindow(
            context.get(), [](void*, unsigned w, unsigned h) { reports.emplace_back(w, h); }, nullptr, nullptr,
            nullptr, nullptr);
        // Exactly one report is expected for one call, even where the default is used.
        EXPECT_EQ(reports, (std::vector<std::pair<unsigned, unsigned>>{{c.reported_width, c.reported_height}}));
        EXPECT_EQ(context->client_width, c.reported_width);
        EXPECT_EQ(context->video_output_width, c.reported_width);
        EXPECT_EQ(context->video_output_height, c.reported_height);
        EXPECT_FLOAT_EQ(context->render_params.video_window_height, static_cast<float>(c.reported_height));
    }
    // Without a report function nothing is called.
    auto context = std::make_unique<render_context>();
    OnVideoWindow(context.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Zero by zero takes the default here as well, without going through the callback.
    SetVideoWindowSize(context.get(), 0, 0);
    EXPECT_EQ(context->client_width, 1280u);
    EXPECT_EQ(context->client_height, 720u);
}

}  // namespace
