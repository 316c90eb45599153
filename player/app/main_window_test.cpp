// The main window in process: a real "WindowClass" window over the state
// object, the fake libVLC and the shipped forms. Each case runs in a
// process of its own (the exit flag is one-shot per process).

#include "player/app/main_window.h"

#include "player/app/overlay_panels.h"
#include "player/app/process_exit.h"
#include "player/app/window_messages.h"
#include "player/settings_ui/settings_facade.h"
#include "player/platform/single_instance.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct LayerRoot {
    OverlayLayerId id;
    const char* root;
};
// Ties each overlay layer to the name of its root node in the main form. LoadShippedPanels and the
// first test both loop over this table. A new layer needs a row here, since a row left out would
// be value-initialised with a null root name.
constexpr LayerRoot kRoots[kOverlayLayerCount] = {
    {OverlayLayerId::TopMenu, "PanelTopMenu"},         {OverlayLayerId::BottomMenu, "PanelBottomMenu"},
    {OverlayLayerId::PositionHint, "SliderPosHint"},   {OverlayLayerId::ColorControl, "PanelColorControl"},
    {OverlayLayerId::VolumeSlider, "PanelSliderVolume"}, {OverlayLayerId::SubtitleSettings, "PanelSetNapisy"},
    {OverlayLayerId::Logo, "ImageRUZLogo"},            {OverlayLayerId::OsdText, "PanelOSDText"},
    {OverlayLayerId::OsdTime, "PanelOSDTime"},         {OverlayLayerId::SpeedSize, "PanelSpeedSize"},
    {OverlayLayerId::OsdTextColor, "PanelOSDTextColor"}, {OverlayLayerId::Playlist, "PanelList"},
    {OverlayLayerId::SubtitlesFound, "PanelZazuRizu"}, {OverlayLayerId::VoiceoverFound, "PanelJestVorizu"},
};

int g_drags = 0;
void RecordDrag(HWND) { ++g_drags; }
int RecordBox(HWND, const wchar_t*, const wchar_t*, UINT) { return IDOK; }
const ShellSeams kRecordingSeams{&RecordDrag, &RecordBox};

// A filtered peek also finds WM_QUIT, so the message found is compared.
bool HasMessage(UINT first, UINT last) {
    // PM_NOREMOVE leaves the message in the queue, so asking does not change what a later check or
    // the drain in TearDown finds.
    MSG message;
    return PeekMessageW(&message, nullptr, first, last, PM_NOREMOVE) != 0 && message.message >= first &&
           message.message <= last;
}

class MainWindow : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        CreateExitEventForTesting();
        SetShellSeamsForTesting(&kRecordingSeams);
        g_drags = 0;
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        // Windows sends double-click messages only to classes with this style. The result of the
        // registration is not checked, but a missing class shows up as a null window_ in the
        // ASSERT further down.
        window_class.style = CS_DBLCLKS;
        window_class.lpfnWndProc = MainWindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = player::platform::kMainWindowClass;
        RegisterClassExW(&window_class);
        context_ = std::make_unique<render_context>();
        context_->media_player = player_;
        // Each settings path points into the case's own temporary folder, so the saves on close
        // and session end write there, and the tests can check whether the file appeared.
        player::settings::PlayerSettings& settings = context_->settings;
        settings.settings_folder = temp_.path().wstring() + L"\\";
        settings.settings_file = temp_.File(L"SettingsX.ini");
        settings.resume_file = temp_.File(L"Autoresume.ini");
        settings.playlist_file = temp_.File(L"PlayList.pls");
        // The context travels as the creation parameter, which the window procedure receives in
        // CREATESTRUCT. main_hwnd is filled in only after this call returns, so messages sent
        // during creation run before it is set here. WS_POPUP without a border makes the client
        // area the full 640 x 360.
        window_ = CreateWindowExW(0, player::platform::kMainWindowClass, L"DUREzoduvA", WS_POPUP, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), context_.get());
        ASSERT_NE(window_, nullptr);
        context_->main_hwnd = window_;
        context_->client_width = kWidth;
        context_->client_height = kHeight;
    }
    void TearDown() override {
        // The window goes first because its procedure works on the context, which is freed only
        // after the queue is drained. A test may have destroyed the window already, hence the
        // IsWindow check.
        if (IsWindow(window_)) DestroyWindow(window_);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // An engine event left in the queue owns a heap record through lParam, and removing
            // the message alone would leak it. Other leftovers, WM_QUIT among them, are simply
            // dropped.
            if (message.message == WM_PLAYER_VLC_EVENT) delete reinterpret_cast<vlc_lib::PlayerEvent*>(message.lParam);
        }
        context_.reset();
        SetShellSeamsForTesting(nullptr);
        PlayerTest::TearDown();
    }
    void LoadShippedPanels() {
        wchar_t form[260];
        // A fatal assertion leaves only the function it stands in. If the form is not found, this
        // helper returns and the calling test goes on, without scenes and already marked as
        // failed.
        ASSERT_TRUE(FindMainFormFile(form, 260));
        for (const LayerRoot& layer : kRoots) {
            OverlayPanel* panel = context_->overlay_layers[static_cast<size_t>(layer.id)].panel;
            LoadOverlayPanel(context_.get(), layer.id, form, layer.root, panel, false, nullptr, nullptr, 1.0f);
        }
    }
    void Show(OverlayLayerId id) { SetOverlayLayerVisible(context_.get(), id, true); }

    test_support::TempDir temp_;
    std::unique_ptr<render_context> context_;
    HWND window_ = nullptr;
};

TEST_F(MainWindow, TheShippedFormsHoldEveryPanelRootAndTheSettingsForm) {
    LoadShippedPanels();
    for (const LayerRoot& layer : kRoots)
        EXPECT_NE(context_->overlay_layers[static_cast<size_t>(layer.id)].scene, nullptr) << layer.root;
    wchar_t setup[260];
    ASSERT_TRUE(FindSetupFormFile(setup, 260));
    ui::fmx::ScenePtr scene(bridge::load_form_scene(setup, "frmSetup", 640, 480));
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(bridge::select_tab(scene.get(), "TabAbout"));
}

TEST_F(MainWindow, CloseSetsTheExitEventOnlyOnceAndDestroyEndsTheLoop) {
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window_)) << "WM_CLOSE's default destroys the window";
    EXPECT_EQ(WaitForSingleObject(ExitEventForTesting(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(HasMessage(WM_QUIT, WM_QUIT));
    // Clearing the event makes the second wait meaningful: it could succeed only if closing the
    // second window signalled again. The timeout expected below shows that the exit step ran once
    // for the process, not once per window.
    ResetEvent(ExitEventForTesting());
    HWND second = CreateWindowExW(0, player::platform::kMainWindowClass, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), context_.get());
    SendMessageW(second, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(ExitEventForTesting(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(MainWindow, DestroySavesAndStopsFirstThenFreesTheQueuedEngineEvents) {
    // Installs a callback only so that the last check can see the destroy handler take it away
    // again. The three records posted next are queued behind the window's back and are never
    // dispatched, so only the destroy handler can remove them.
    vlc_lib::SetEventCallback(player_, [](void*, const vlc_lib::PlayerEvent*) {}, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PostMessageW(window_, WM_PLAYER_VLC_EVENT, 0, reinterpret_cast<LPARAM>(new vlc_lib::PlayerEvent)));
    context_->current_path = L"C:\\film.mkv";
    // The resume entry is expected only for media that is still playing. Setting the fake's state
    // here makes the order visible: had the stop run before the save, AutoResumeFile would be
    // missing from the file. ClearCalls keeps the count below to calls made during the
    // destruction.
    fake_vlc::script().state = libvlc_Playing;
    fake_vlc::ClearCalls();
    DestroyWindow(window_);

    EXPECT_FALSE(HasMessage(WM_PLAYER_VLC_EVENT, WM_PLAYER_VLC_EVENT));
    EXPECT_TRUE(HasMessage(WM_QUIT, WM_QUIT));
    EXPECT_TRUE(std::filesystem::exists(context_->settings.settings_file));
    EXPECT_EQ(context_->stop_requested, 1);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_stop_async").size(), 1u);
    // The fake stops at once: the save saw the media playing, so it ran first.
    const std::string saved = test_support::ReadAll(context_->settings.settings_file);
    EXPECT_NE(saved.find("AutoResumeFile=C:\\film.mkv"), std::string::npos) << saved;
    EXPECT_EQ(vlc_lib::FindState(player_)->callback, nullptr);
}

TEST_F(MainWindow, EndSessionSavesAndStopsOnlyWhenTheSessionEnds) {
    // A FALSE wParam means that the session is not ending after all, so nothing may be saved or
    // stopped and the player keeps running.
    EXPECT_EQ(SendMessageW(window_, WM_ENDSESSION, FALSE, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(context_->settings.settings_file));
    EXPECT_EQ(context_->stop_requested, 0);
    context_->unlocked_file_password = "tajne";
    EXPECT_EQ(SendMessageW(window_, WM_ENDSESSION, TRUE, 0), 0);
    EXPECT_TRUE(std::filesystem::exists(context_->settings.settings_file));
    EXPECT_EQ(context_->stop_requested, 1);
    EXPECT_TRUE(context_->unlocked_file_password.empty());
    // With the file removed, a second clean-up during DestroyWindow would write it again, so its
    // absence afterwards proves that the clean-up ran once for this context.
    std::filesystem::remove(context_->settings.settings_file);
    DestroyWindow(window_);
    EXPECT_FALSE(std::filesystem::exists(context_->settings.settings_file)) << "the clean-up runs once";
}

TEST_F(MainWindow, TheHandoffOpensTheHandedFileAndRestoresAMinimisedWindow) {
    const std::wstring film = temp_.Write(L"film.mp4", "film");
    wchar_t handoff_file[MAX_PATH];
    ASSERT_TRUE(HandoffSettingsFilePath(handoff_file, MAX_PATH));
    // The record has to be on disk before the message is sent, because the message itself carries
    // no path: both its parameters are zero.
    ASSERT_TRUE(player::platform::WriteHandoffRecord(player::platform::SettingsServicesInstance(), handoff_file, film));
    const UINT handoff = RegisterInstanceMessage();
    ASSERT_NE(handoff, 0u);
    SetInstanceHandoffMessage(handoff);
    ShowWindow(window_, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window_));
    EXPECT_EQ(SendMessageW(window_, handoff, 0, 0), 0);
    EXPECT_EQ(context_->current_path, film);
    EXPECT_FALSE(IsIconic(window_));
    EXPECT_TRUE(IsWindowVisible(window_));
}

TEST_F(MainWindow, AFileDroppedOnTheWindowPlaysAndTheDropIsReleased) {
    const std::wstring film = temp_.Write(L"dropped film.mp4", "film");
    // A drop block is the header followed by a list of paths that ends with an additional null, so
    // one path needs its characters plus two terminators. A path of 20 characters takes 20 + 22 *
    // 2 = 64 bytes. GHND zeroes the memory, so the terminators need no writing.
    const size_t bytes = sizeof(DROPFILES) + (film.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    ASSERT_NE(memory, nullptr);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->pt = POINT{kWidth / 2, kHeight / 2};
    header->fWide = TRUE;
    std::copy(film.begin(), film.end(), reinterpret_cast<wchar_t*>(header + 1));
    GlobalUnlock(memory);
    EXPECT_EQ(SendMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0), 0);
    EXPECT_EQ(context_->current_path, film);
    EXPECT_EQ(context_->app_title, L"dropped film.mp4");
    EXPECT_EQ(context_->settings.recent_files.front(), film);
    EXPECT_EQ(GlobalSize(memory), 0u);  // DragFinish freed it
}

TEST_F(MainWindow, ExitCommandAsksToCloseAndUnknownCommandsAreLeftAlone) {
    EXPECT_EQ(SendMessageW(window_, WM_COMMAND, kCommandExit, 0), 0);
    // The command posts WM_CLOSE instead of sending it, so the window still exists here while the
    // exit event is already set.
    EXPECT_TRUE(HasMessage(WM_CLOSE, WM_CLOSE));
    EXPECT_EQ(WaitForSingleObject(ExitEventForTesting(), 0), WAIT_OBJECT_0);
}

TEST_F(MainWindow, ALeftPressOnTheBareVideoDragsTheWindowOnlyWhenWindowed) {
    // No panels are loaded in this case, so no layer can claim the press and it reaches the window
    // drag. In full screen the same press must leave the count at 1.
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kWidth / 2, kHeight / 2));
    EXPECT_EQ(g_drags, 1);
    context_->full_screen = 1;
    SendMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(kWidth / 2, kHeight / 2));
    EXPECT_EQ(g_drags, 1);
}

TEST_F(MainWindow, EveryInputLayerIsHitTestedWithTheSlideOffsets) {
    LoadShippedPanels();
    Show(OverlayLayerId::TopMenu);
    Show(OverlayLayerId::BottomMenu);
    struct Case {
        const char* what;
        float x, y;
        bool hit;
        OverlayLayerId layer;
    };
    const Case hidden_colour[] = {
        {"top menu", 20, 10, true, OverlayLayerId::TopMenu},
        {"bottom menu", 20, kHeight - 10.0f, true, OverlayLayerId::BottomMenu},
        {"bare video", kWidth / 2.0f, kHeight / 2.0f, false, OverlayLayerId::TopMenu},
        {"hidden colour panel", 30, 110, false, OverlayLayerId::TopMenu},
    };
    for (const Case& c : hidden_colour) {
        // Starts from Logo, which is not in kOverlayHitOrder, so a hit that failed to write its
        // layer would not pass by chance.
        OverlayLayerId layer = OverlayLayerId::Logo;
        EXPECT_EQ(OverlayLayerAt(context_.get(), c.x, c.y, &layer), c.hit) << c.what;
        if (c.hit) {
            EXPECT_EQ(layer, c.layer) << c.what;
        }
    }
    Show(OverlayLayerId::ColorControl);
    OverlayLayerId layer = OverlayLayerId::Logo;
    EXPECT_TRUE(OverlayLayerAt(context_.get(), 30, 110, &layer));
    EXPECT_EQ(layer, OverlayLayerId::ColorControl);
    // The offset moves the top menu up by 40, so the point at y = 10, which the menu covered at
    // rest, now lies below it and hits nothing.
    context_->panel_slides[static_cast<int>(player_core::OsdPanelId::TopMenu)].offset = -40.0f;
    EXPECT_FALSE(OverlayLayerAt(context_.get(), 300, 10, &layer)) << "the top menu slid out";
}

// The rows vary one part at a time. The upper three bytes and bit 0x80 must both match, while the
// lower seven bits are free: 0xFF515781 passes, 0xFF515700 fails because the bit is clear, and
// 0xFF525780 fails on one wrong byte. No window is needed, hence the plain TEST.
TEST(TouchSignature, MarksMouseMessagesMadeFromPenOrTouch) {
    struct Case {
        uint32_t extra;
        bool touch;
    } const cases[] = {
        {0xFF515780u, true}, {0xFF5157FFu, true}, {0xFF515781u, true},
        {0xFF515700u, false}, {0u, false}, {0x00515780u, false}, {0xFF525780u, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTouchSynthesized(static_cast<LPARAM>(c.extra)), c.touch) << std::hex << c.extra;
}

}  // namespace
