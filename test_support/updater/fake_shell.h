/*
 * Lets a test drive the updater's logic on its own thread, without real windows, processes or
 * waiting. FakeShell creates a FakePageWindow that writes to the shell's log, while
 * FakeUpdaterPlatform keeps a log of its own; the test compares the text lines. Work passed to
 * spawn stays queued until run_tasks, and time moves through sleep_for or the test's own calls.
 * Public fields set beforehand choose what the fakes answer.
 */
#pragma once

// Fakes of the updater's shell, page window, clock and platform operations,
// for the tests of its hooks, page commands, installer and check loop. Each
// records what it was asked in one text log.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "updater/src/app/app_state.h"
#include "updater/src/app/shell.h"
#include "updater/src/platform/mod/platform.h"

namespace test_support {

// Every wait passes at once and moves the clock by its length.
class FakeUpdaterClock final : public app::Clock {
public:
    // The hook is copied under the lock and called after it is released, because it may call
    // advance, set_local or sleeps, which take the same mutex and would deadlock.
    void sleep_for(std::chrono::milliseconds duration) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            monotonic_ += duration;
            local_ += std::chrono::duration_cast<std::chrono::microseconds>(duration);
            sleeps_.push_back(duration);
            hook = on_sleep;
        }
        if (hook) hook();
    }
    std::chrono::milliseconds monotonic() override {
        std::lock_guard lock(mutex_);
        return monotonic_;
    }
    core::LocalDateTime local_now() override {
        std::lock_guard lock(mutex_);
        return local_;
    }
    // Moves both clocks without counting as a wait: sleeps_ gets no entry and on_sleep is not
    // called.
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        monotonic_ += by;
        local_ += std::chrono::duration_cast<std::chrono::microseconds>(by);
    }
    // Changes the local time alone, as when a user sets the system clock. The monotonic time
    // stays, so intervals measured with it are unaffected.
    void set_local(core::LocalDateTime at) {
        std::lock_guard lock(mutex_);
        local_ = at;
    }
    // Returns a copy, so the caller can look through it while another thread goes on sleeping.
    std::vector<std::chrono::milliseconds> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    std::function<void()> on_sleep;  // after every wait; set before use

private:
    std::mutex mutex_;
    std::chrono::milliseconds monotonic_{0};
    // A fixed start at noon makes results independent of the real date and time zone. Thirteen
    // hours of waiting, for example, lead to 01:00 on the next day.
    core::LocalDateTime local_{std::chrono::local_days{std::chrono::year(2026) / 3 / 5} + std::chrono::hours(12)};
    std::vector<std::chrono::milliseconds> sleeps_;
};

// Keeps lines in the order they arrive. Each method holds the lock and lines() returns a copy, so
// a test can read while another thread adds.
class Recorder {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Compares whole lines: "size 640" does not match a logged "size 640x480".
    bool contains(const std::string& line) {
        std::lock_guard lock(mutex_);
        for (const std::string& l : lines_) {
            if (l == line) return true;
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Requests that act on the window go through op and leave a log line; reads leave none. The log is
// held by reference, so the Recorder must outlive the window.
class FakePageWindow final : public app::PageWindow {
public:
    explicit FakePageWindow(Recorder& log) : log_(log) {}

    core::Status navigate(std::string_view url) override { return op("navigate " + std::string(url)); }
    // Takes a logical size, stores physical pixels cut to whole numbers, and logs the logical
    // size. At scale 1.5, 401x300 is stored as 601x450 and logged as "size 401x300".
    core::Status set_content_size(double width, double height) override {
        content_ = {static_cast<int32_t>(width * scale), static_cast<int32_t>(height * scale)};
        return op("size " + std::to_string(static_cast<int64_t>(width)) + "x" +
                  std::to_string(static_cast<int64_t>(height)));
    }
    core::Result<double> scale_factor() override { return scale; }
    core::Result<app::PhysicalSize> inner_size() override { return content_; }
    core::Result<app::PhysicalPosition> outer_position() override { return position_; }
    // The frame is added once to each dimension, so it is the total of both sides: content 600x400
    // with frame 16 gives 616x416.
    core::Result<app::PhysicalSize> outer_size() override {
        return app::PhysicalSize{content_.width + frame, content_.height + frame};
    }
    core::Status set_outer_position(app::PhysicalPosition position) override {
        position_ = position;
        return op("move " + std::to_string(position.x) + "," + std::to_string(position.y));
    }
    // Logged only; position_ keeps its value, so a later outer_position does not show a centred
    // place.
    core::Status center() override { return op("center"); }
    core::Status show() override {
        visible_ = true;
        return op("show");
    }
    core::Status hide() override {
        visible_ = false;
        return op("hide");
    }
    core::Status set_focus() override { return op("focus"); }
    core::Status set_title(std::string_view title) override { return op("title " + std::string(title)); }
    core::Status set_closable(bool closable) override {
        closable_ = closable;
        return op(closable ? "closable" : "not closable");
    }
    core::Status evaluate_script(std::string_view script) override { return op("script " + std::string(script)); }
    // A fixed non-null number and no real window. The platform fake's set_window_icons ignores the
    // handle it is given.
    core::Result<platform::NativeWindow> native_handle() override { return reinterpret_cast<platform::NativeWindow>(0x1234); }
    bool is_visible() override { return visible_; }

    bool closable() const { return closable_; }
    app::PhysicalPosition position() const { return position_; }
    // Puts the window somewhere without a log line, as if the user had moved or resized it. The
    // content size is in physical pixels and is not scaled.
    void place(app::PhysicalPosition position, app::PhysicalSize content) {
        position_ = position;
        content_ = content;
    }

    double scale = 1.0;
    int32_t frame = 0;  // outer minus content, both ways
    app::PageWindowSpec spec;

private:
    core::Status op(std::string line) {
        log_.add(std::move(line));
        return {};
    }

    Recorder& log_;
    app::PhysicalSize content_{};
    app::PhysicalPosition position_{};
    bool visible_ = false;
    bool closable_ = true;
};

// Tasks wait in a queue until the test runs them.
class FakeShell final : public app::Shell {
public:
    // Null until create_page_window has succeeded.
    std::shared_ptr<app::PageWindow> page_window() override { return window; }
    // The attempt is logged before fail_create is looked at, so a refused creation shows too and
    // leaves the earlier window in place. The URL has to be read before spec is moved away.
    core::Result<std::shared_ptr<app::PageWindow>> create_page_window(app::PageWindowSpec spec) override {
        log.add("create " + spec.url);
        if (fail_create) return core::Error("no web view");
        window = std::make_shared<FakePageWindow>(log);
        window->spec = std::move(spec);
        return std::static_pointer_cast<app::PageWindow>(window);
    }
    // Only records the code and returns, so the caller's code after it still runs, unlike after a
    // real exit.
    void exit(int code) override {
        log.add("exit " + std::to_string(code));
        exit_codes.push_back(code);
    }
    // A refused task is dropped without a log line, and the caller learns of it from the false
    // result.
    bool spawn(std::function<void()> task) override {
        if (refuse_spawn) return false;
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        return true;
    }
    // Runs the waiting tasks in order, also those they spawn.
    void run_tasks() {
        // Each task is taken out under the lock but run outside it, since it may call spawn, which
        // locks the same mutex. If A spawns C while B waits, the order is A, B, C.
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    size_t waiting_tasks() {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

    // Declared before window and so destroyed after it, because the page window refers to this
    // log.
    Recorder log;
    std::shared_ptr<FakePageWindow> window;
    std::vector<int> exit_codes;
    bool fail_create = false;
    bool refuse_spawn = false;

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

// Calls are logged before their result is chosen, so failed ones appear in the log as well.
// Results come from the public fields, which a test sets first.
class FakeUpdaterPlatform final : public platform::Platform {
public:
    core::Status hide_process_windows() override { return op("hide_process_windows", hide_result); }
    core::Status set_window_icons(platform::NativeWindow) override { return op("set_window_icons", icons_result); }
    // Returns a copy made under the lock, because store_last_check may change the snapshot from
    // another thread.
    core::Result<platform::PlayerSnapshot> read_player_snapshot() override {
        log.add("read_player_snapshot");
        std::lock_guard lock(mutex_);
        if (!snapshot) return core::Error("no player");
        return *snapshot;
    }
    // A failing store_result is returned before anything changes. On success the time also goes
    // into the snapshot, so the next read_player_snapshot returns it, as it would from real
    // storage.
    core::Status store_last_check(core::LocalDateTime at) override {
        log.add("store_last_check");
        if (!store_result) return store_result;
        std::lock_guard lock(mutex_);
        if (snapshot) snapshot->last_check = at;
        stored.push_back(at);
        return {};
    }
    // Logs the file name without its folder, so the line does not depend on where the installer
    // lies. Missing parameters appear as [-] and empty ones as []: "run_installer setup.exe [-]
    // minimized".
    core::Status run_installer(const std::filesystem::path& installer, const std::optional<std::string>& parameters,
                               bool minimized) override {
        return op("run_installer " + installer.filename().string() + " [" + parameters.value_or("-") + "] " +
                      (minimized ? "minimized" : "normal"),
                  run_result);
    }
    core::Status start_player(std::string_view player_exe, std::string_view parameters) override {
        return op("start_player " + std::string(player_exe) + " [" + std::string(parameters) + "]", {});
    }
    core::Status open_url(std::string_view url) override {
        log.add("open_url " + std::string(url));
        // The prefixes are compared case-sensitively. A refused URL has already been logged.
        if (!url.starts_with("http://") && !url.starts_with("https://")) return core::Error("not http");
        return {};
    }
    core::Result<bool> open_browser_window(std::string_view url, const platform::WindowGeometry&) override {
        log.add("open_browser_window " + std::string(url));
        return browser_result;
    }
    void show_error(std::string_view message) override { log.add("show_error " + std::string(message)); }
    core::Result<bool> confirm_install(std::string_view language) override {
        log.add("confirm_install " + std::string(language));
        return confirm_result;
    }
    std::filesystem::path installer_path() override { return installer; }

    Recorder log;
    std::optional<platform::PlayerSnapshot> snapshot;  // guarded by mutex_ once the loop runs
    std::vector<core::LocalDateTime> stored;
    // Left at their defaults, these report success.
    core::Status hide_result, icons_result, store_result, run_result;
    core::Result<bool> browser_result = false;
    core::Result<bool> confirm_result = true;
    std::filesystem::path installer = "DEVUrorov.exe";

private:
    core::Status op(std::string line, const core::Status& result) {
        log.add(std::move(line));
        return result;
    }
    std::mutex mutex_;
};

}  // namespace test_support
