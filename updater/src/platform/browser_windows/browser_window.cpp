// The default browser's app window on Windows: finding the browser, starting
// it in app mode, finding its new window, placing it, and the loopback
// readiness server that measures the content from inside the page.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <bcrypt.h>
#include <shlwapi.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "updater/src/core/net/url.h"
#include "updater/src/core/text.h"
#include "updater/src/core/version.h"
#include "updater/src/platform/browser_windows/browser_window.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/log.h"

namespace platform::browser_windows {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFindWindowTime = std::chrono::seconds(10);
// Counted from the start of serving, after the window has been found.
constexpr auto kPreparationTime = std::chrono::seconds(90);
// Ends the exchange when the size never settles, even if time is left.
constexpr uint32_t kMaxMeasurements = 60;

HWND hwnd(NativeWindow window) { return static_cast<HWND>(window); }

core::Error socket_failure(std::string text) { return core::windows_failure(std::move(text), static_cast<uint32_t>(WSAGetLastError())); }

// WSAStartup runs once, on the first call. Its outcome is kept, so a failed start is not tried
// again.
bool winsock_ready() {
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// Letters A to Z without regard to case, every other character exactly.
bool same_ascii_no_case(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
        if (x != y) return false;
    }
    return true;
}

core::Result<std::wstring> default_browser(std::string_view url) {
    const std::wstring scheme = core::to_utf16(url.substr(0, url.find(':')));
    std::vector<wchar_t> buffer(32768, L'\0');
    DWORD length = static_cast<DWORD>(buffer.size());
    // ASSOCF_IS_PROTOCOL makes the name a URL scheme such as "http"; otherwise it would be looked
    // up as a file type.
    HRESULT result = AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_EXECUTABLE, scheme.c_str(), L"open", buffer.data(), &length);
    if (FAILED(result)) return core::windows_failure("Cannot resolve the default Windows browser", static_cast<uint32_t>(result));
    const auto end = std::find(buffer.begin(), buffer.end(), L'\0');
    // The path ends at the first terminator. A terminator at the very start means an empty path,
    // and none at all means an unterminated one; both are refused.
    if (end == buffer.begin() || end == buffer.end()) return core::Error("Invalid browser path");
    std::wstring path(buffer.begin(), end);
    std::filesystem::path file(path);
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (!file.is_absolute() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return core::Error("The default browser executable does not exist.");
    }
    return path;
}

// Travels through EnumWindows as its LPARAM. browser_exe is borrowed and must outlive the
// enumeration.
struct Enumeration {
    const std::wstring* browser_exe;
    std::set<NativeWindow> windows;
};

BOOL CALLBACK enumerate_one(HWND window, LPARAM context) {
    auto* enumeration = reinterpret_cast<Enumeration*>(context);
    if (find_browser_window(window, *enumeration->browser_exe)) enumeration->windows.insert(window);
    // FALSE would stop the enumeration and make EnumWindows report a failure.
    return TRUE;
}

// Quotes one argument so that the usual Windows command-line parsing gives it back unchanged.
// Backslashes are special there only in front of a quote, so they are counted and written once the
// next character is known.
std::wstring quote(std::wstring_view argument) {
    std::wstring quoted = L"\"";
    size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: a\"b turns
        // into a\\\"b. Before other characters they stay n.
        quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        quoted += c;
    }
    quoted.append(slashes * 2, L'\\');
    return quoted + L"\"";
}

core::Status start_browser(const std::wstring& browser_exe, const ReadinessServer& server, const WindowGeometry& geometry) {
    // The size given here is only a starting point; place_window and later check_measurement set
    // the real one.
    std::wstring command = quote(browser_exe) + L" " + quote(L"--app=" + core::to_utf16(server.open_url)) + L" " +
                           quote(L"--window-size=" + std::to_wstring(geometry.width) + L"," + std::to_wstring(geometry.height));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may modify the command line in place, so it needs a writable buffer.
    if (!CreateProcessW(browser_exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return core::Error::caused_by("Cannot start the default browser", core::last_windows_error());
    }
    // Closing the handles does not stop the browser. The process is not tracked, because a browser
    // that is already running can take over the request; the window is found by its executable
    // instead.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {};
}

// Polls every 100 ms for a window that is missing from before, the set recorded before the browser
// was started.
core::Result<HWND> find_new_window(const std::wstring& browser_exe, const std::set<NativeWindow>& before) {
    const Clock::time_point start = Clock::now();
    for (;;) {
        if (Clock::now() - start >= kFindWindowTime) {
            return core::Error("The browser was started, but its app window did not appear within 10 seconds.");
        }
        core::Result<std::set<NativeWindow>> now = enumerate_process_windows(browser_exe);
        if (!now) return now.error();
        std::vector<NativeWindow> fresh;
        for (NativeWindow window : *now) {
            if (!before.contains(window)) fresh.push_back(window);
        }
        // With two new windows in one poll nothing tells which one shows the page, so this fails
        // rather than move the wrong one.
        if (fresh.size() > 1) return core::Error("The browser opened multiple windows; RUZUpdate could not identify its window.");
        if (fresh.size() == 1) return hwnd(fresh.front());
        Sleep(100);
    }
}

// The monitor's work area, the window's DPI and the screen, read while per-monitor aware.
struct Placement {
    PixelRect work;
    uint32_t dpi = 96;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
};

core::Result<Placement> placement(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        return core::Error::caused_by("Cannot read the browser monitor", core::last_windows_error());
    }
    Placement result;
    // rcWork holds edges and leaves out the taskbar; PixelRect wants a position and a size.
    result.work = {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
    result.dpi = GetDpiForWindow(window);
    if (result.dpi == 0) return core::Error("Cannot read the browser window DPI.");
    // These metrics describe the primary monitor, so percentages refer to it even when the window
    // is on another one.
    result.screen_width = GetSystemMetrics(SM_CXSCREEN);
    result.screen_height = GetSystemMetrics(SM_CYSCREEN);
    return result;
}

core::Status move_window(HWND window, const PixelRect& rect, const char* failure) {
    // SWP_NOZORDER keeps the stacking order and makes the null second argument irrelevant;
    // SWP_NOACTIVATE leaves the focus where it is.
    if (!SetWindowPos(window, nullptr, rect.x, rect.y, rect.width, rect.height, SWP_NOZORDER | SWP_NOACTIVATE)) {
        return core::Error::caused_by(failure, core::last_windows_error());
    }
    return {};
}

// A first placement before the page has been measured. The frame's extra is still unknown and
// passed as 0, so the outer window gets the size meant for the content; check_measurement corrects
// this later.
core::Status place_window(HWND window, const WindowGeometry& geometry) {
    core::Result<void*> previous = enable_physical_coordinates();
    if (!previous) return previous.error();
    core::Result<Placement> where = placement(window);
    core::Status placed = where ? move_window(window,
                                              window_geometry(geometry, where->dpi, where->work, 0, 0, where->screen_width,
                                                              where->screen_height),
                                              "Cannot size and center the browser window")
                                : core::Status(where.error());
    // Errors are held in placed until here, because returning earlier would leave the thread in
    // the switched DPI context.
    restore_dpi_awareness(*previous);
    return placed;
}

// Gives 16 random bytes as 32 hex digits. They form the path prefix, so a request without the
// token is answered with 404.
core::Result<std::string> random_token() {
    unsigned char bytes[16];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return core::Error("Cannot prepare a private browser measurement");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

// One window's readiness state.
struct Readiness {
    bool page_loaded = false;
    // Counts well-formed measurements only; a query that does not parse leaves it alone.
    uint32_t measurements = 0;
    std::optional<Viewport> last;
    // Fitting measurements in a row; one that does not fit sets it back to 0.
    uint32_t stable = 0;
};

// Compares the content with the asked size and corrects the frame; true
// when nothing needed to change.
core::Result<bool> check_measurement(HWND window, const WindowGeometry& geometry, const Viewport& viewport) {
    core::Result<void*> previous = enable_physical_coordinates();
    if (!previous) return previous.error();
    // The lambda collects each outcome in measured, so the DPI context is restored on every path,
    // errors included.
    auto measured = [&]() -> core::Result<bool> {
        RECT frame{};
        if (!GetWindowRect(window, &frame)) return core::Error::caused_by("Cannot measure the browser frame", core::last_windows_error());
        // The page's size times its scale gives device pixels, the unit of the frame: 400 at a
        // scale of 1.5 is 600.
        const int64_t content_width = std::llround(viewport.width * viewport.scale);
        const int64_t content_height = std::llround(viewport.height * viewport.scale);
        // What the frame has beyond the content goes to borders and title bar: 416x339 around
        // 400x300 leaves 16 and 39. window_geometry adds this to the wanted content size.
        const int64_t extra_width = (frame.right - frame.left) - content_width;
        const int64_t extra_height = (frame.bottom - frame.top) - content_height;
        // Content larger than its frame cannot match the present window, as when the size changed
        // after the page measured. Nothing is moved, and the measurement counts as not fitting.
        if (extra_width < 0 || extra_height < 0) return false;
        core::Result<Placement> where = placement(window);
        if (!where) return where.error();
        PixelRect wanted = window_geometry(geometry, where->dpi, where->work, static_cast<int32_t>(extra_width),
                                           static_cast<int32_t>(extra_height), where->screen_width, where->screen_height);
        // A size may be off by 2 pixels, which leaves room for rounding; the position must match
        // exactly.
        const bool off = std::abs((frame.right - frame.left) - wanted.width) > 2 ||
                         std::abs((frame.bottom - frame.top) - wanted.height) > 2 || frame.left != wanted.x ||
                         frame.top != wanted.y;
        if (!off) return true;
        core::Status moved = move_window(window, wanted, "Cannot resize the browser content");
        if (!moved) return moved.error();
        // A successful move still gives false, since only a later measurement can show that the
        // content now fits.
        return false;
    }();
    restore_dpi_awareness(*previous);
    return measured;
}

// Reads up to the blank line that ends a request head. A closed connection, an error or a timeout
// ends it early with what has arrived. The limit is tested before each read, so the result can
// pass 8192 bytes by less than one buffer.
std::string read_request(SOCKET connection) {
    std::string data;
    char buffer[2048];
    while (data.find("\r\n\r\n") == std::string::npos && data.size() < 8192) {
        int received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0) break;
        data.append(buffer, static_cast<size_t>(received));
    }
    return data;
}

core::Status send_all(SOCKET connection, std::string_view data) {
    // send may accept only part of the data, so the rest goes out in further rounds. The cap of 1
    // MiB keeps the length within int.
    while (!data.empty()) {
        int sent = send(connection, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)), 0);
        if (sent == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAEINTR) continue;
            return socket_failure("Cannot answer the browser");
        }
        data.remove_prefix(static_cast<size_t>(sent));
    }
    return {};
}

struct Answer {
    // The default means 404, which is also what a request without a readable target gets.
    bool found = false;
    std::string body;
};

// Routes one request and advances the shared state. An error is returned only when the window
// cannot be measured or moved, and it ends the serving; an unknown or malformed request just gets
// a not-found answer.
core::Result<Answer> answer(const std::string& target, HWND window, const WindowGeometry& geometry,
                            const std::string& path_prefix, const std::string& page, Readiness& state) {
    const std::string measure = path_prefix + "/measure?";
    // The page is handed out once. A second request for it gets 404, and measurements count only
    // after the first.
    if (target == path_prefix + "/open" && !state.page_loaded) {
        state.page_loaded = true;
        return Answer{true, page};
    }
    if (state.page_loaded && target.starts_with(measure)) {
        std::optional<Viewport> viewport = parse_measurement(std::string_view(target).substr(measure.size()));
        if (!viewport) return Answer{};
        state.last = viewport;
        ++state.measurements;
        core::Result<bool> unchanged = check_measurement(window, geometry, *viewport);
        if (!unchanged) return unchanged.error();
        state.stable = *unchanged ? state.stable + 1 : 0;
        // Two fitting measurements in a row are needed. Fit, corrected, fit, fit gives stable
        // values of 1, 0, 1, 2, so "ready" goes out with the fourth.
        return Answer{true, state.stable >= 2 ? "ready" : "wait"};
    }
    return Answer{};
}

}  // namespace

std::string log_text(const WindowGeometry& geometry, const core::Error& error) {
    std::string text = "v";
    text.append(core::updater_version());
    text += " requested=" + std::to_string(geometry.width) + "x" + std::to_string(geometry.height) + ": ";
    return text + error.text();
}

// Visibility and class are tested before the process is opened, which costs more. A window or
// process that disappears meanwhile, or cannot be opened, counts as no match and not as an error.
bool find_browser_window(NativeWindow native, const std::wstring& browser_exe) {
    HWND window = hwnd(native);
    if (!IsWindowVisible(window)) return false;
    wchar_t class_name[128];
    int length = GetClassNameW(window, class_name, 128);
    // GetClassNameW returns 0 on failure; the view is then empty and does not match.
    if (std::wstring_view(class_name, length > 0 ? static_cast<size_t>(length) : 0) != L"Chrome_WidgetWin_1") return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The limited right is enough for the image name and is also granted for many processes that
    // refuse fuller access.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return false;
    std::vector<wchar_t> image(32768);
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator.
    DWORD size = static_cast<DWORD>(image.size());
    const bool read = QueryFullProcessImageNameW(process, 0, image.data(), &size) != FALSE;
    CloseHandle(process);
    return read && same_ascii_no_case(std::wstring_view(image.data(), size), browser_exe);
}

// A snapshot of one moment. open_browser_window takes one before the start, and find_new_window
// compares later ones with it.
core::Result<std::set<NativeWindow>> enumerate_process_windows(const std::wstring& browser_exe) {
    Enumeration enumeration{&browser_exe, {}};
    if (!EnumWindows(&enumerate_one, reinterpret_cast<LPARAM>(&enumeration))) {
        return core::Error::caused_by("Cannot enumerate browser windows", core::last_windows_error());
    }
    return std::move(enumeration.windows);
}

// Pair each successful call with restore_dpi_awareness on the same thread. In between, window,
// monitor and DPI values share physical pixels, which the geometry relies on.
core::Result<void*> enable_physical_coordinates() {
    DPI_AWARENESS_CONTEXT previous = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    // Systems without version 2 (Wine 8) give the same physical coordinates
    // with version 1.
    if (!previous) previous = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    if (!previous) return core::Error("Cannot enable physical window coordinates.");
    return static_cast<void*>(previous);
}

void restore_dpi_awareness(void* previous) { SetThreadDpiAwarenessContext(static_cast<DPI_AWARENESS_CONTEXT>(previous)); }

// The URL and the token are dealt with before a socket exists, so the early returns have nothing
// to close.
core::Result<ReadinessServer> prepare_readiness_server(std::string_view target_url) {
    core::Result<core::net::HttpUrl> target = core::net::parse_http_url(target_url);
    if (!target) return target.error();
    core::Result<std::string> token = random_token();
    if (!token) return token.error();
    const char* failure = "Cannot prepare the browser window";
    if (!winsock_ready()) return core::Error::caused_by(failure, core::Error("Winsock is not available"));
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* addresses = nullptr;
    // Port "0" lets the system pick a free port; getsockname reads it back below for open_url.
    if (getaddrinfo("127.0.0.1", "0", &hints, &addresses) != 0 || !addresses) {
        return core::Error::caused_by(failure, core::Error("could not resolve to any addresses"));
    }
    SOCKET listener = INVALID_SOCKET;
    core::Error last("could not resolve to any addresses");
    for (addrinfo* address = addresses; address; address = address->ai_next) {
        SOCKET candidate = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (candidate == INVALID_SOCKET) {
            last = core::windows_error(static_cast<uint32_t>(WSAGetLastError()));
            continue;
        }
        // Must be set before bind to take effect. It stops another socket from binding the same
        // address and port while this one holds it.
        BOOL exclusive = TRUE;
        // A non-blocking listener lets the serving loop keep checking its deadline and the window
        // while no request is waiting.
        u_long nonblocking = 1;
        if (setsockopt(candidate, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) == 0 &&
            bind(candidate, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0 && listen(candidate, 128) == 0 &&
            ioctlsocket(candidate, FIONBIO, &nonblocking) == 0) {
            listener = candidate;
            break;
        }
        // Belongs to the first call in the chain that failed, and is read before closesocket can
        // replace it.
        last = core::windows_error(static_cast<uint32_t>(WSAGetLastError()));
        closesocket(candidate);
    }
    freeaddrinfo(addresses);
    if (listener == INVALID_SOCKET) return core::Error::caused_by(failure, last);
    sockaddr_in local{};
    int local_size = sizeof local;
    if (getsockname(listener, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) {
        core::Error error = core::Error::caused_by(failure, core::windows_error(static_cast<uint32_t>(WSAGetLastError())));
        closesocket(listener);
        return error;
    }
    ReadinessServer server;
    server.path_prefix = "/" + *token;
    server.open_url = "http://127.0.0.1:" + std::to_string(ntohs(local.sin_port)) + server.path_prefix + "/open";
    server.target_url = target->href;
    server.listener = static_cast<uintptr_t>(listener);
    return server;
}

// Resetting the listener makes a second call do nothing. That is needed, since
// serve_readiness_page and open_browser_window both close the same server.
void close_readiness_server(ReadinessServer& server) {
    if (server.listener != ~uintptr_t{0}) closesocket(static_cast<SOCKET>(server.listener));
    server.listener = ~uintptr_t{0};
}

core::Status serve_readiness_page(ReadinessServer& server, NativeWindow window, const WindowGeometry& geometry) {
    return serve_readiness_page(server, window, geometry, kPreparationTime);
}

core::Status serve_readiness_page(ReadinessServer& server, NativeWindow native, const WindowGeometry& geometry,
                                  std::chrono::milliseconds preparation) {
    struct Closer {
        ReadinessServer& server;
        ~Closer() { close_readiness_server(server); }
    } closer{server};
    HWND window = hwnd(native);
    // The measurement path must match the one answer() builds, or the page's reports would get
    // 404.
    const std::string page = readiness_page(server.path_prefix + "/measure?", server.target_url);
    const Clock::time_point deadline = Clock::now() + preparation;
    Readiness state;
    const SOCKET listener = static_cast<SOCKET>(server.listener);
    for (;;) {
        // Tested before each accept, so a request already taken is finished first and the call can
        // run slightly past the deadline.
        if (Clock::now() >= deadline) return core::Error(timeout_text(state.page_loaded, state.measurements, state.last));
        // A window that was closed counts as success, so open_browser_window reports true and logs
        // nothing.
        if (!IsWindow(window)) return {};
        SOCKET connection = accept(listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            if (WSAGetLastError() == WSAEWOULDBLOCK) {
                Sleep(20);
                continue;
            }
            return socket_failure("Cannot accept the browser's request");
        }
        // Destroyed at the end of each pass, so a connection carries one request and is closed
        // before the next is accepted.
        struct Connection {
            SOCKET socket;
            ~Connection() { closesocket(socket); }
        } held{connection};
        // An accepted socket inherits the listener's non-blocking mode. It is switched back
        // because the timeouts below apply to blocking calls; they limit each receive and send to
        // one second, so a silent client cannot stall the loop for good.
        u_long blocking = 0;
        DWORD timeout = 1000;
        if (ioctlsocket(connection, FIONBIO, &blocking) != 0 ||
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0 ||
            setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) != 0) {
            return socket_failure("Cannot prepare the browser's connection");
        }
        // The round trip through UTF-16 turns invalid UTF-8 into U+FFFD, so the target is
        // well-formed text.
        const std::string head = core::to_utf8(core::to_utf16(read_request(connection)));
        std::optional<std::string> target = request_target(head);
        Answer reply;
        if (target) {
            core::Result<Answer> answered = answer(*target, window, geometry, server.path_prefix, page, state);
            if (!answered) return answered.error();
            reply = std::move(*answered);
        }
        core::Status sent = send_all(connection, readiness_response(reply.found, reply.body));
        if (!sent) return sent;
        // Comes after the send, because returning closes the listener and the page learns of
        // "ready" only from this reply.
        if (reply.found && reply.body == "ready") return {};
        // Comes after the test for "ready", so a measurement that reaches the limit can still
        // succeed.
        if (state.measurements >= kMaxMeasurements) {
            return core::Error(timeout_text(state.page_loaded, state.measurements, state.last));
        }
    }
}

// The order of the steps matters: the existing windows are recorded before the browser starts, or
// the new one could not be told apart, and the listener is open before the browser gets its
// address.
core::Result<bool> open_browser_window(std::string_view url, const WindowGeometry& geometry) {
    auto attempt = [&]() -> core::Result<bool> {
        core::Result<core::net::HttpUrl> parsed = core::net::parse_http_url(url);
        if (!parsed) return parsed.error();
        core::Result<std::wstring> browser = default_browser(url);
        if (!browser) return browser.error();
        // An unsupported browser gives false and no error, so nothing is started or logged.
        if (!is_supported_browser(*browser)) return false;
        core::Result<std::set<NativeWindow>> before = enumerate_process_windows(*browser);
        if (!before) return before.error();
        core::Result<ReadinessServer> server = prepare_readiness_server(url);
        if (!server) return server.error();
        // Covers the returns between here and serve_readiness_page. That call closes the listener
        // itself, after which this closer has nothing left to do.
        struct Closer {
            ReadinessServer& server;
            ~Closer() { close_readiness_server(server); }
        } closer{*server};
        core::Status started = start_browser(*browser, *server, geometry);
        if (!started) return started.error();
        core::Result<HWND> window = find_new_window(*browser, *before);
        if (!window) return window.error();
        core::Status placed = place_window(*window, geometry);
        if (!placed) return placed.error();
        core::Status served = serve_readiness_page(*server, *window, geometry);
        if (!served) return served.error();
        return true;
    };
    // Running the steps in a lambda brings every failure to this one place, where it is logged
    // once.
    core::Result<bool> result = attempt();
    if (!result) {
        // Without an install folder the log line is dropped, and the caller still gets the
        // original error.
        if (core::Result<std::filesystem::path> folder = self_update_windows::install_dir()) {
            self_update_windows::append_line_to_log_file(*folder / L"browser-window.log", log_text(geometry, result.error()));
        }
    }
    return result;
}

}  // namespace platform::browser_windows
