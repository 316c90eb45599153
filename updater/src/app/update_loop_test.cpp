/*
 * Drives run_update_loop on the test's own thread with a fake clock, platform and shell, while
 * real HTTP clients talk to a scripted loopback server. Each test sets the two server answers and
 * the player snapshot, runs a fixed number of iterations, and then counts requests or looks at
 * what the fakes recorded. Time moves only through the fake clock, so hours pass without real
 * waiting. The quit flag ends a run and stays set, so a test that runs the loop again must clear
 * it first.
 */
#include "updater/src/app/update_loop.h"

#include <gtest/gtest.h>

#include <atomic>

#include "test_support/http_server.h"
#include "test_support/updater/fake_shell.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using test_support::FakeShell;
using test_support::FakeUpdaterClock;
using test_support::FakeUpdaterPlatform;
using test_support::HttpRecordedRequest;
using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;

// Wires one AppState to the fakes and the server. The defaults describe a player that has never
// checked, a 6 hour interval and a reply with nothing new.
struct LoopFixture : ::testing::Test {
    LoopFixture()
        : server_([this](const HttpRecordedRequest& request) {
              // Requests are answered outside the test's flow, so the scripted answers are read
              // under the same mutex that answer() takes to replace them.
              std::lock_guard lock(mutex_);
              if (request.target == "/DEVUrorovLinks/links.php") return config_;
              if (request.target == "/RUZUpdate/check.php") return check_;
              return HttpScriptedResponse::Body(404, "");
          }) {
        // Set before default_endpoints is called below, so that the endpoints lead to this server.
        // The destructor clears the override again for later tests.
        set_server_base_for_testing(server_.Url(""));
        platform_ = std::make_shared<FakeUpdaterPlatform>();
        clock_ = std::make_shared<FakeUpdaterClock>();
        state_ = std::make_shared<AppState>();
        state_->endpoints = default_endpoints();
        core::Result<core::net::UpdateClients> clients = core::net::build_clients();
        EXPECT_TRUE(clients.ok());
        state_->clients = *clients;
        state_->platform = platform_;
        state_->clock = clock_;
        // Accepts any installer file, which keeps the installer check out of these tests.
        state_->check_installer = [](void*, const std::filesystem::path&) { return core::Status(); };
        state_->self_update.start = [this](bool) -> core::Result<SelfUpdateOutcome> {
            ++self_update_starts_;
            return self_update_result_;
        };
        state_->self_update.log_failure = [this](const core::Error& error) { logged_.push_back(error.text()); };
        platform::PlayerSnapshot player;
        player.version = "4.2.0.1";
        player.language = "polish";
        player.system_language = "PL";
        player.player_exe = L"C:\\P\\DEVUrorov.exe";
        player.screen_width = 1920;
        player.screen_height = 1080;
        platform_->snapshot = player;
    }
    ~LoopFixture() override { set_server_base_for_testing(std::nullopt); }

    // An empty string stands for a failing server: it is sent as status 500 instead of 200.
    void answer(std::string config, std::string check) {
        std::lock_guard lock(mutex_);
        config_ = HttpScriptedResponse::Body(config.empty() ? 500 : 200, config);
        check_ = HttpScriptedResponse::Body(check.empty() ? 500 : 200, check);
    }

    // Runs `iterations` iterations (the first wait counts as none), calling
    // `between` after each one's closing wait.
    void run(int iterations, std::function<void(int)> between = {}) {
        // Counts the sleeps. The first one comes before any iteration and sees 0; the one closing
        // iteration n sees n. With run(3) the fourth sleep sees 3 and sets quit, and the loop
        // returns at its next head after exactly three iterations, unless it ended earlier by
        // itself.
        std::atomic<int> waits{0};
        clock_->on_sleep = [&] {
            int done = waits.fetch_add(1);
            if (done >= 1 && between) between(done);
            if (done >= iterations) state_->quit = true;
        };
        run_update_loop(shell_, state_);
        // The callback refers to locals of this call, so it must not stay installed after the
        // return.
        clock_->on_sleep = nullptr;
    }

    size_t count(std::string_view method, std::string_view target) {
        size_t n = 0;
        for (const HttpRecordedRequest& request : server_.Requests()) n += request.method == method && request.target == target;
        return n;
    }
    size_t configs() { return count("GET", "/DEVUrorovLinks/links.php"); }
    size_t checks() { return count("POST", "/RUZUpdate/check.php"); }

    // The mutex and the answers are declared before the server, so they exist before its handler
    // can run and are destroyed after it.
    std::mutex mutex_;
    HttpScriptedResponse config_ = HttpScriptedResponse::Body(200, "OK\nWaitHour=6\n");
    HttpScriptedResponse check_ = HttpScriptedResponse::Body(200, "NEW00:NEWEND");
    HttpTestServer server_;
    FakeShell shell_;
    std::shared_ptr<FakeUpdaterPlatform> platform_;
    std::shared_ptr<FakeUpdaterClock> clock_;
    std::shared_ptr<AppState> state_;
    // What the faked self-update start returns; the tests replace it with an error or with
    // HelperReady.
    core::Result<SelfUpdateOutcome> self_update_result_ = SelfUpdateOutcome::NoUpdate;
    int self_update_starts_ = 0;
    std::vector<std::string> logged_;
};

TEST_F(LoopFixture, FirstCheckPostsTheFormAndStoresTheTime) {
    run(1);
    EXPECT_EQ(clock_->sleeps().front(), 15s);
    ASSERT_EQ(checks(), 1u);
    HttpRecordedRequest post;
    for (const HttpRecordedRequest& request : server_.Requests()) {
        if (request.method == "POST") post = request;
        else EXPECT_EQ(request.Header("User-Agent"), "Mozilla/3.0 (compatible)");
    }
    EXPECT_EQ(post.Header("User-Agent"), "Mozilla/4.0 (compatible; ICS)");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.body,
              "ver=4.2.0.1&lang=polish&syslang=PL&mies=03&year=2026&screen=1920x1080&RUZUpdate=3"
              "&UpdaterVersion=10.0.4.0&UpdaterArch=" + std::string(updater_arch()) + "&SelfUpdateProtocol=1");
    EXPECT_EQ(platform_->stored.size(), 1u);
    // The stored time was read before the wait that closed the iteration, which has since moved
    // the clock on by 15 seconds.
    EXPECT_EQ(platform_->stored.front(), clock_->local_now() - 15s);
    EXPECT_TRUE(shell_.exit_codes.empty());
    EXPECT_FALSE(shell_.window);
}

TEST_F(LoopFixture, DueTest) {
    struct Case {
        std::chrono::seconds last_check_offset;  // from now
        uint32_t wait_hours;
        bool due;
    };
    // In order: a week in the future is due through the absolute value; one second short of 6
    // hours is cut to 359 minutes and is not due; exactly 360 minutes is due; and an interval of 0
    // makes even a check from this moment due.
    const Case cases[] = {
        {std::chrono::hours(24 * 7), 6, true},
        {-(5h + 59min + 59s), 6, false},
        {-6h, 6, true},
        {0s, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_check_offset.count());
        server_.SetHandler([&](const HttpRecordedRequest& request) {
            if (request.method == "GET") return HttpScriptedResponse::Body(200, "OK\nWaitHour=" + std::to_string(c.wait_hours));
            return HttpScriptedResponse::Body(200, "NEW00:NEWEND");
        });
        // The server keeps the requests of earlier cases, so only the difference counts.
        size_t before = checks();
        state_->quit = false;
        // The first wait passes before "now" is read.
        platform_->snapshot->last_check = clock_->local_now() + 15s + c.last_check_offset;
        run(1);
        EXPECT_EQ(checks() - before, c.due ? 1u : 0u);
    }
}

TEST_F(LoopFixture, WaitHourZeroChecksEveryIteration) {
    answer("OK\nWaitHour=0\n", "NEW00:NEWEND");
    run(3);
    EXPECT_EQ(checks(), 3u);
    // Three iterations span well under four hours, so the configuration is fetched only once.
    EXPECT_EQ(configs(), 1u);
}

TEST_F(LoopFixture, FailingConfigurationNeverChecks) {
    answer("", "NEW00:NEWEND");
    run(4);
    // One fetch per iteration: a failure leaves the configuration due, and the loop never gets as
    // far as the check.
    EXPECT_EQ(configs(), 4u);
    EXPECT_EQ(checks(), 0u);
    EXPECT_TRUE(platform_->stored.empty());
}

// The reply fails with status 500, yet the time was stored before the post. The second iteration
// therefore finds a check about 30 minutes old and skips, and the third finds one over 60 minutes
// old and posts again.
TEST_F(LoopFixture, FailedCheckStillCounts) {
    answer("OK\nWaitHour=1\n", "");
    // 30 minutes pass after each iteration: checks at 0 and 60 minutes.
    run(3, [&](int) { clock_->advance(30min); });
    EXPECT_EQ(checks(), 2u);
    EXPECT_EQ(platform_->stored.size(), 2u);
}

TEST_F(LoopFixture, ConfigurationEveryFourHoursCatchingUp) {
    answer("OK\nWaitHour=100\n", "NEW00:NEWEND");
    platform_->snapshot->last_check = clock_->local_now();
    // After the first iteration 9 hours pass at once: two periods behind.
    run(4, [&](int done) {
        // Iteration 2 sees about 9 hours against a deadline of 4 and moves it to 8; iteration 3
        // passes 8 and moves it to 12; iteration 4 is short of 12 and fetches nothing.
        if (done == 1) clock_->advance(9h);
    });
    EXPECT_EQ(checks(), 0u);
    EXPECT_EQ(configs(), 3u);  // first iteration, then the two periods caught up one per iteration
}

TEST_F(LoopFixture, SelfUpdateFailureIsLoggedThenThePageShows) {
    answer("OK\nWaitHour=6\n", "NEWZEL:SelfUpdate=1:C=30:NEWEND");
    self_update_result_ = core::Error("Self-update failed");
    run(1);
    EXPECT_EQ(self_update_starts_, 1);
    EXPECT_EQ(logged_, std::vector<std::string>{"Self-update failed"});
    ASSERT_TRUE(shell_.window);
    EXPECT_TRUE(shell_.window->is_visible());
    EXPECT_NE(shell_.window->spec.url.find("&NewRUZ=1&NewLU=0&New00=0"), std::string::npos);
    // The countdown is always 11.
    shell_.log.clear();
    shell_.run_tasks();
    // One below 11, where the 30 from the reply would have given 29.
    EXPECT_EQ(shell_.log.lines().front(), "title DEVUrorov Updater (10)");
}

TEST_F(LoopFixture, HelperReadyEndsTheProcess) {
    answer("OK\nWaitHour=6\n", "NEWZEL:SelfUpdate=1:NEWEND");
    self_update_result_ = SelfUpdateOutcome::HelperReady;
    // Five iterations are allowed, but the loop returns in the first one, before the page of the
    // same reply is shown.
    run(5);
    EXPECT_EQ(shell_.exit_codes, std::vector<int>{0});
    EXPECT_FALSE(shell_.window);
    EXPECT_EQ(checks(), 1u);
}

TEST_F(LoopFixture, BackgroundModeShowsOnlyNewRuzPages) {
    state_->sleep = true;
    answer("OK\nWaitHour=6\n", "NEWGET:C=5:NEWEND");
    run(1);
    ASSERT_TRUE(shell_.window);
    EXPECT_FALSE(shell_.window->is_visible());
    EXPECT_NE(shell_.window->spec.url.find("&NewGET=1"), std::string::npos);

    // An interval of 0 makes the second run check again at once, although the first run has just
    // stored its time.
    answer("OK\nWaitHour=0\n", "NEWZEL:NEWEND");
    state_->quit = false;
    run(1);
    EXPECT_TRUE(shell_.window->is_visible());
}

// Three ways out of the loop: a failed store exits with 1 before anything is posted, an unreadable
// player exits with 0, and quit returns without asking the shell for an exit.
TEST_F(LoopFixture, Endings) {
    platform_->store_result = core::Error("registry");
    run(3);
    EXPECT_EQ(shell_.exit_codes, std::vector<int>{1});
    EXPECT_EQ(checks(), 0u);

    FakeShell other;
    platform_->snapshot.reset();
    state_->quit = false;
    std::atomic<int> waits{0};
    clock_->on_sleep = [&] {
        // Only a backstop: it stops the loop should the missing player not end it in the first
        // iteration.
        if (++waits > 3) state_->quit = true;
    };
    run_update_loop(other, state_);
    clock_->on_sleep = nullptr;
    EXPECT_EQ(other.exit_codes, std::vector<int>{0});

    // quit set by a page command: the loop returns with no exit of its own.
    FakeShell third;
    state_->quit = true;
    run_update_loop(third, state_);
    EXPECT_TRUE(third.exit_codes.empty());
}

}  // namespace
}  // namespace app
