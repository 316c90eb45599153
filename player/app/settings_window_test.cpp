// The settings window over the shipped form: the real window, driven by
// posted clicks, with the shell and message-box seams recording.

#include "player/app/settings_window.h"

#include "player/app/main_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/remote_control.h"
#include "player/app/window_messages.h"
#include "player/platform/maker_links_service.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/fake_vlc/fake_player_test.h"
#include "test_support/temp_dir.h"
#include "ui/fmx/scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bridge = player_windows::fmx_bridge;

namespace {

// Filled by the recorders below and shared by the whole test program, so SetUp empties both before
// each window test.
std::vector<std::wstring> g_opened;
std::vector<std::wstring> g_boxes;
HINSTANCE RecordOpen(HWND, const wchar_t* target) {
    g_opened.emplace_back(target);
    // Any value above 32 counts as success; 42 keeps OpenLicensesFolder from showing its error
    // box.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}
void NoDrag(HWND) {}
int RecordBox(HWND, const wchar_t* text, const wchar_t* title, UINT) {
    // Title and text are joined with a bar so that one string comparison checks both.
    g_boxes.push_back(std::wstring(title) + L"|" + text);
    return IDOK;
}
const ShellSeams kSeams{&NoDrag, &RecordBox};

ui::fmx::InputEvent Click(const char* name) {
    ui::fmx::InputEvent event;
    event.kind = ui::fmx::InputEvent::Click;
    event.name = name;
    return event;
}

// Each row is one event with the expected action. The encoding row uses a space and the two UTF-8
// bytes C5 82, the last row shows that a ValueChanged event on a link name does nothing, and the
// empty system language gives the error only for a register click.
TEST(AboutTabAction, Table) {
    const std::string site(player::platform::kMakerSiteBase);
    const struct {
        ui::fmx::InputEvent event;
        std::string language, system_language;
        int32_t action;
        std::string url;
        const char* error_key;
    } cases[] = {
        {Click("UrlForum"), "pl", "pl", 1, site + "/", nullptr},
        {Click("UrlRegister"), "pl", "pl", 1, site + "/register?lang=pl&syslang=pl&ver=V10.0", nullptr},
        {Click("LRegister"), "pl", "pl", 1, site + "/register?lang=pl&syslang=pl&ver=V10.0", nullptr},
        {Click("UrlRegister"), "en us", "\xC5\x82", 1, site + "/register?lang=en%20us&syslang=%C5%82&ver=V10.0",
         nullptr},
        {Click("UrlRegister"), "pl", "", 3, "", "ActionError"},
        {Click("btnGoRemote"), "pl", "", 1, site + "/features/devurorov-remote", nullptr},
        {Click("btnLicenses"), "pl", "", 2, "", nullptr},
        {Click("LabelAbout"), "pl", "", 0, "", nullptr},
        {ui::fmx::InputEvent{ui::fmx::InputEvent::ValueChanged, "UrlForum"}, "pl", "pl", 0, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event.name);
        const AboutAction action = AboutTabAction(c.event, c.language, c.system_language, "V10.0");
        EXPECT_EQ(action.action, c.action);
        EXPECT_EQ(action.url, c.url);
        // EXPECT_STREQ tells a null pointer from an empty string, so both sides map null to ""
        // first.
        EXPECT_STREQ(action.error_key == nullptr ? "" : action.error_key, c.error_key == nullptr ? "" : c.error_key);
    }
    EXPECT_EQ(site.rfind("https://", 0), 0u);
}

// Every tab of the program's settings form shows its controls inside the
// window, none lying on another of the same parent.
TEST(SettingsForm, EveryTabLaysItsControlsOutApart) {
    wchar_t setup[260];
    ASSERT_TRUE(FindSetupFormFile(setup, 260));
    std::unique_ptr<ui::fmx::Scene> scene(bridge::load_form_scene(setup, "frmSetup", 640, 480));
    ASSERT_TRUE(scene);
    const ui::fmx::detail::Node* tabs = ui::fmx::detail::find_node(scene->root.get(), "TabControl1");
    ASSERT_NE(tabs, nullptr);
    for (const auto& tab : tabs->children) {
        SCOPED_TRACE(tab->name);
        // The tab is selected before the viewport is set, so the bounds read below are those of
        // the tab on show.
        ASSERT_TRUE(bridge::select_tab(scene.get(), tab->name.c_str()));
        bridge::set_scene_viewport(scene.get(), 640, 480, 1);
        // A lambda can't call itself by name, so it receives itself as the first argument in order
        // to walk the whole tree.
        const auto check_children = [](const auto& self, const ui::fmx::detail::Node& parent) -> void {
            for (size_t i = 0; i < parent.children.size(); ++i) {
                const ui::fmx::detail::Node& a = *parent.children[i];
                // An image list is a component without a visible area, so its bounds say nothing
                // about the layout.
                if (a.class_name == "TImageList") continue;
                EXPECT_GE(a.bounds.left, 0) << a.name;
                EXPECT_GE(a.bounds.top, 0) << a.name;
                EXPECT_LE(a.bounds.right, 640) << a.name;
                EXPECT_LE(a.bounds.bottom, 480) << a.name;
                // Starting at i + 1 checks each pair of siblings once and never a control against
                // itself.
                for (size_t j = i + 1; j < parent.children.size(); ++j) {
                    const ui::fmx::detail::Node& b = *parent.children[j];
                    if (b.class_name == "TImageList") continue;
                    // Two rectangles are apart if one ends before the other starts on either axis.
                    // Touching edges pass: a right edge at 100 beside a left edge at 100 is no
                    // overlap.
                    const bool apart = a.bounds.right <= b.bounds.left || b.bounds.right <= a.bounds.left ||
                                       a.bounds.bottom <= b.bounds.top || b.bounds.bottom <= a.bounds.top;
                    EXPECT_TRUE(apart) << a.name << " lies on " << b.name;
                }
                // Children are checked against the same 640 by 480 limits at every depth, but for
                // overlap only with their own siblings, since a child naturally lies on its
                // parent.
                self(self, a);
            }
        };
        check_children(check_children, *tab);
    }
}

TEST(SettingsPattern, PureFill) {
    // Both extra rules apply at the origin: 33 + 3 - 2 = 34.
    EXPECT_EQ(SettingsPatternGrey(0, 0), 34);
    // An odd sum of row and column gives the lighter square, 33 + 2; neither extra rule applies.
    EXPECT_EQ(SettingsPatternGrey(0, 1), 35);
    EXPECT_EQ(SettingsPatternGrey(1, 1), 33);
    EXPECT_EQ(SettingsPatternGrey(17, 0), 38);
}

// Creates the real settings window over the shipped form, with a temporary folder for its files
// and recorders in place of the shell and message boxes. Tests drive it through its message queue.
class SettingsWindow : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        context_.media_player = player_;
        // The seams go in before the window exists, so no click can open a real page or a blocking
        // box.
        SetShellSeamsForTesting(&kSeams);
        SetShellOpenForTesting(&RecordOpen);
        g_opened.clear();
        g_boxes.clear();
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = SettingsWindowProc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kSettingsWindowClass;
        // The result isn't checked: the class stays registered for the life of the process, so a
        // second test's call fails and the window uses the existing class.
        RegisterClassExW(&window_class);
        wchar_t setup[260];
        ASSERT_TRUE(FindSetupFormFile(setup, 260));
        context_.setup_scene.reset(bridge::load_form_scene(setup, "frmSetup", 640, 480));
        ASSERT_TRUE(context_.setup_scene);
        // A plain STATIC popup stands for the main window; it only has to be a real handle that
        // can own the remote timer.
        main_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        context_.main_hwnd = main_;
        // All paths point into the temporary folder, so the save on WM_CLOSE can't touch a user's
        // own settings.
        context_.settings.settings_folder = temp_.path().wstring() + L"\\";
        context_.settings.settings_file = temp_.File(L"SettingsX.ini");
        context_.settings.resume_file = temp_.File(L"Autoresume.ini");
        context_.settings.playlist_file = temp_.File(L"PlayList.pls");
        ShowSettingsWindow(&context_, nullptr);
        ASSERT_NE(context_.settings_hwnd, nullptr);
    }
    void TearDown() override {
        // A test that closed the window has already had settings_hwnd cleared by WM_DESTROY, so
        // there is nothing left to destroy.
        if (context_.settings_hwnd != nullptr) DestroyWindow(context_.settings_hwnd);
        DestroyWindow(main_);
        SetShellOpenForTesting(nullptr);
        SetShellSeamsForTesting(nullptr);
        context_.media_player = nullptr;
        PlayerTest::TearDown();
    }
    // Dispatches whatever is queued for this thread, timers included, and returns once the queue
    // is empty instead of waiting as GetMessageW would.
    void Pump() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // Clicks the middle of a control through the real window procedure: bounds of 100 to 140 and
    // 20 to 40 give the point (120, 30). The tab has to be selected first so that the control can
    // be hit. A failed ASSERT here leaves only this helper, not the calling test.
    void ClickAt(const char* tab, const char* name) {
        ASSERT_TRUE(bridge::select_tab(context_.setup_scene.get(), tab));
        float left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(bridge::get_node_bounds(context_.setup_scene.get(), name, &left, &top, &right, &bottom)) << name;
        const LPARAM point = MAKELPARAM(static_cast<int>((left + right) / 2), static_cast<int>((top + bottom) / 2));
        PostMessageW(context_.settings_hwnd, WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(context_.settings_hwnd, WM_LBUTTONUP, 0, point);
        Pump();
    }

    test_support::TempDir temp_;
    render_context context_;
    HWND main_ = nullptr;
};

TEST_F(SettingsWindow, AboutControlsOpenPagesAndTheLicencesBox) {
    ClickAt("TabAbout", "btnGoRemote");
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], L"https://www.devurorov.pl/features/devurorov-remote");
    ClickAt("TabAbout", "UrlRegister");
    // A register click opens a page if the system language is known and shows the error box if
    // not. Either way exactly one entry joins the earlier one.
    ASSERT_EQ(g_opened.size() + g_boxes.size(), 2u);
    if (g_opened.size() == 2) {
        EXPECT_EQ(g_opened[1].rfind(L"https://www.devurorov.pl/register?lang=", 0), 0u);
    }

    g_opened.clear();
    g_boxes.clear();
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::filesystem::path licenses = std::filesystem::path(module).parent_path() / L"licenses";
    std::error_code error;
    // The error_code overload doesn't throw on file system errors, so cleaning up can't abort the
    // test.
    std::filesystem::remove_all(licenses, error);
    ClickAt("TabAbout", "btnLicenses");
    EXPECT_TRUE(g_opened.empty());
    EXPECT_EQ(g_boxes, std::vector<std::wstring>{
                           L"DEVUrorov X|Nie można otworzyć folderu licencji. Sprawdź kompletność instalacji."});
    // With the folder in place the same click must open it, and the recorded path has no trailing
    // separator.
    std::filesystem::create_directory(licenses);
    g_boxes.clear();
    ClickAt("TabAbout", "btnLicenses");
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_opened, std::vector<std::wstring>{licenses.wstring()});
    std::filesystem::remove_all(licenses, error);
}

TEST_F(SettingsWindow, SwitchingRemoteOffEndsTheSubscriptionAndCloseSaves) {
    context_.settings.RemoteOn = true;
    // Setting and check box must both start as on: the click then unticks the box, and
    // ApplySettingsForm sees a change from on to off.
    bridge::set_node_checked(context_.setup_scene.get(), "CRemoteOn", true);
    context_.remote_hwnd = main_;
    context_.remote_last_state = "state:close";
    SetTimer(main_, TIMER_REMOTE_STATE, 500, nullptr);
    ClickAt("TabGeneral", "CRemoteOn");
    EXPECT_FALSE(context_.settings.RemoteOn);
    EXPECT_EQ(context_.remote_hwnd, nullptr);
    EXPECT_TRUE(context_.remote_last_state.empty());
    // KillTimer fails for a timer that no longer exists, which shows that the click had already
    // ended it.
    EXPECT_FALSE(KillTimer(main_, TIMER_REMOTE_STATE));

    // Copied first because closing sets the context's handle to null. SendMessageW returns only
    // after WM_CLOSE is handled, so the window is gone and the file written by the next line.
    const HWND window = context_.settings_hwnd;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(context_.settings_hwnd, nullptr);
    std::ifstream file(std::filesystem::path(context_.settings.settings_file));
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("RemoteOn=false"), std::string::npos) << text.str();
}

}  // namespace
