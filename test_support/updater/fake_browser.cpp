// A stand-in for Chrome or Edge in app mode: "--app=<url>" and
// "--window-size=<w>,<h>" open a visible Chrome_WidgetWin_1 window with that
// client size, which plays the readiness page over loopback: it measures its
// real client area until the updater answers "ready", then loads the page's
// target. DEVUROROV_FAKE_BROWSER_RECORD names a file that gets the lines
// "args ...", "target <url>" and "client <w>x<h>"; DEVUROROV_FAKE_BROWSER_WINDOWS=2
// opens a second window.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::wstring environment(const wchar_t* name) {
    wchar_t buffer[4096];
    DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    // When the value does not fit, the call returns the size it needs instead of the length, so a
    // result of 4096 or more is treated like an unset variable.
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

void record(const std::string& line) {
    std::wstring file = environment(L"DEVUROROV_FAKE_BROWSER_RECORD");
    if (file.empty()) return;
    // FILE_APPEND_DATA puts each write at the end of the file and OPEN_ALWAYS creates it for the
    // first line. Closing after each line lets a test read the record while this program still
    // runs.
    HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(handle);
}

std::string narrow(const std::wstring& text) {
    // The first call only measures. Passing the length instead of -1 keeps a terminating null out
    // of the count and so out of the result.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

struct Response {
    int status = 0;
    std::string body;
};

// GET of an http://127.0.0.1:<port>/... URL; anything else gives status 0.
Response get(const std::string& url) {
    const std::string scheme = "http://127.0.0.1:";
    Response response;
    if (url.rfind(scheme, 0) != 0) return response;
    size_t slash = url.find('/', scheme.size());
    std::string port = url.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
    std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port.c_str())));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(connection);
        return response;
    }
    // "Connection: close" makes the server end the connection after its answer, and that end is
    // what stops the recv loop below.
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n";
    send(connection, request.data(), static_cast<int>(request.size()), 0);
    std::string data;
    char buffer[4096];
    for (int got; (got = recv(connection, buffer, sizeof buffer, 0)) > 0;) data.append(buffer, static_cast<size_t>(got));
    closesocket(connection);
    size_t space = data.find(' ');
    size_t end = data.find("\r\n\r\n");
    // The status follows the first space, as in "HTTP/1.1 200 OK", and the body follows the blank
    // line. A reply lacking either keeps status 0, the same as a failed connect.
    if (space == std::string::npos || end == std::string::npos) return response;
    response.status = std::atoi(data.c_str() + space + 1);
    response.body = data.substr(end + 4);
    return response;
}

// Text between the first `before` and the next `after`, or empty when one of them is missing. From
// x = "/m?"; with x = " as `before` and a double quote as `after` it gives /m?.
std::string between(const std::string& text, const std::string& before, char after) {
    size_t start = text.find(before);
    if (start == std::string::npos) return {};
    start += before.size();
    size_t end = text.find(after, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

std::string percent_decoded(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist, so a % in the last two places is copied as it stands. "%2F" is
        // read as hexadecimal 2F, which is 47 or "/", and i skips the two digits.
        if (text[i] == '%' && i + 2 < text.size()) {
            result += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Runs on its own thread while the main thread handles the window's messages. The record shows how
// it ended: a "failed ..." line, or the client, frame and target lines. A window that is already
// gone ends it without a line.
void play_readiness_page(HWND window, std::string open_url) {
    Response page = get(open_url);
    if (page.status != 200) {
        record("failed open " + std::to_string(page.status));
        return;
    }
    const std::string measure = between(page.body, "var measure = \"", '"');
    const std::string target = percent_decoded(between(page.body, "var target = '", '\''));
    const std::string base = open_url.substr(0, open_url.find('/', std::string("http://").size()));
    // Sixty rounds with a 100 ms pause give the updater at least six seconds. The client area is
    // read again in each round, so a resize made in between shows in the next request.
    for (int attempt = 0; attempt < 60; ++attempt) {
        Sleep(100);
        RECT client{};
        if (!GetClientRect(window, &client)) return;
        UINT dpi = GetDpiForWindow(window);
        char scale[32];
        // %g drops trailing zeros: 96 dpi gives "1", 120 gives "1.25" and 144 gives "1.5". A dpi
        // of 0 counts as 96.
        std::snprintf(scale, sizeof scale, "%g", (dpi ? dpi : 96) / 96.0);
        Response answer = get(base + measure + "w=" + std::to_string(client.right) + "&h=" + std::to_string(client.bottom) +
                              "&d=" + scale);
        if (answer.status != 200) {
            record("failed measure " + std::to_string(answer.status));
            return;
        }
        if (answer.body == "ready") {
            RECT frame{};
            GetWindowRect(window, &frame);
            // These lines are written before the target is fetched, so a server that sees that
            // request can already find them in the file.
            record("client " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
            record("frame " + std::to_string(frame.left) + "," + std::to_string(frame.top));
            record("target " + target);
            get(target);
            return;
        }
    }
    record("failed no ready");
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Closing a window ends the message loop in wWinMain and with it the process, including the
    // detached page thread.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

HWND open_window(int width, int height) {
    // The given size is for the client area, so the borders and caption are added here. Left and
    // top may become negative, which is why the outer size is taken as a difference.
    RECT rect{0, 0, width, height};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    return CreateWindowExW(0, L"Chrome_WidgetWin_1", L"Fake browser", WS_OVERLAPPEDWINDOW, 10, 10,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Recorded before anything can fail, so the command line is known even when no window opens.
    record("args " + narrow(GetCommandLineW()));
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string app;
    int width = 800, height = 600;
    for (int i = 1; words && i < count; ++i) {
        std::wstring word = words[i];
        // The offsets 6 and 14 are the lengths of the two prefixes. "--window-size=640,480" sets
        // both numbers; without the option they stay 800 and 600.
        if (word.rfind(L"--app=", 0) == 0) app = narrow(word.substr(6));
        if (word.rfind(L"--window-size=", 0) == 0) std::swscanf(word.c_str() + 14, L"%d,%d", &width, &height);
    }
    WSADATA data;
    // Must come before the page thread starts, because socket calls fail until Winsock is
    // initialised.
    WSAStartup(MAKEWORD(2, 2), &data);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"Chrome_WidgetWin_1";
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&window_class);
    HWND window = open_window(width, height);
    if (!window) return 1;
    if (environment(L"DEVUROROV_FAKE_BROWSER_WINDOWS") == L"2") {
        // Both shown in one deferred step, as a browser restoring its windows.
        HWND second = open_window(width, height);
        HDWP both = BeginDeferWindowPos(2);
        // Shown without activation, so that the first window, which plays the page, is the one
        // activated.
        both = DeferWindowPos(both, second, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        both = DeferWindowPos(both, window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        EndDeferWindowPos(both);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    // Started after the window is shown, so the page measures a visible window. Without --app no
    // page is played and the window just stays open.
    if (!app.empty()) std::thread(play_readiness_page, window, app).detach();
    // Ends by itself so that no test leaves it behind.
    SetTimer(nullptr, 0, 120000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // A timer set without a window arrives with a null hwnd. Timer messages that belong to a
        // window are dispatched as usual.
        if (message.message == WM_TIMER && !message.hwnd) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
