// The menu commands, the context menu, the snapshot key, the panels'
// auto-hide and the end of media in the real player (the test variant):
// entries are run by id through the variant's seam, the context menu is the
// real one, opened by a right click and driven by keys, and the power
// action after playback is only recorded (power_requests.txt).

#include "player/app/program_e2e.h"

#include "player/app/window_messages.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;

namespace {

using ProgramCommands = PlayerProgramTest;

constexpr size_t kTopMenuLayer = 0;
constexpr size_t kBottomMenuLayer = 1;

bool MenusHidden(const nlohmann::json& report) {
    return report.contains("layers") && !report["layers"][kTopMenuLayer].get<bool>() &&
           !report["layers"][kBottomMenuLayer].get<bool>();
}

HWND OpenMenu(const Player& player) { return FindProcessWindow(player.process_id(), L"#32768", nullptr); }

// The clip loops (repeat on), so the bars stay on screen; remote control is off.
TEST_F(ProgramCommands, MenusKeysAndTheContextMenuWorkInTheRealPlayer) {
    Seed("[General]\r\nrepeat1=1\r\nrepeat2=0\r\nRemoteOn=0\r\nSnapShotDest=1\r\nAutoResume=1\r\n");
    test_support::TempDir temp;
    const fs::path media = temp.path() / L"clip.mp4";
    fs::copy_file(StandinMedia() / L"clip.mp4", media);
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";

    Player player(VariantPlayer(), media);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    EXPECT_EQ(WaitForClient(window, 528, 396).cx, 528) << "the 4:3 clip's window";
    EXPECT_TRUE(PrintStartUpFigures(controller, window)) << "no video picture presented";

    // The menus slide out after a few seconds of playing (and come back after a key, below).
    EXPECT_TRUE(WaitFor([&] { return MenusHidden(controller.Report(window)); }, 10000)) << "the menus stay";
    std::string picture = DumpFrame(window, frame);
    EXPECT_EQ(MatchingBars(ReadBmp(picture), false), 7) << "the bars on screen";
    EXPECT_GT(LitShareIn(ScreenPictureOf(window), 0.25, 0.25, 0.75, 0.75), 0.5) << "the screen shows the window black";

    // With remote control off, codes and queries do nothing.
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_PLAYER_REMOTE_COMMAND, 1, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(controller.Query(window, "state"));
    nlohmann::json report = controller.Report(window);
    EXPECT_TRUE(report.value("playing", false));
    EXPECT_TRUE(MenusHidden(report)) << "an ignored code revealed the menus";
    EXPECT_EQ(controller.TextCount(), 0u);

    // Repeat: the clip starts again at its end.
    const uint32_t generation = controller.Report(window).value("media_generation", 0u);
    EXPECT_TRUE(WaitFor([&] {
        const nlohmann::json now = controller.Report(window);
        return now.value("media_generation", 0u) > generation && now.value("playing", false);
    }, 10000)) << "no repeat";

    // F12 writes <stem>_snapshot1.jpg beside the clip, showing the bars.
    PressKey(window, VK_F12);
    const fs::path snapshot = temp.path() / L"clip_snapshot1.jpg";
    ASSERT_TRUE(WaitFor([&] { return fs::exists(snapshot) && fs::file_size(snapshot) > 0; }, 5000)) << "no snapshot";
    WaitFor([&] { return !controller.Report(window).value("osd_text", std::string()).empty(); }, 2000);
    const std::string jpeg = ReadAll(snapshot);
    ASSERT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg.substr(0, 3), std::string("\xFF\xD8\xFF", 3)) << "not a JPEG";
    EXPECT_EQ(MatchingBars(DecodeImageFile(snapshot), false), 7) << "the snapshot does not show the bars";
    EXPECT_FALSE(controller.Report(window).value("osd_text", std::string()).empty()) << "no OSD text after F12";

    // Menu commands by entry id: the mirror shows in the picture, the resume toggle in the settings.
    ASSERT_TRUE(RunMenuCommand(window, "MFFlipHorizontal"));
    EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("flip_horizontal", false); }, kStateWaitMs));
    EXPECT_TRUE(WaitFor([&] { return MatchingBars(ReadBmp(DumpFrame(window, frame)), true) == 7; }, 5000))
        << "the mirrored bars";
    ASSERT_TRUE(RunMenuCommand(window, "MFFlipHorizontal"));
    EXPECT_TRUE(WaitFor([&] { return MatchingBars(ReadBmp(DumpFrame(window, frame)), false) == 7; }, 5000));
    ASSERT_TRUE(RunMenuCommand(window, "MAutoResume"));
    EXPECT_TRUE(WaitFor([&] { return !controller.Report(window).value("auto_resume", true); }, kStateWaitMs));

    // Keys, media keys and the wheel.
    auto value = [&](const char* key) { return controller.Report(window)[key]; };
    PressKey(window, VK_SPACE);
    EXPECT_TRUE(WaitFor([&] { return !value("playing").get<bool>(); }, kStateWaitMs)) << "space did not pause";
    PressKey(window, VK_SPACE);
    EXPECT_TRUE(WaitFor([&] { return value("playing").get<bool>(); }, kStateWaitMs)) << "space did not play";
    SendMessageTimeoutW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                        MAKELPARAM(0, APPCOMMAND_MEDIA_PLAY_PAUSE | FAPPCOMMAND_KEY), SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(WaitFor([&] { return !value("playing").get<bool>(); }, kStateWaitMs)) << "the media key did not pause";
    SendMessageTimeoutW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                        MAKELPARAM(0, APPCOMMAND_MEDIA_PLAY_PAUSE | FAPPCOMMAND_KEY), SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(WaitFor([&] { return value("playing").get<bool>(); }, kStateWaitMs)) << "the media key did not play";
    PressKey(window, 'M');
    EXPECT_TRUE(WaitFor([&] { return value("muted").get<bool>(); }, kStateWaitMs)) << "M did not mute";
    SendMessageTimeoutW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window),
                        MAKELPARAM(0, APPCOMMAND_VOLUME_MUTE | FAPPCOMMAND_KEY), SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(WaitFor([&] { return !value("muted").get<bool>(); }, kStateWaitMs)) << "the mute key did not unmute";
    const int volume = value("volume").get<int>();
    ASSERT_TRUE(WaitFor([&] { return MenusHidden(controller.Report(window)); }, 10000));
    PressKey(window, VK_UP);
    EXPECT_TRUE(WaitFor([&] { return value("volume").get<int>() == volume + 8; }, kStateWaitMs)) << "up";
    EXPECT_TRUE(WaitFor([&] { return !MenusHidden(controller.Report(window)); }, kStateWaitMs)) << "a key did not show the menus";
    EXPECT_FALSE(value("osd_text").get<std::string>().empty()) << "no OSD text after a key";
    const POINT screen = [&] {
        POINT point{264, 198};
        ClientToScreen(window, &point);
        return point;
    }();
    for (const int delta : {-WHEEL_DELTA, -WHEEL_DELTA}) {
        SendMessageTimeoutW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(screen.x, screen.y),
                            SMTO_ABORTIFHUNG, 5000, &result);
    }
    EXPECT_TRUE(WaitFor([&] { return value("volume").get<int>() == volume - 8; }, kStateWaitMs)) << "the wheel: " << value("volume");
    PressKey(window, VK_DOWN);
    EXPECT_TRUE(WaitFor([&] { return value("volume").get<int>() == volume - 16; }, kStateWaitMs)) << "down";
    // The rate stops at 0.5 and comes back to 1 in steps of 0.1.
    for (int step = 0; step < 7; ++step) PressKey(window, VK_OEM_4);
    EXPECT_TRUE(WaitFor([&] { return std::abs(value("rate").get<double>() - 0.5) < 0.01; }, kStateWaitMs)) << value("rate");
    for (int step = 0; step < 5; ++step) PressKey(window, VK_OEM_6);
    EXPECT_TRUE(WaitFor([&] { return std::abs(value("rate").get<double>() - 1.0) < 0.01; }, kStateWaitMs)) << value("rate");
    // R sets A, then B, then clears the loop.
    PressKey(window, 'R');
    EXPECT_TRUE(WaitFor([&] { return value("repeat_a_ms").get<int64_t>() >= 0; }, kStateWaitMs)) << "no A";
    const int64_t a = value("repeat_a_ms").get<int64_t>();
    EXPECT_TRUE(WaitFor([&] { return value("time_ms").get<int64_t>() > a + 200; }, kStateWaitMs));  // B must lie after A
    PressKey(window, 'R');
    EXPECT_TRUE(WaitFor([&] { return value("repeat_b_ms").get<int64_t>() > value("repeat_a_ms").get<int64_t>(); }, kStateWaitMs))
        << "no B";
    PressKey(window, 'R');
    EXPECT_TRUE(WaitFor([&] { return value("repeat_a_ms").get<int64_t>() < 0 && value("repeat_b_ms").get<int64_t>() < 0; },
                        3000))
        << "the loop stays";

    // A double click on the bare video (the menus slid out) toggles full screen.
    ASSERT_TRUE(WaitFor([&] { return MenusHidden(controller.Report(window)); }, 10000));
    PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(264, 198));
    EXPECT_TRUE(WaitFor([&] { return value("full_screen").get<bool>() && ClientOf(window).cx == 1280; }, kStateWaitMs))
        << "no full screen";
    ASSERT_TRUE(WaitFor([&] { return MenusHidden(controller.Report(window)); }, 10000));
    PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(640, 512));
    EXPECT_TRUE(WaitFor([&] { return !value("full_screen").get<bool>() && ClientOf(window).cx == 528; }, kStateWaitMs))
        << "full screen stays";

    // Minimised, the video pauses.
    PressKey(window, 'Z');
    EXPECT_TRUE(WaitFor([&] { return IsIconic(window) && !value("playing").get<bool>(); }, kStateWaitMs)) << "plays on minimised";
    ShowWindowAsync(window, SW_RESTORE);
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(window); }, kStateWaitMs));
    if (!value("playing").get<bool>()) PressKey(window, VK_SPACE);
    EXPECT_TRUE(WaitFor([&] { return value("playing").get<bool>(); }, kStateWaitMs));

    // The context menu: a right click opens the main menu while the player keeps answering; Escape closes it.
    const POINT centre{264, 198};
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(centre.x, centre.y));
    PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = OpenMenu(player)) != nullptr; }, 5000)) << "no menu";
    EXPECT_TRUE(controller.Report(window).value("menu_open", false)) << "the player does not answer under the menu";
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(WaitFor([&] { return OpenMenu(player) == nullptr && !controller.Report(window).value("menu_open", true); },
                        5000))
        << "Escape left the menu open";

    // A keyboard choice runs: from the bottom up, past "close" and the separator, "settings".
    // Closing the settings window saves.
    std::error_code ignored;
    fs::remove(folder_ / L"SettingsX.ini", ignored);
    PostMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(centre.x, centre.y));
    PostMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    ASSERT_TRUE(WaitFor([&] { return (menu = OpenMenu(player)) != nullptr; }, 5000)) << "no menu";
    for (const WPARAM key : {WPARAM(VK_UP), WPARAM(VK_UP), WPARAM(VK_RETURN)}) PostMessageW(menu, WM_KEYDOWN, key, 1);
    HWND settings = player.WaitForWindow(L"DEVUrorovSettingsWindow", nullptr, 10000);
    EXPECT_NE(settings, nullptr) << "the menu's settings entry did not open the settings window";
    if (settings != nullptr) {
        EXPECT_TRUE(controller.Report(window).value("settings_window", false));
        PostMessageW(settings, WM_CLOSE, 0, 0);
        EXPECT_TRUE(WaitFor([&] { return !controller.Report(window).value("settings_window", true); }, 5000));
        EXPECT_NE(ReadAll(folder_ / L"SettingsX.ini").find("AutoResume=false"), std::string::npos)
            << "closing the settings window did not save";
    }
    EXPECT_TRUE(WaitFor([&] { return OpenMenu(player) == nullptr; }, 5000));

    // After playback: hibernate is chosen; the countdown starts at the end (before the repeat),
    // and once the time is up the request is only recorded.
    const fs::path requests = VariantPlayer().parent_path() / L"power_requests.txt";
    fs::remove(requests, ignored);
    ASSERT_TRUE(RunMenuCommand(window, "MCloseHibernate"));
    EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("after_playback_action", 0) == 3; }, kStateWaitMs));
    auto play_to_the_countdown = [&] {
        if (!controller.Report(window).value("playing", false)) PressKey(window, VK_SPACE);
        return WaitFor([&] { return controller.Report(window).value("after_playback_seconds", 0) > 0; }, 15000);
    };
    ASSERT_TRUE(play_to_the_countdown()) << "no countdown at the end";
    EXPECT_FALSE(controller.Report(window).value("osd_text", std::string()).empty()) << "no countdown text";
    // A press of the middle button cancels the countdown; the action stays chosen.
    PostMessageW(window, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(centre.x, centre.y));
    PostMessageW(window, WM_MBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
    EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("after_playback_seconds", 0) < 0; }, kStateWaitMs))
        << "the press did not cancel";
    EXPECT_EQ(controller.Report(window).value("after_playback_action", 0), 3);
    ASSERT_TRUE(play_to_the_countdown()) << "no countdown after the cancelled one";
    EXPECT_FALSE(fs::exists(requests));
    ASSERT_TRUE(AdvanceClock(window, 31000));
    EXPECT_TRUE(WaitFor([&] { return ReadAll(requests).find("Hibernate") != std::string::npos; }, 5000))
        << "no hibernate request: " << ReadAll(requests);
    EXPECT_TRUE(IsWindow(window));

    // Power off runs the end-of-session clean-up (the settings saved) before its request.
    ASSERT_TRUE(RunMenuCommand(window, "MCloseNormal"));
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("after_playback_action", 0) == 1; }, kStateWaitMs));
    ASSERT_TRUE(play_to_the_countdown()) << "no countdown for the power-off";
    fs::remove(folder_ / L"SettingsX.ini", ignored);
    ASSERT_TRUE(AdvanceClock(window, 31000));
    EXPECT_TRUE(WaitFor([&] { return ReadAll(requests).find("PowerOff") != std::string::npos; }, 5000))
        << "no power-off request: " << ReadAll(requests);
    EXPECT_NE(ReadAll(folder_ / L"SettingsX.ini").find("AutoResume=false"), std::string::npos)
        << "the settings were not saved before the power-off";
    EXPECT_EQ(ReadAll(requests), "Hibernate\r\nPowerOff\r\n");

    // "Close DEVUrorov" after playback ends the program with 0, its settings saved.
    ASSERT_TRUE(RunMenuCommand(window, "MCloseDEVUrorov"));
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("after_playback_action", 0) == 7; }, kStateWaitMs));
    ASSERT_TRUE(play_to_the_countdown()) << "no countdown for the close";
    ASSERT_TRUE(AdvanceClock(window, 31000));
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_EQ(player.ExitCode(), 0u);
    EXPECT_EQ(ReadAll(requests).find("ClosePlayer"), std::string::npos);
    const std::string saved = ReadAll(folder_ / L"SettingsX.ini");
    EXPECT_NE(saved.find("AutoResume=false"), std::string::npos) << saved;
}

// Wine has no CD drive: the audio-CD entry says so and leaves the playing
// clip and the playlist as they were.
TEST_F(ProgramCommands, TheAudioCdEntryFindsNoDriveAndChangesNothing) {
    Seed("[General]\r\nrepeat1=1\r\nrepeat2=0\r\nRemoteOn=0\r\n");
    test_support::TempDir temp;
    const fs::path media = temp.path() / L"clip.mp4";
    fs::copy_file(StandinMedia() / L"clip.mp4", media);
    Player player(VariantPlayer(), media);
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).value("playing", false); }, 20000)) << "never played";
    const nlohmann::json before = controller.Report(window);

    ASSERT_TRUE(RunMenuCommand(window, "MOpenAudioCD"));
    const std::string no_drive[] = {"No Audio CD drive found", "Nie znaleziono napędu Audio CD"};
    EXPECT_TRUE(WaitFor([&] {
        const std::string text = controller.Report(window).value("osd_text", std::string());
        return text == no_drive[0] || text == no_drive[1];
    }, 15000)) << controller.Report(window).value("osd_text", std::string());
    const nlohmann::json after = controller.Report(window);
    EXPECT_TRUE(after.value("playing", false));
    EXPECT_EQ(after["path"], before["path"]);
    EXPECT_EQ(after["playlist"], before["playlist"]);
    EXPECT_EQ(after.value("media_generation", 0u), before.value("media_generation", 0u));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

// A language entry asks whether the services' languages follow; answered
// No, the new interface language is saved all the same.
TEST_F(ProgramCommands, ALanguageEntryAsksAndSavesTheLanguage) {
    Seed("[General]\r\nRemoteOn=0\r\nSelLang=Polski\r\n");
    Player player(VariantPlayer(), fs::path());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    Controller controller;
    // Started up: the window answers the state report.
    ASSERT_TRUE(WaitFor([&] { return controller.Report(window).contains("path"); }, 20000)) << "no state report";

    // The entry runs the modal question inside the send: answer it from here.
    bool sent = false;
    std::thread entry([window, &sent] { sent = RunMenuCommand(window, "__language:English"); });
    HWND box = player.WaitForWindow(L"#32770", L"DEVUrorov", 15000);
    if (box != nullptr) {
        wchar_t text[512] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 512);
        EXPECT_NE(std::wstring(text).find(L"Dadoriz AI"), std::wstring::npos) << "the question";
        PostMessageW(box, WM_COMMAND, IDNO, 0);
    }
    entry.join();
    ASSERT_NE(box, nullptr) << "no question box; the entry was " << (sent ? "run" : "not run in time");
    EXPECT_TRUE(WaitFor([&] { return ReadAll(folder_ / L"SettingsX.ini").find("SelLang=English") != std::string::npos; },
                        5000))
        << ReadAll(folder_ / L"SettingsX.ini");
    EXPECT_TRUE(WaitFor([&] { return controller.Report(window).value("osd_text", std::string()) == "English"; }, kStateWaitMs));
    EXPECT_EQ(player.WaitForWindow(L"#32770", L"DEVUrorov", 0), nullptr) << "a second box";
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
}

}  // namespace
