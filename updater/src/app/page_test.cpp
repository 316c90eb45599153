/*
 * Checks the page window's behaviour and the window and process hooks against fakes for the shell,
 * platform and clock. The fakes write each operation to a log, and most tests compare that log
 * line by line, so the order of calls is part of what they fix. Spawned tasks wait in the fake
 * shell until run_tasks, which lets a test inspect the state between starting a countdown and
 * running it. The fixture's screen size and window rectangle are the inputs behind the expected
 * coordinates.
 */
#include "updater/src/app/page.h"

#include <gtest/gtest.h>

#include "test_support/updater/fake_shell.h"
#include "updater/src/app/update_loop.h"

namespace app {
namespace {

using test_support::FakePageWindow;
using test_support::FakeShell;
using test_support::FakeUpdaterClock;
using test_support::FakeUpdaterPlatform;

// Host and scheme both matter: the navigation cases show commands being ignored on another host
// and over plain http.
const std::string kServer = "https://www.devurorov.com/RUZUpdate/show.php";

// Shared setup for the tests here. The state holds the same platform and clock objects that the
// fixture keeps typed pointers to, so a test can set results and read logs after the code under
// test has used them.
struct PageFixture : ::testing::Test {
    PageFixture() {
        platform_ = std::make_shared<FakeUpdaterPlatform>();
        clock_ = std::make_shared<FakeUpdaterClock>();
        state_ = std::make_shared<AppState>();
        state_->endpoints = default_endpoints();
        state_->platform = platform_;
        state_->clock = clock_;
        player_.version = "4.2";
        player_.system_language = "PL";
        player_.player_exe = L"C:\\P\\DEVUrorov.exe";
        // 1920 x 1080 is the basis for the percentages and centring expected below.
        player_.screen_width = 1920;
        player_.screen_height = 1080;
        state_->last_player = player_;
    }

    // A shown page window of 400 x 300 at (100, 50).
    FakePageWindow& open_window() {
        core::protocol::CheckResponse response;
        // Zero seconds leaves the window closable and queues no task, so the tests start without a
        // pending countdown.
        response.countdown = 0;
        EXPECT_TRUE(show_page_window(shell_, state_, kServer, response, true).ok());
        shell_.window->place({100, 50}, {400, 300});
        // Both logs are emptied so that a test sees only the operations it causes itself.
        shell_.log.clear();
        platform_->log.clear();
        return *shell_.window;
    }

    FakeShell shell_;
    std::shared_ptr<FakeUpdaterPlatform> platform_;
    std::shared_ptr<FakeUpdaterClock> clock_;
    std::shared_ptr<AppState> state_;
    platform::PlayerSnapshot player_;
};

// One address with its expected effects: `loads` is the answer of on_navigation, the two lists are
// the logs in order, and `quits` tells whether the process is asked to end with code 0.
struct NavigationCase {
    std::string url;
    bool loads;
    std::vector<std::string> window_ops;
    std::vector<std::string> platform_ops;
    bool quits = false;
};

TEST_F(PageFixture, NavigationCommands) {
    // From the 400 x 300 window at (100, 50), ZELLEFT=10%25 means 10 percent of 1920, so x becomes
    // 192 and y stays 50. ZELWIDTH=500 centres x at (1920 - 500) / 2 = 710. The malformed
    // ZELLEFT=abc also suppresses the RUZClose after it. The file address is one that the fake
    // platform fails to open, hence the logged call without a hide, and the page loads.
    const NavigationCase cases[] = {
        {kServer + "?ZELLEFT=10%25", true, {"size 400x300", "move 192,50"}, {}},
        {kServer + "?ZELLEFT=abc&RUZClose", true, {}, {}},
        {kServer + "/get/Setup.exe", false, {"hide"}, {"open_url " + kServer + "/get/Setup.exe", "store_last_check"}},
        {kServer + "?start:-play", false, {}, {"start_player C:\\P\\DEVUrorov.exe [-play]"}, true},
        {kServer + "?ZELWIDTH=500", true, {"size 500x300", "move 710,50"}, {}},
        {kServer + "?ZELTIME=0", true, {"closable"}, {}},
        {kServer + "?RUZClose", false, {}, {}, true},
        {"https://other.example/?RUZClose&ZELWIDTH=1", true, {}, {}},
        {"http://www.devurorov.com/?RUZClose", true, {}, {}},
        {"https://other.example/a.exe", false, {"hide"}, {"open_url https://other.example/a.exe", "store_last_check"}},
        {"file:///C:/x.EXE", true, {}, {"open_url file:///C:/x.EXE"}},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(c.url);
        // Cases that quit leave the flag and the exit code behind, so both are reset before the
        // next case.
        state_->quit = false;
        shell_.exit_codes.clear();
        open_window();
        EXPECT_EQ(on_navigation(shell_, state_, c.url), c.loads);
        std::vector<std::string> window_ops;
        for (const std::string& line : shell_.log.lines()) {
            // Exit lines are filtered out here because exit codes are compared separately below.
            if (!line.starts_with("exit")) window_ops.push_back(line);
        }
        EXPECT_EQ(window_ops, c.window_ops);
        EXPECT_EQ(platform_->log.lines(), c.platform_ops);
        EXPECT_EQ(state_->quit.load(), c.quits);
        EXPECT_EQ(shell_.exit_codes, c.quits ? std::vector<int>{0} : std::vector<int>{});
    }
}

// The path of the player comes from the snapshot. Without one, START launches nothing, the updater
// keeps running and the address loads.
TEST_F(PageFixture, StartWithoutSnapshotLoads) {
    open_window();
    state_->last_player.reset();
    EXPECT_TRUE(on_navigation(shell_, state_, kServer + "?START:x"));
    EXPECT_TRUE(platform_->log.lines().empty());
    EXPECT_FALSE(state_->quit.load());
}

// At scale 2.0 the inner width of 800 pixels is 400 units, so the untouched width is passed back
// as 400. The huge percentage is clamped to the largest 32-bit value. The new height of 200 units
// is 400 pixels, which centres y at (1080 - 400) / 2 = 340.
TEST_F(PageFixture, ResizeUsesScaleAndSaturates) {
    FakePageWindow& window = open_window();
    window.scale = 2.0;
    window.place({100, 50}, {800, 600});
    EXPECT_TRUE(on_navigation(shell_, state_, kServer + "?ZELHEIGHT=200&ZELLEFT=2147483647"));
    EXPECT_EQ(shell_.log.lines(), (std::vector<std::string>{"size 400x200", "move 2147483647,340"}));
}

TEST_F(PageFixture, Countdowns) {
    FakePageWindow& window = open_window();
    start_close_countdown(shell_, state_, 11);
    // The lock takes effect as soon as the countdown is started, before its task has run.
    EXPECT_FALSE(window.closable());
    shell_.run_tasks();
    std::vector<std::string> expected = {"not closable"};
    for (int n = 10; n >= 1; --n) expected.push_back("title DEVUrorov Updater (" + std::to_string(n) + ")");
    expected.push_back("title DEVUrorov Updater");
    expected.push_back("closable");
    EXPECT_EQ(shell_.log.lines(), expected);
    // One sleep for each title from 10 down to 1; restoring the title and unlocking need no
    // further wait.
    EXPECT_EQ(clock_->sleeps().size(), 10u);

    // Both values unlock the window directly, with no task and no change of title.
    for (uint32_t seconds : {0u, 1u}) {
        shell_.log.clear();
        start_close_countdown(shell_, state_, seconds);
        EXPECT_EQ(shell_.waiting_tasks(), 0u);
        EXPECT_EQ(shell_.log.lines(), std::vector<std::string>{"closable"});
    }
}

// Both tasks are queued before either runs. The first finds its generation outdated at its first
// check and writes nothing, so the log holds only the titles 2 and 1 and the ending of the second.
TEST_F(PageFixture, NewerCountdownEndsTheOlder) {
    open_window();
    start_close_countdown(shell_, state_, 5);
    start_close_countdown(shell_, state_, 3);
    shell_.log.clear();
    shell_.run_tasks();
    EXPECT_EQ(shell_.log.lines(), (std::vector<std::string>{"title DEVUrorov Updater (2)", "title DEVUrorov Updater (1)",
                                                            "title DEVUrorov Updater", "closable"}));
}

// The window is locked before the spawn is tried, so a refused spawn has to unlock it again.
TEST_F(PageFixture, CountdownThatCannotStartLeavesTheWindowClosable) {
    FakePageWindow& window = open_window();
    shell_.refuse_spawn = true;
    start_close_countdown(shell_, state_, 11);
    EXPECT_TRUE(window.closable());
}

// A request for a new window goes to the platform and not to the page window.
TEST_F(PageFixture, NewWindowOpensOutside) {
    on_new_window(*state_, "https://x.example/");
    EXPECT_EQ(platform_->log.lines(), std::vector<std::string>{"open_url https://x.example/"});
}

// Covers creation and reuse. With 10 and 50 percent on the 1920 x 1080 screen the window moves to
// (192, 540). Size comes before position, and the lock comes last, once the window is shown and
// focused.
TEST_F(PageFixture, ShowCreatesPlacesAndCountsDown) {
    core::protocol::CheckResponse response;
    response.left = 10;
    response.top = 50;
    response.width = 500;
    response.height = 400;
    ASSERT_TRUE(show_page_window(shell_, state_, kServer + "?a=1", response, true).ok());
    ASSERT_TRUE(shell_.window);
    EXPECT_EQ(shell_.window->spec.url, kServer + "?a=1");
    EXPECT_EQ(shell_.window->spec.title, "DEVUrorov Updater");
    // The script is handed over at creation; this line of it is the check that keeps it out of
    // subframes.
    EXPECT_NE(shell_.window->spec.initialization_script.find("window.top !== window"), std::string::npos);
    EXPECT_EQ(shell_.log.lines(), (std::vector<std::string>{"create " + kServer + "?a=1", "size 500x400", "move 192,540",
                                                            "show", "focus", "not closable"}));
    EXPECT_EQ(platform_->log.lines(), std::vector<std::string>{"set_window_icons"});
    // The queued task is the countdown, which comes from the response's default value.
    EXPECT_EQ(shell_.waiting_tasks(), 1u);

    // Reused: navigated; without a snapshot the position stays.
    state_->last_player.reset();
    shell_.log.clear();
    // An address in the response replaces the one passed by the caller, as the navigate line below
    // shows.
    response.page_url = "https://www.devurorov.com/other";
    ASSERT_TRUE(show_page_window(shell_, state_, kServer, response, true).ok());
    EXPECT_EQ(shell_.log.lines(), (std::vector<std::string>{"navigate https://www.devurorov.com/other", "size 500x400",
                                                            "show", "focus", "not closable"}));
}

// With `show` false the window is created, sized and centred but neither shown nor counted down.
// The size in the log is the response's default, and centring follows from the lack of both
// percentages.
TEST_F(PageFixture, BackgroundPageStaysHiddenAndTakesProgress) {
    core::protocol::CheckResponse response;
    response.kind = core::protocol::ResponseKind::NewGet;
    ASSERT_TRUE(show_page_window(shell_, state_, kServer, response, false).ok());
    EXPECT_EQ(shell_.log.lines(), (std::vector<std::string>{"create " + kServer, "size 394x253", "center"}));
    EXPECT_FALSE(shell_.window->is_visible());
    EXPECT_EQ(shell_.waiting_tasks(), 0u);
    // Progress is sent even though the window is hidden, and the setter is tested for before it is
    // called.
    set_page_progress(shell_, 42);
    EXPECT_EQ(shell_.log.lines().back(),
              "script window.__ruzUpdateSetProgress && window.__ruzUpdateSetProgress(42, true);");
}

TEST_F(PageFixture, BrowserReplies) {
    core::protocol::CheckResponse response;
    response.browser = true;
    // The fixture's helper uses a response without the browser flag, so a page window exists
    // before the browser replies are tried.
    FakePageWindow& window = open_window();
    ASSERT_TRUE(window.show().ok());
    shell_.log.clear();

    // Hidden first; not shown in the background.
    ASSERT_TRUE(show_page_window(shell_, state_, kServer, response, false).ok());
    EXPECT_EQ(shell_.log.lines(), std::vector<std::string>{"hide"});
    EXPECT_TRUE(platform_->log.lines().empty());

    // True means that the browser window has opened, so the page window has no further part.
    platform_->browser_result = true;
    ASSERT_TRUE(show_page_window(shell_, state_, kServer, response, true).ok());
    EXPECT_EQ(platform_->log.lines(), std::vector<std::string>{"open_browser_window " + kServer});

    // An error is shown once per process.
    platform_->browser_result = core::Error("no browser");
    platform_->log.clear();
    // Two failing calls in a row: both return the error and both try the browser, but only the
    // first shows the message.
    EXPECT_FALSE(show_page_window(shell_, state_, kServer, response, true).ok());
    EXPECT_FALSE(show_page_window(shell_, state_, kServer, response, true).ok());
    EXPECT_EQ(platform_->log.lines(),
              (std::vector<std::string>{"open_browser_window " + kServer,
                                        "show_error Cannot open the browser window.\nno browser",
                                        "open_browser_window " + kServer}));

    // Not supported: the page window.
    platform_->browser_result = false;
    shell_.log.clear();
    ASSERT_TRUE(show_page_window(shell_, state_, kServer, response, true).ok());
    EXPECT_TRUE(shell_.log.contains("navigate " + kServer));
}

// Goes through the failures in the order in which show_page_window can meet them: address, window
// creation, icons.
TEST_F(PageFixture, ShowFailures) {
    core::protocol::CheckResponse response;
    core::Status bad = show_page_window(shell_, state_, "not a url", response, true);
    // The caller sees the outer message here, not the parser's own error.
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "nieprawidłowy URL strony aktualizacji");

    shell_.fail_create = true;
    core::Status no_view = show_page_window(shell_, state_, kServer, response, true);
    ASSERT_FALSE(no_view.ok());
    EXPECT_EQ(no_view.error().message, "nie można utworzyć okna WebView2");

    // An icon failure leaves the hidden window for the next call.
    shell_.fail_create = false;
    platform_->icons_result = core::Error("no icons");
    EXPECT_FALSE(show_page_window(shell_, state_, kServer, response, true).ok());
    ASSERT_TRUE(shell_.window);
    EXPECT_FALSE(shell_.window->is_visible());
    platform_->icons_result = {};
    shell_.log.clear();
    ASSERT_TRUE(show_page_window(shell_, state_, kServer, response, true).ok());
    // The first operation is a navigation and not a creation, which proves that the earlier window
    // was kept.
    EXPECT_EQ(shell_.log.lines().front(), "navigate " + kServer);
}

// Adds nothing to the setup; it gives the tests of the hooks a suite name of their own.
struct HooksFixture : PageFixture {};

// Until the process is ending, a close request on the "update" window is handled by hiding it and
// storing once, and exit requests are turned down. After end_process both hooks let things go.
TEST_F(HooksFixture, CloseHidesUntilQuit) {
    FakePageWindow& window = open_window();
    EXPECT_TRUE(on_window_event(*state_, "update", window, WindowEvent::CloseRequested));
    EXPECT_EQ(shell_.log.lines(), std::vector<std::string>{"hide"});
    EXPECT_EQ(platform_->stored.size(), 1u);
    EXPECT_FALSE(on_exit_requested(*state_));

    // Another label is not handled and stores nothing, for a close request and for a scale change
    // alike.
    EXPECT_FALSE(on_window_event(*state_, "other", window, WindowEvent::CloseRequested));
    EXPECT_FALSE(on_window_event(*state_, "other", window, WindowEvent::ScaleFactorChanged));
    EXPECT_EQ(platform_->stored.size(), 1u);

    end_process(shell_, *state_, 3);
    EXPECT_EQ(shell_.exit_codes, std::vector<int>{3});
    EXPECT_TRUE(on_exit_requested(*state_));
    shell_.log.clear();
    // False leaves the close to the window itself, and the empty log shows that it is no longer
    // hidden instead.
    EXPECT_FALSE(on_window_event(*state_, "update", window, WindowEvent::CloseRequested));
    EXPECT_TRUE(shell_.log.lines().empty());
}

// An icon failure after a scale change is shown to the user, as the hook's caller gets no error
// from it.
TEST_F(HooksFixture, ScaleChangeRefreshesIcons) {
    FakePageWindow& window = open_window();
    platform_->icons_result = core::Error("gone");
    on_window_event(*state_, "update", window, WindowEvent::ScaleFactorChanged);
    EXPECT_EQ(platform_->log.lines(),
              (std::vector<std::string>{"set_window_icons", "show_error Cannot refresh window icons.\ngone"}));
}

// Confirmation has to succeed before setup queues its task. A refused token returns the error and
// queues nothing, and without a token the confirmation is not called.
TEST_F(HooksFixture, SetupConfirmsHealthBeforeTheLoop) {
    std::vector<std::string> calls;
    state_->self_update.confirm_health = [&](std::string_view token) {
        calls.push_back(std::string(token));
        return token == "good" ? core::Status() : core::Status(core::Error("Unexpected self-update startup"));
    };
    ASSERT_TRUE(setup(shell_, state_).ok());  // no token: no confirmation
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shell_.waiting_tasks(), 1u);

    // A new shell for each step makes the count of waiting tasks start from zero.
    FakeShell other;
    state_->health_token = "bad";
    core::Status refused = setup(other, state_);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "Unexpected self-update startup");
    EXPECT_EQ(other.waiting_tasks(), 0u);

    FakeShell healthy;
    state_->health_token = "good";
    ASSERT_TRUE(setup(healthy, state_).ok());
    // Each token was passed on once, in order, and the run without a token added nothing.
    EXPECT_EQ(calls, (std::vector<std::string>{"bad", "good"}));
    EXPECT_EQ(healthy.waiting_tasks(), 1u);

    FakeShell hidden_fails;
    // A failing hide also makes setup return an error without queuing its task.
    platform_->hide_result = core::Error("no");
    EXPECT_FALSE(setup(hidden_fails, state_).ok());
    EXPECT_EQ(hidden_fails.waiting_tasks(), 0u);
}

}  // namespace
}  // namespace app
