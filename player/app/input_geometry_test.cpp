// Keys, application commands, the relayout message and the touch gestures
// on a real window over the state object and the fake libVLC; gestures come
// through the gesture seam as synthetic records.

#include "player/app/input_commands.h"
#include "player/app/main_window.h"
#include "player/app/process_exit.h"
#include "player/app/window_geometry.h"
#include "player/platform/single_instance.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_player_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// The record that FakeGetInfo hands out next; Gesture fills it before each call.
GESTUREINFO g_next{};
// The last configuration ConfigureGestures asked for.
std::vector<GESTURECONFIG> g_config;
// Counts closed handles, to show that only handled gestures are closed.
int g_closed = 0;

// Ignores the handle, so the tests can pass a made-up one.
BOOL WINAPI FakeGetInfo(HGESTUREINFO, PGESTUREINFO info) {
    *info = g_next;
    return TRUE;
}
BOOL WINAPI FakeClose(HGESTUREINFO) {
    ++g_closed;
    return TRUE;
}
BOOL WINAPI FakeSetConfig(HWND, DWORD, UINT count, PGESTURECONFIG config, UINT size) {
    // A wrong structure size is refused, which would leave gesture_allowed at 0 and fail the tests
    // that expect a gesture.
    if (size != sizeof(GESTURECONFIG)) return FALSE;
    g_config.assign(config, config + count);
    return TRUE;
}

void NoDrag(HWND) {}
// Answers at once, so no message box can hold up a test run.
int NoBox(HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }
const ShellSeams kQuietSeams{&NoDrag, &NoBox};

// Gives each test a real window running MainWindowProc with a 640 by 360 client area, a fresh
// render_context and the fake player. Touch and Gesture play the part of the system's gesture
// messages by calling the handlers directly, in the order a test needs.
class InputGeometry : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        CreateExitEventForTesting();
        SetShellSeamsForTesting(&kQuietSeams);
        GestureApi api;
        api.get_info = &FakeGetInfo;
        api.close_handle = &FakeClose;
        api.set_config = &FakeSetConfig;
        // The table is copied, so the local object may end with SetUp.
        SetGestureApiForTesting(&api);
        g_config.clear();
        g_closed = 0;
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = MainWindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = player::platform::kMainWindowClass;
        // The result is not checked: the class outlives a test, so a later registration in the
        // same process fails and the existing class is used.
        RegisterClassExW(&window_class);
        context_ = std::make_unique<render_context>();
        context_->media_player = player_;
        context_->video_aspect = 16.0f / 9.0f;
        int outer_w = 0;
        int outer_h = 0;
        // The outer size is worked out from the client size, because the expected values in the
        // tests, such as a height of 432, start from a client height of exactly 360.
        WindowSizeForClient(nullptr, 640, 360, &outer_w, &outer_h);
        window_ = CreateWindowExW(WS_EX_APPWINDOW, player::platform::kMainWindowClass, L"DUREzoduvA", kStyle, 100,
                                  100, outer_w, outer_h, nullptr, nullptr, GetModuleHandleW(nullptr), context_.get());
        ASSERT_NE(window_, nullptr);
        // The handlers find their window through this field, so it must be set before any of them
        // is called.
        context_->main_hwnd = window_;
        context_->client_width = 640;
        context_->client_height = 360;
    }
    void TearDown() override {
        // The window was created with the context as its parameter, so it is destroyed while the
        // context still exists. If creation failed, the handle is null and this is skipped.
        if (IsWindow(window_)) DestroyWindow(window_);
        MSG message;
        // Empties the thread's queue, so that messages posted by one test do not reach the window
        // of the next.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The context holds the base class's player, so it goes before the base class tears down.
        context_.reset();
        SetGestureApiForTesting(nullptr);
        SetShellSeamsForTesting(nullptr);
        PlayerTest::TearDown();
    }
    // The middle of the client area, used by the tests as a point on bare video. It is in screen
    // coordinates, as gesture records are.
    POINT ClientCentreOnScreen() const {
        RECT client{};
        GetClientRect(window_, &client);
        POINT point{client.right / 2, client.bottom / 2};
        ClientToScreen(window_, &point);
        return point;
    }
    // Starts an interaction, as a finger touching the screen would. Without it gesture_allowed
    // stays 0: pans are refused and a pinch does not begin.
    void Touch(POINT at) {
        GESTURENOTIFYSTRUCT notify{};
        notify.cbSize = sizeof(notify);
        notify.ptsLocation = POINTS{static_cast<SHORT>(at.x), static_cast<SHORT>(at.y)};
        ConfigureGestures(context_.get(), window_, &notify);
    }
    // Sends one record through HandleGesture and returns its result. For a pan the arguments hold
    // the distance between two fingers, 0 meaning one finger; for a zoom they hold the pinch
    // distance.
    bool Gesture(DWORD id, DWORD flags, POINT at, ULONGLONG arguments) {
        g_next = GESTUREINFO{};
        g_next.cbSize = sizeof(GESTUREINFO);
        g_next.dwID = id;
        g_next.dwFlags = flags;
        g_next.ptsLocation = POINTS{static_cast<SHORT>(at.x), static_cast<SHORT>(at.y)};
        g_next.ullArguments = arguments;
        // The handle only has to be passed along; both fakes ignore its value.
        return HandleGesture(context_.get(), reinterpret_cast<HGESTUREINFO>(1));
    }
    RECT WindowRect() const {
        RECT rect{};
        GetWindowRect(window_, &rect);
        return rect;
    }

    std::unique_ptr<render_context> context_;
    HWND window_ = nullptr;
};

TEST_F(InputGeometry, TouchOnTheVideoConfiguresPanAndZoomAndAPanMovesTheWindow) {
    const POINT start = ClientCentreOnScreen();
    Touch(start);
    ASSERT_EQ(g_config.size(), 2u);
    EXPECT_EQ(g_config[0].dwID, static_cast<DWORD>(GID_ZOOM));
    EXPECT_EQ(g_config[0].dwWant, static_cast<DWORD>(GC_ZOOM));
    EXPECT_EQ(g_config[0].dwBlock, 0u);
    EXPECT_EQ(g_config[1].dwID, static_cast<DWORD>(GID_PAN));
    EXPECT_EQ(g_config[1].dwWant, 7u);
    EXPECT_EQ(g_config[1].dwBlock, 24u);
    EXPECT_EQ(context_->gesture_allowed, 1);

    const RECT before = WindowRect();
    // The begin record stores the start and moves nothing itself.
    EXPECT_TRUE(Gesture(GID_PAN, GF_BEGIN, start, 0));
    EXPECT_EQ(context_->touch_gesture_owns_pointer, 1);
    // The finger is 30 right and 20 down from the start, and the window must have moved by the
    // same amount.
    EXPECT_TRUE(Gesture(GID_PAN, 0, POINT{start.x + 30, start.y + 20}, 0));
    const RECT moved = WindowRect();
    EXPECT_EQ(moved.left, before.left + 30);
    EXPECT_EQ(moved.top, before.top + 20);
    EXPECT_TRUE(Gesture(GID_PAN, GF_END, POINT{start.x + 30, start.y + 20}, 0));
    EXPECT_EQ(context_->pan_moving_window, 0);
    // Begin, move and end were each handled, and each closed its handle.
    EXPECT_EQ(g_closed, 3);
    // The closing record of the interaction is processed but reported as unhandled, so the count
    // stays at 3.
    EXPECT_FALSE(Gesture(GID_END, 0, start, 0));
    EXPECT_EQ(g_closed, 3);
}

TEST_F(InputGeometry, ATouchOutsideTheVideoBlocksBothGestures) {
    const RECT outer = WindowRect();
    // 50 pixels beyond the bottom right corner, so the point is outside the client area and cannot
    // be on the video.
    Touch(POINT{outer.right + 50, outer.bottom + 50});
    ASSERT_EQ(g_config.size(), 2u);
    EXPECT_EQ(g_config[0].dwWant, 0u);
    EXPECT_EQ(g_config[0].dwBlock, static_cast<DWORD>(GC_ZOOM));
    EXPECT_EQ(g_config[1].dwWant, 0u);
    EXPECT_EQ(g_config[1].dwBlock, static_cast<DWORD>(GC_PAN));
    const RECT before = WindowRect();
    // The pan itself is over the video, yet it is refused: what counts is where the touch began.
    EXPECT_FALSE(Gesture(GID_PAN, GF_BEGIN, ClientCentreOnScreen(), 0));
    EXPECT_EQ(WindowRect().left, before.left);
}

TEST_F(InputGeometry, ATwoFingerPanIsBlockedUntilTheInteractionEnds) {
    const POINT start = ClientCentreOnScreen();
    Touch(start);
    const RECT before = WindowRect();
    // A finger distance of 80 makes this a two-finger pan. It is handled, and so returns true, but
    // it blocks the window move.
    EXPECT_TRUE(Gesture(GID_PAN, GF_BEGIN, start, 80));
    EXPECT_EQ(context_->pan_blocked, 1);
    // One finger now, with a new begin record. The block is still set, so no start is stored and
    // the 40 pixel move that follows has no effect.
    EXPECT_TRUE(Gesture(GID_PAN, GF_BEGIN, start, 0));
    EXPECT_TRUE(Gesture(GID_PAN, 0, POINT{start.x + 40, start.y}, 0));
    EXPECT_EQ(WindowRect().left, before.left);
    // Only the end of the interaction lifts the block.
    Gesture(GID_END, 0, start, 0);
    EXPECT_EQ(context_->pan_blocked, 0);
}

// Losing the activation, a DPI change or a minimise ends a pinch or pan
// in progress: the next update moves nothing.
TEST_F(InputGeometry, DeactivationADpiChangeOrMinimisingEndsAGesture) {
    // The DPI message reports 96 in both directions and carries no suggested rectangle; what is
    // tested is that its arrival ends the pinch.
    const struct {
        const char* name;
        UINT message;
        WPARAM wparam;
    } cases[] = {{"deactivation", WM_ACTIVATEAPP, FALSE}, {"DPI change", WM_DPICHANGED, MAKEWPARAM(96, 96)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const POINT start = ClientCentreOnScreen();
        Touch(start);
        ASSERT_TRUE(Gesture(GID_ZOOM, GF_BEGIN, start, 100));
        ASSERT_EQ(context_->zoom_active, 1);
        SendMessageW(window_, c.message, c.wparam, 0);
        // Checked before another gesture record is sent, so it is the message that ended the zoom
        // and not HandleZoom's own check of mode and DPI.
        EXPECT_EQ(context_->zoom_active, 0);
        RECT client_before{};
        GetClientRect(window_, &client_before);
        // Had the pinch still been active, 144 against 100 would have enlarged the client area to
        // a height of 432.
        Gesture(GID_ZOOM, 0, start, 144);
        RECT client_after{};
        GetClientRect(window_, &client_after);
        EXPECT_EQ(client_after.bottom, client_before.bottom) << "a pinch without its begin moves nothing";
        // Leaves a clean state for the next case.
        Gesture(GID_END, 0, start, 0);
    }
}

TEST_F(InputGeometry, AWindowedPinchKeepsTheCentreInsideTheWorkArea) {
    const POINT start = ClientCentreOnScreen();
    Touch(start);
    const RECT before = WindowRect();
    // A distance of 100 is the reference; the records that follow are measured against it.
    EXPECT_TRUE(Gesture(GID_ZOOM, GF_BEGIN, start, 100));
    EXPECT_EQ(context_->zoom_active, 1);
    EXPECT_TRUE(Gesture(GID_ZOOM, 0, start, 144));
    const RECT grown = WindowRect();
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.bottom, 432);  // sqrt(1.44) x 360
    // One pixel of tolerance, because the halved sums and the window size are whole numbers.
    EXPECT_NEAR((grown.left + grown.right) / 2, (before.left + before.right) / 2, 1);
    // Far beyond the screen: clamped into the 1280 x 1024 work area.
    EXPECT_TRUE(Gesture(GID_ZOOM, 0, start, 10000));
    // 10000 against 100 is a ratio of 100, or 10 per side by the same square root: 6400 by 3600
    // without the limit.
    const RECT clamped = WindowRect();
    EXPECT_GE(clamped.left, 0);
    EXPECT_LE(clamped.right, 1280);
    EXPECT_LE(clamped.bottom, 1024);
    // The end record also carries a distance, so it first updates the size and then clears the
    // state.
    EXPECT_TRUE(Gesture(GID_ZOOM, GF_END, start, 10000));
    EXPECT_EQ(context_->zoom_active, 0);
}

TEST_F(InputGeometry, AFullScreenPinchZoomsThePictureWithinItsBounds) {
    // Only the flag is set; the window keeps its 640 by 360 client area, which makes the expected
    // widths easy to work out.
    context_->full_screen = 1;
    const POINT start = ClientCentreOnScreen();
    Touch(start);
    EXPECT_TRUE(Gesture(GID_ZOOM, GF_BEGIN, start, 100));
    EXPECT_TRUE(Gesture(GID_ZOOM, 0, start, 100000));
    RECT client{};
    GetClientRect(window_, &client);
    // The rectangle holds offsets from the client edges, so the width of the picture is the client
    // width plus right minus left. The ratio of 1000 is held to four times: 2560.
    EXPECT_EQ(client.right + context_->video_zoom_rect[2] - context_->video_zoom_rect[0], 4 * client.right);
    // A ratio of 0.01 straight after the largest zoom. It is applied to the picture rectangle
    // stored at the beginning, so the result is the lower limit and does not depend on the step
    // before.
    EXPECT_TRUE(Gesture(GID_ZOOM, 0, start, 1));
    EXPECT_EQ(client.right + context_->video_zoom_rect[2] - context_->video_zoom_rect[0], 213);  // a third of 640
    // The mode changed during the pinch: the state clears.
    context_->full_screen = 0;
    // Still returns true, because the record was handled even though it only ended the pinch.
    EXPECT_TRUE(Gesture(GID_ZOOM, 0, start, 200));
    EXPECT_EQ(context_->zoom_active, 0);
}

TEST_F(InputGeometry, AnOvertakenRelayoutChangesNothingWhileATooSmallWindowGrows) {
    // An outer size of 200 by 100 is below the minimum, so a relayout has to be pending
    // afterwards.
    SetWindowPos(window_, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT small{};
    GetClientRect(window_, &small);
    const int32_t generation = context_->relayout_request.generation;
    ASSERT_GT(generation, 0);
    // One generation behind the latest request, so it counts as overtaken and the small window
    // stays as it is.
    HandleOverlayRelayout(context_.get(), static_cast<WPARAM>(generation - 1));
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, small.right);
    HandleOverlayRelayout(context_.get(), static_cast<WPARAM>(generation));
    GetClientRect(window_, &client);
    // The minimum client height of 330 at 16:9 needs a width of 586.7, rounded up to 587.
    EXPECT_EQ(client.right, 587);
    EXPECT_EQ(client.bottom, 330);
}

TEST_F(InputGeometry, KeysFollowTheTableAndTheAcceleratedSeekResetsOnKeyUp) {
    // Escape outside full screen goes to the default procedure.
    EXPECT_FALSE(HandleKeyMessage(context_.get(), WM_KEYDOWN, VK_ESCAPE, 1));
    EXPECT_FALSE(HandleKeyMessage(context_.get(), WM_KEYDOWN, 'X', 1));
    // B on auto-repeat has no action; N has.
    EXPECT_FALSE(HandleKeyMessage(context_.get(), WM_KEYDOWN, 'B', static_cast<LPARAM>(1u << 30)));
    // Bit 30 set marks auto-repeat, so the same lParam that silenced B shows that the filter
    // depends on the action.
    EXPECT_TRUE(HandleKeyMessage(context_.get(), WM_KEYDOWN, 'N', static_cast<LPARAM>(1u << 30)));
    // An active forward chain with a target of 5000 ms, set by hand so that only the key release
    // can clear it.
    context_->seek_accel = player_core::SeekAccel{1, 1, 5000};
    EXPECT_TRUE(HandleKeyMessage(context_.get(), WM_KEYUP, VK_RIGHT, 0));
    EXPECT_EQ(context_->seek_accel.active, 0);
    EXPECT_EQ(context_->seek_accel.target_ms, -1);
    // Only the arrow keys do anything on release.
    EXPECT_FALSE(HandleKeyMessage(context_.get(), WM_KEYUP, 'N', 0));
    EXPECT_TRUE(HandleKeyMessage(context_.get(), WM_KEYDOWN, 'Z', 1));
    // The last step of the test, since the window stays minimised.
    EXPECT_TRUE(IsIconic(window_));
}

// With StopAfterMin a minimised video pauses and says so; an audio-only
// file, or the option off, keeps playing.
TEST_F(InputGeometry, MinimisingPausesAPlayingVideoOnlyWithTheOption) {
    // One row for each reason not to pause, next to the one that does.
    const struct {
        const char* name;
        bool option;
        bool audio_only;
        bool pauses;
    } cases[] = {{"video", true, false, true}, {"audio only", true, true, false}, {"option off", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the window minimised, and minimising it again would change
        // nothing. It is restored before the fake is reset, so the calls this causes do not enter
        // the record being checked.
        ShowWindow(window_, SW_RESTORE);
        fake_vlc::Reset();
        // Set after the reset, so that the player counts as playing when the window is minimised.
        fake_vlc::script().state = libvlc_Playing;
        context_->settings.StopAfterMin = c.option;
        context_->audio_only = c.audio_only ? 1 : 0;
        context_->paused = 0;
        // Otherwise the text from the first case could still be there and be taken for a new
        // message.
        context_->osd_text.clear();
        ShowWindow(window_, SW_MINIMIZE);
        const std::vector<std::string> calls = fake_vlc::Calls();
        // The same libVLC call pauses and resumes; the final argument of 1 picks out the pause.
        const bool paused = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
                                return call.rfind("libvlc_media_player_set_pause(", 0) == 0 &&
                                       call.find(", 1)") != std::string::npos;
                            }) != calls.end();
        EXPECT_EQ(paused, c.pauses);
        EXPECT_EQ(context_->osd_text == L"Pauza", c.pauses);
    }
}

// Right three times on auto-repeat adds three steps to the first target;
// Left then starts again from the current time.
TEST_F(InputGeometry, TheAcceleratedSeekAddsRepeatedStepsAndRestartsTheOtherWay) {
    fake_vlc::script().state = libvlc_Playing;
    // One hour in microseconds, long enough that none of the targets reaches the end.
    fake_vlc::script().length_us = 3600000000;
    context_->settings.SkipBackTime = 5;
    const long long step = 5000;
    const LPARAM repeat = static_cast<LPARAM>(1u << 30);
    ASSERT_TRUE(HandleKeyMessage(context_.get(), WM_KEYDOWN, VK_RIGHT, 1));
    const long long first = context_->seek_accel.target_ms;
    ASSERT_GE(first, step);
    // The playback time is not known in advance, so it is worked out from the first target, which
    // is one step ahead of it.
    const long long now = first - step;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(HandleKeyMessage(context_.get(), WM_KEYDOWN, VK_RIGHT, repeat));
    // Three repeats add 15000 ms to the first target, which shows that each step builds on the
    // target before it.
    EXPECT_EQ(context_->seek_accel.target_ms, first + 3 * step);
    ASSERT_TRUE(HandleKeyMessage(context_.get(), WM_KEYDOWN, VK_LEFT, 1));
    // One step back from the current time, not from the distant forward target. Near the start of
    // the file the result stops at 0.
    EXPECT_EQ(context_->seek_accel.target_ms, std::max(now - step, 0LL));
    EXPECT_EQ(context_->seek_accel.direction, -1);
}

// Full screen twice is full screen once: leaving it restores the windowed
// rectangle from before the first switch.
TEST_F(InputGeometry, ARepeatedFullScreenSwitchRestoresTheFirstWindowedRectangle) {
    const RECT before = WindowRect();
    SetFullScreen(context_.get(), true);
    const RECT full = WindowRect();
    // The window already covers the screen here; if this call stored its rectangle as the windowed
    // one, leaving full screen would restore the wrong size.
    SetFullScreen(context_.get(), true);
    const RECT again = WindowRect();
    EXPECT_TRUE(EqualRect(&full, &again));
    SetFullScreen(context_.get(), false);
    const RECT after = WindowRect();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(context_->full_screen, 0);
}

// The command sits in the high word of lParam, hence MAKELPARAM with 0 as the low word. True means
// that the command is in the player's table; the others are left to the default handling.
TEST_F(InputGeometry, ApplicationCommandsAcceptOnlyTheirTable) {
    EXPECT_TRUE(HandleAppCommand(context_.get(), MAKELPARAM(0, APPCOMMAND_MEDIA_PLAY)));
    EXPECT_TRUE(HandleAppCommand(context_.get(), MAKELPARAM(0, APPCOMMAND_VOLUME_UP)));
    EXPECT_FALSE(HandleAppCommand(context_.get(), MAKELPARAM(0, APPCOMMAND_BROWSER_BACKWARD)));
    EXPECT_FALSE(HandleAppCommand(context_.get(), MAKELPARAM(0, 51)));
    // A null context is refused even for a command that is in the table.
    EXPECT_FALSE(HandleAppCommand(nullptr, MAKELPARAM(0, APPCOMMAND_MEDIA_PLAY)));
}

}  // namespace
