// The Win32 page window around a fake web view.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "updater/src/app/page_window_win32.h"

namespace app {
namespace {

// Drives a real Win32 page window while a fake web view writes what the window passes on into a
// log that the tests read. The fixture's create() hands the window a factory for that view and a
// hook that records window events and decides whether a close is prevented. Messages are sent with
// SendMessageW from the thread that made the window, so their handling is over by the next line.
// The worker test is different: its calls come from another thread, so the test has to pump
// messages while it waits.
struct FakeWebViewLog {
    WebViewSpec spec;
    std::vector<std::string> navigations;
    std::vector<std::string> scripts;
    RECT bounds{};
    DWORD script_thread = 0;
};

// Writes through a reference because the window owns the view by unique_ptr; the log belongs to
// the fixture and stays readable whatever happens to the view.
class FakeWebView final : public WebView {
public:
    explicit FakeWebView(FakeWebViewLog& log) : log_(log) {}
    core::Status navigate(std::string_view url) override {
        log_.navigations.emplace_back(url);
        return {};
    }
    core::Status set_bounds(const RECT& bounds) override {
        log_.bounds = bounds;
        return {};
    }
    core::Status execute_script(std::string_view script) override {
        log_.scripts.emplace_back(script);
        log_.script_thread = GetCurrentThreadId();
        return {};
    }

private:
    FakeWebViewLog& log_;
};

class PageWindowTest : public testing::Test {
protected:
    // Returns null when creation fails and leaves the reason in error_. The lambdas below capture
    // the fixture, so a window must not outlive its test; each test holds it in a local, which
    // goes first.
    std::shared_ptr<PageWindow> create(bool fail_web_view = false) {
        PageWindowSpec spec;
        spec.url = "https://www.example.com/page";
        spec.data_folder = L"C:\\data\\WebView2";
        spec.title = "DEVUrorov Updater";
        spec.width = 394;
        spec.height = 253;
        spec.initialization_script = "init();";
        // Reads allow_ at call time, so a test can change the answer after the window exists.
        spec.on_navigation = [this](std::string_view url) {
            navigated_.emplace_back(url);
            return allow_;
        };
        spec.on_new_window = [this](std::string_view url) { new_windows_.emplace_back(url); };
        WebViewFactory factory = [this, fail_web_view](WebViewSpec view) -> core::Result<std::unique_ptr<WebView>> {
            if (fail_web_view) return core::Error("no runtime");
            // Keeps the whole spec, handlers included, so that a test can call on_navigation and
            // on_new_window in the web view's place.
            log_.spec = std::move(view);
            return std::unique_ptr<WebView>(std::make_unique<FakeWebView>(log_));
        };
        core::Result<std::shared_ptr<PageWindow>> window = create_win32_page_window(
            std::move(spec), factory,
            [this](PageWindow& window, WindowEvent event) {
                events_.push_back(event);
                // Hiding here and then returning true turns a close into a hide. With
                // prevent_close_ false the hook returns false and the window is destroyed.
                if (event == WindowEvent::CloseRequested && prevent_close_) (void)window.hide();
                return prevent_close_;
            },
            [this] { ++destroyed_; });
        if (!window) {
            error_ = window.error().text();
            return nullptr;
        }
        return *window;
    }
    HWND handle(PageWindow& window) { return static_cast<HWND>(*window.native_handle()); }

    FakeWebViewLog log_;
    std::vector<std::string> navigated_, new_windows_;
    std::vector<WindowEvent> events_;
    bool allow_ = true;
    bool prevent_close_ = true;
    int destroyed_ = 0;
    std::string error_;
};

TEST_F(PageWindowTest, StartsHiddenAtItsContentSizeWithTheWebViewFillingIt) {
    std::shared_ptr<PageWindow> window = create();
    ASSERT_TRUE(window) << error_;
    EXPECT_FALSE(window->is_visible());
    core::Result<PhysicalSize> inner = window->inner_size();
    ASSERT_TRUE(inner);
    // The spec gives logical pixels and this reads physical ones, so the numbers agree at scale
    // 1.0, which the end of this test checks. At 1.5 the width would be 591.
    EXPECT_EQ(inner->width, 394);
    EXPECT_EQ(inner->height, 253);
    // The log's bounds start at zero, so 394 and 253 also prove that set_bounds was called during
    // creation.
    EXPECT_EQ(log_.bounds.right, 394);
    EXPECT_EQ(log_.bounds.bottom, 253);
    EXPECT_EQ(log_.spec.parent, handle(*window));
    EXPECT_EQ(log_.spec.url, "https://www.example.com/page");
    EXPECT_EQ(log_.spec.data_folder, std::filesystem::path(L"C:\\data\\WebView2"));
    EXPECT_EQ(log_.spec.initialization_script, "init();");
    wchar_t title[64];
    GetWindowTextW(handle(*window), title, 64);
    EXPECT_STREQ(title, L"DEVUrorov Updater");

    ASSERT_TRUE(window->set_content_size(500, 300));
    EXPECT_EQ(window->inner_size()->width, 500);
    EXPECT_EQ(log_.bounds.right, 500);
    ASSERT_TRUE(window->show());
    EXPECT_TRUE(window->is_visible());
    ASSERT_TRUE(window->set_outer_position({12, 34}));
    EXPECT_EQ(window->outer_position()->x, 12);
    EXPECT_EQ(window->outer_position()->y, 34);
    EXPECT_DOUBLE_EQ(*window->scale_factor(), 1.0);
}

TEST_F(PageWindowTest, NotClosableIgnoresCloseAndGreysTheMenu) {
    std::shared_ptr<PageWindow> window = create();
    ASSERT_TRUE(window) << error_;
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->set_closable(false));
    // Tries both ways to close: the plain message and the system menu command. A greyed menu item
    // does not stop a WM_CLOSE that is sent directly, so the window has to refuse it itself.
    SendMessageW(handle(*window), WM_CLOSE, 0, 0);
    SendMessageW(handle(*window), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(window->is_visible());
    // FALSE asks for the window's current menu; TRUE would reset it to the default and lose the
    // greyed state.
    EXPECT_TRUE(GetMenuState(GetSystemMenu(handle(*window), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);

    ASSERT_TRUE(window->set_closable(true));
    EXPECT_FALSE(GetMenuState(GetSystemMenu(handle(*window), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
    SendMessageW(handle(*window), WM_CLOSE, 0, 0);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], WindowEvent::CloseRequested);
    EXPECT_FALSE(window->is_visible()) << "the hook hid it";
    EXPECT_EQ(destroyed_, 0);

    prevent_close_ = false;
    // Taken before the close, because IsWindow needs the old handle once the window is gone.
    HWND native = handle(*window);
    SendMessageW(native, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(native));
    EXPECT_EQ(destroyed_, 1);
    EXPECT_FALSE(window->show()) << "a gone window answers with an error";
}

TEST_F(PageWindowTest, ScaleChangesReachTheHook) {
    std::shared_ptr<PageWindow> window = create();
    ASSERT_TRUE(window) << error_;
    // The suggested rectangle is in screen coordinates: 610 - 10 gives the outer width of 600
    // expected below. A DPI of 144 is 1.5 times the standard 96.
    RECT suggested{10, 20, 610, 420};
    SendMessageW(handle(*window), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0], WindowEvent::ScaleFactorChanged);
    EXPECT_EQ(window->outer_size()->width, 600);
}

TEST_F(PageWindowTest, NavigationsAndNewWindowsReachTheHandlers) {
    std::shared_ptr<PageWindow> window = create();
    ASSERT_TRUE(window) << error_;
    EXPECT_TRUE(log_.spec.on_navigation("https://www.example.com/a"));
    allow_ = false;
    EXPECT_FALSE(log_.spec.on_navigation("https://www.example.com/?RUZClose"));
    log_.spec.on_new_window("https://other.example/");
    EXPECT_EQ(navigated_, (std::vector<std::string>{"https://www.example.com/a", "https://www.example.com/?RUZClose"}));
    EXPECT_EQ(new_windows_, std::vector<std::string>{"https://other.example/"});
    // The fake view records the URL without calling on_navigation, so this checks just the way
    // from the window to the view.
    ASSERT_TRUE(window->navigate("https://www.example.com/next"));
    EXPECT_EQ(log_.navigations, std::vector<std::string>{"https://www.example.com/next"});
}

TEST_F(PageWindowTest, CallsFromAWorkerRunOnTheWindowThreadAndWaitForTheAnswer) {
    std::shared_ptr<PageWindow> window = create();
    ASSERT_TRUE(window) << error_;
    std::atomic<bool> done = false;
    // Starts as an error, so the check after the join passes only if the worker stored a real
    // answer. The worker writes it before setting the atomic flag, and this thread reads it after
    // the join.
    core::Result<PhysicalSize> inner = core::Error("not yet");
    std::thread worker([&] {
        (void)window->set_title("DEVUrorov Updater (7)");
        (void)window->evaluate_script("progress(5);");
        inner = window->inner_size();
        done = true;
    });
    // Joining at once would deadlock: the worker blocks in its call until this thread handles the
    // message. PeekMessageW also delivers messages sent from other threads, even when it finds
    // nothing in the queue to return.
    while (!done) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        Sleep(1);
    }
    worker.join();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->width, 394);
    EXPECT_EQ(log_.scripts, std::vector<std::string>{"progress(5);"});
    // The fake noted the thread its script ran on; it must be this one, although the worker made
    // the call.
    EXPECT_EQ(log_.script_thread, GetCurrentThreadId());
    wchar_t title[64];
    GetWindowTextW(handle(*window), title, 64);
    EXPECT_STREQ(title, L"DEVUrorov Updater (7)");
}

TEST_F(PageWindowTest, AWebViewThatCannotBeMadeIsAnError) {
    // The factory's error has to come through creation with its text unchanged.
    EXPECT_EQ(create(true), nullptr);
    EXPECT_EQ(error_, "no runtime");
}

}  // namespace
}  // namespace app
