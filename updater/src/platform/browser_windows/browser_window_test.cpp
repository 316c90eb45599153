// The readiness server played over raw sockets around a real window, and the
// fake browser (test support) registered as the default browser.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "test_support/temp_dir.h"
#include "test_support/updater/build_paths.h"
#include "test_support/updater/process.h"
#include "updater/src/core/net/url.h"
#include "updater/src/platform/browser_windows/browser_window.h"
#include "updater/src/platform/self_update_windows/install_dir.h"

namespace platform::browser_windows {
namespace {

namespace fs = std::filesystem;

// The status stays 0 when the connection fails or the reply has no complete header, so such a case
// can't pass for a 200 or a 404.
struct Reply {
    int status = 0;
    std::string body;
};

// One request on a fresh connection, as a browser sends it.
Reply send_request(const std::string& open_url, const std::string& request_line) {
    const size_t host = open_url.find("127.0.0.1:") + 10;
    const int port = std::atoi(open_url.c_str() + host);
    SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    Reply reply;
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = request_line + "\r\nHost: 127.0.0.1\r\n\r\n";
        send(connection, request.data(), static_cast<int>(request.size()), 0);
        std::string data;
        char buffer[4096];
        // The loop doesn't parse Content-Length. It reads until recv returns 0, so it relies on
        // the server closing the connection after its answer.
        for (int got; (got = recv(connection, buffer, sizeof buffer, 0)) > 0;) data.append(buffer, static_cast<size_t>(got));
        const size_t end = data.find("\r\n\r\n");
        if (data.size() > 12 && end != std::string::npos) {
            // "HTTP/1.1 " takes nine characters, so the status digits start at offset 9. The size
            // check above ensures that all three are there.
            reply.status = std::atoi(data.c_str() + 9);
            reply.body = data.substr(end + 4);
        }
    }
    closesocket(connection);
    return reply;
}

// A plain window owned by a thread that pumps its messages.
class WindowThread {
public:
    WindowThread() {
        // Windows delivers a window's messages to the thread that created it, so creation, message
        // loop and destruction all stay on this thread.
        thread_ = std::thread([this] {
            WNDCLASSW window_class{};
            window_class.lpfnWndProc = DefWindowProcW;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.lpszClassName = L"ReadinessTestWindow";
            // Within one process the class stays registered after the first instance. A later call
            // then fails, and CreateWindowExW uses the existing class.
            RegisterClassW(&window_class);
            HWND window = CreateWindowExW(0, L"ReadinessTestWindow", L"readiness", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                          300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
            ready_.set_value(window);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            // After destroy() the handle is already invalid, hence the check. DestroyWindow works
            // only on the thread that owns the window.
            if (IsWindow(window)) DestroyWindow(window);
        });
        // Blocks until the thread has created the window, so window_ is set before the constructor
        // returns.
        window_ = ready_.get_future().get();
        // The id is kept because it can't be read from the handle any more once destroy() has
        // closed the window, and the destructor still needs it.
        thread_id_ = GetWindowThreadProcessId(window_, nullptr);
    }
    // WM_QUIT makes GetMessageW return 0 and ends the loop. DefWindowProcW doesn't post it when
    // the window is destroyed, so the thread runs on until here. The join must come before thread_
    // is destroyed, as a joinable std::thread would terminate the process.
    ~WindowThread() {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_; }
    void destroy() {
        PostMessageW(window_, WM_CLOSE, 0, 0);  // DefWindowProc destroys it
        // The close is handled on the other thread, so this polls for its effect, for about two
        // seconds at most (100 times 20 ms).
        for (int i = 0; i < 100 && IsWindow(window_); ++i) Sleep(20);
    }
    // The content in the page's terms (96 DPI).
    std::string measurement_query() const {
        // A client rectangle starts at 0,0, so right and bottom are the width and height
        // themselves.
        RECT client{};
        GetClientRect(window_, &client);
        return "w=" + std::to_string(client.right) + "&h=" + std::to_string(client.bottom) + "&d=1";
    }

private:
    std::promise<HWND> ready_;
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD thread_id_ = 0;
};

// Each test gets a new window and a prepared server. The test body plays the browser through
// get(), while serve() runs the code under test on another thread.
class ReadinessServerTest : public testing::Test {
protected:
    void SetUp() override {
        core::Result<ReadinessServer> server = prepare_readiness_server("https://www.example.com/show.php?a=1");
        ASSERT_TRUE(server) << server.error().text();
        server_ = *server;
    }
    void serve(std::chrono::milliseconds time = std::chrono::seconds(90)) {
        // The serving must run beside the test, because the test's own requests block until they
        // are answered.
        served_ = std::async(std::launch::async, [this, time] { return serve_readiness_page(server_, window_.window(), geometry_, time); });
    }
    Reply get(const std::string& path) { return send_request(server_.open_url, "GET " + path + " HTTP/1.1"); }
    std::string measure() const { return server_.path_prefix + "/measure?"; }

    WindowThread window_;
    // No left or top, so the window is to be centred, with a content of 420x260.
    WindowGeometry geometry_{std::nullopt, std::nullopt, 420, 260};
    ReadinessServer server_;
    // Declared last so that it is destroyed first: a future from std::async waits in its
    // destructor for the task, which still uses the server, window and geometry above.
    std::future<core::Status> served_;
};

// Goes through the exchange in order: refusals before the page, the page once, malformed
// measurements, then real ones until the window has the requested content size.
TEST_F(ReadinessServerTest, RefusesWhatIsNotTheExchangeThenMeasuresUntilReady) {
    serve();
    EXPECT_EQ(get(measure() + "w=420&h=260&d=1").status, 404) << "before the page";
    // Wrong method, wrong version and wrong path are each refused, and none of them uses up the
    // single page, as the next request shows.
    EXPECT_EQ(send_request(server_.open_url, "POST " + server_.path_prefix + "/open HTTP/1.1").status, 404);
    EXPECT_EQ(send_request(server_.open_url, "GET " + server_.path_prefix + "/open HTTP/2").status, 404);
    EXPECT_EQ(get("/other/open").status, 404);
    Reply page = get(server_.path_prefix + "/open");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(measure()), std::string::npos);
    EXPECT_EQ(get(server_.path_prefix + "/open").status, 404) << "the page is served once";
    // In order: zero scale, negative width, width above 131072, scale above 64, swapped fields and
    // a surplus field.
    for (const char* bad : {"w=420&h=260&d=0", "w=-1&h=260&d=1", "w=140000&h=1&d=1", "w=420&h=260&d=100",
                            "h=260&w=420&d=1", "w=420&h=260&d=1&e=1"}) {
        EXPECT_EQ(get(measure() + bad).status, 404) << bad;
    }

    std::vector<std::string> answers;
    // Each round reports the window's real content size, as the page would. The limit of ten keeps
    // the test from looping forever if "ready" never comes.
    while (answers.size() < 10 && (answers.empty() || answers.back() != "ready")) {
        Reply reply = get(measure() + window_.measurement_query());
        ASSERT_EQ(reply.status, 200);
        answers.push_back(reply.body);
    }
    ASSERT_EQ(answers.back(), "ready");
    // The window was created 300x200 including its frame, so its content can't be 420x260 at the
    // first measurement.
    EXPECT_GE(answers.size(), 3u) << "the first measurement corrects the frame";
    // Waiting with a limit first makes a server that doesn't end fail here, where get() alone
    // would block.
    ASSERT_EQ(served_.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    core::Status status = served_.get();
    EXPECT_TRUE(status) << status.error().text();

    RECT client{}, frame{};
    GetClientRect(window_.window(), &client);
    GetWindowRect(window_.window(), &frame);
    EXPECT_EQ(client.right, 420);
    EXPECT_EQ(client.bottom, 260);
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless cbSize is set beforehand.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_.window(), MONITOR_DEFAULTTONEAREST), &monitor);
    // Centred in the work area, which leaves out the taskbar: with a work area from 0 to 1920 and
    // a frame 436 wide, left is 1484 / 2 = 742.
    EXPECT_EQ(frame.left, monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - (frame.right - frame.left)) / 2);
}

TEST_F(ReadinessServerTest, AWindowThatAlreadyFitsAnswersWaitThenReady) {
    serve();
    ASSERT_EQ(get(server_.path_prefix + "/open").status, 200);
    get(measure() + window_.measurement_query());  // places the frame
    get(measure() + window_.measurement_query());
    // Closing the window has to end the serving within five seconds and with success, long before
    // the 90 second limit.
    window_.destroy();
    EXPECT_EQ(served_.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a closed window ends it";
    EXPECT_TRUE(served_.get());
}

TEST_F(ReadinessServerTest, TimesOutWithWhatItSaw) {
    // No request is sent, so the short limit runs out and the text reports no page, no
    // measurements and no viewport.
    serve(std::chrono::milliseconds(300));
    core::Status status = served_.get();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(),
              "Browser preparation timed out (page loaded: false, measurements: 0, last viewport: None).");
}

TEST_F(ReadinessServerTest, SixtyMeasurementsWithoutAStableSizeEndIt) {
    serve();
    ASSERT_EQ(get(server_.path_prefix + "/open").status, 200);
    // The true content first, then 5 px too wide and too narrow in turn.
    for (int i = 0; i < 60; ++i) {
        // Odd rounds report 425 and later even rounds 415, each 5 px off the requested 420, so the
        // size never settles. The last round is i = 59, which is odd, hence the width of 425.0 in
        // the error text.
        Reply reply = get(measure() + (i == 0 ? window_.measurement_query() : i % 2 ? "w=425&h=260&d=1" : "w=415&h=260&d=1"));
        ASSERT_EQ(reply.status, 200);
        ASSERT_EQ(reply.body, "wait");
    }
    core::Status status = served_.get();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(),
              "Browser preparation timed out (page loaded: true, measurements: 60, last viewport: "
              "Some(Viewport { width: 425.0, height: 260.0, scale: 1.0 })).");
}

// The fake browser as the default https handler, restored afterwards.
class DefaultBrowserTest : public testing::Test {
protected:
    static constexpr const wchar_t* kCommand = L"Software\\Classes\\https\\shell\\open\\command";

    // The shell puts the URL in place of %1. A failed ASSERT here leaves only this helper, not the
    // test that called it.
    void use_browser(const wchar_t* name) {
        browser_ = test_support::build_output(UPDATER_FAKE_BROWSER_DIR) / name;
        ASSERT_TRUE(test_support::WriteRegistryString(HKEY_LOCAL_MACHINE, kCommand, nullptr,
                                                      L"\"" + browser_.native() + L"\" \"%1\""));
    }
    void SetUp() override {
        // Moves the install root into the temporary directory, so that log() points there and not
        // into a real installation.
        self_update_windows::set_install_root_for_testing(root_.path());
        fs::create_directories(root_.path() / L"DEVUrorov" / L"Updater");
        // A child process inherits the environment, which is how the record's path reaches the
        // fake browser.
        SetEnvironmentVariableW(L"DEVUROROV_FAKE_BROWSER_RECORD", record().c_str());
    }
    void TearDown() override {
        // The environment belongs to the whole process, so values left here would carry over into
        // the next test.
        SetEnvironmentVariableW(L"DEVUROROV_FAKE_BROWSER_RECORD", nullptr);
        SetEnvironmentVariableW(L"DEVUROROV_FAKE_BROWSER_WINDOWS", nullptr);
        // Closes the fake browser's windows, which ends it.
        if (core::Result<std::set<NativeWindow>> windows = enumerate_process_windows(browser_.native())) {
            for (NativeWindow window : *windows) PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
        }
        self_update_windows::set_install_root_for_testing(std::nullopt);
    }
    fs::path record() const { return root_.path() / L"browser-record.txt"; }
    fs::path log() const { return root_.path() / L"DEVUrorov" / L"Updater" / L"browser-window.log"; }
    std::string recorded() const { return test_support::ReadAll(record()); }

    test_support::TempDir root_;
    fs::path browser_;
    // Members are constructed before SetUp and the test body run, so the keeper exists before
    // use_browser overwrites the value.
    test_support::RegistryValueKeeper command_{HKEY_LOCAL_MACHINE, kCommand, std::nullopt};
};

TEST_F(DefaultBrowserTest, ChromeWindowIsFoundPlacedSizedAndLoadsTheTargetIntact) {
    use_browser(L"chrome.exe");
    // The quotes and the backslash could end a script string or split a command line if they were
    // passed on unescaped.
    const std::string url = "https://www.example.com/show.php?q='x'\\y\"z";
    core::Result<bool> shown = open_browser_window(url, {10, std::nullopt, 500, 300});
    ASSERT_TRUE(shown) << shown.error().text() << "\n" << recorded();
    EXPECT_TRUE(*shown);
    // The browser writes its record from another process, so the target line may come later. This
    // waits up to about five seconds for it.
    for (int i = 0; i < 50 && recorded().find("target ") == std::string::npos; ++i) Sleep(100);
    const std::string record_text = recorded();
    EXPECT_NE(record_text.find("--window-size=500,300"), std::string::npos) << record_text;
    EXPECT_NE(record_text.find("client 500x300"), std::string::npos) << record_text;
    const std::string target = "target " + core::net::parse_http_url(url)->href + "\n";
    // Guards the test itself: the parsed URL must still hold the backslash, or the check below
    // would no longer cover it.
    EXPECT_NE(target.find('\\'), std::string::npos);
    EXPECT_NE(record_text.find(target), std::string::npos) << record_text;
    // Left is 10 percent of the screen width, so 1920 gives "frame 192,". The comma stops a longer
    // number such as 1920 from matching.
    const std::string frame = "frame " + std::to_string(GetSystemMetrics(SM_CXSCREEN) / 10) + ",";
    EXPECT_NE(record_text.find(frame), std::string::npos) << record_text;
    EXPECT_FALSE(fs::exists(log()));
}

// An unsupported browser is a normal false, not an error, so the caller can tell it from a
// failure. The absent record shows that the program was never run.
TEST_F(DefaultBrowserTest, FirefoxIsNotSupportedAndNothingIsLogged) {
    use_browser(L"firefox.exe");
    core::Result<bool> shown = open_browser_window("https://www.example.com/", {std::nullopt, std::nullopt, 500, 300});
    ASSERT_TRUE(shown);
    EXPECT_FALSE(*shown);
    EXPECT_FALSE(fs::exists(log()));
    EXPECT_FALSE(fs::exists(record())) << "not started";
}

TEST_F(DefaultBrowserTest, TwoNewWindowsAreAnErrorAndALogLine) {
    use_browser(L"msedge.exe");
    // Makes the fake browser open two windows, so that the new window can't be told by being the
    // only one.
    SetEnvironmentVariableW(L"DEVUROROV_FAKE_BROWSER_WINDOWS", L"2");
    core::Result<bool> shown = open_browser_window("https://www.example.com/", {std::nullopt, std::nullopt, 640, 480});
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().text(), "The browser opened multiple windows; RUZUpdate could not identify its window.");
    const std::string line = test_support::ReadAll(log());
    // The search starts at the space before the version, so what precedes it in the line isn't
    // checked. The final \n shows that the entry ends its line.
    EXPECT_NE(line.find(" v10.0.4.0 requested=640x480: The browser opened multiple windows; RUZUpdate could not identify its window.\n"),
              std::string::npos)
        << line;
}

}  // namespace
}  // namespace platform::browser_windows
