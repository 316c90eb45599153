// Stand-in of the NapiProjekt desktop program for tests. Command line:
//   "<movie>" ["<subtitle>"] -pobierz|-dodaj -handle=<decimal window>
// DEVUROROV_NAPISY_RECORD names a file to which the raw command line is
// appended (UTF-8, one line). DEVUROROV_NAPISY_SCRIPT names a UTF-8 script,
// one step a line:
//   write <ext> <fixture>   copies the fixture to <movie stem>.<ext>
//   send <nuls> <self|zero> <text>
//                           sends the text as ANSI bytes followed by <nuls>
//                           NUL bytes with WM_COPYDATA to the -handle window;
//                           wParam is this program's window or 0
//   sleep <ms>
//   stay                    after the script, wait until killed or 60 s
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// An environment value has at most 32767 characters, so the buffer holds the longest one. A length
// of 0 means unset or empty, and one of 32768 or more would be a required size with nothing
// copied. Both give an empty string, which callers take as not set.
std::wstring Environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// The first call measures, the second converts. The length is passed explicitly, so no terminating
// NUL is counted. Empty text returns early because the conversion function fails for a length of
// 0.
std::string ToCodePage(const std::wstring& text, UINT code_page) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(code_page, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}

// The reverse of ToCodePage for UTF-8, with the same two passes and the same early return.
std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// A dot counts only after the last separator. With "txt", C:\a\film.avi becomes C:\a\film.txt,
// while C:\a.b\film becomes C:\a.b\film.txt. The extension is given without its dot.
std::wstring ReplaceExtension(const std::wstring& path, const std::wstring& extension) {
    const size_t separator = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    const size_t end = dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator) ? dot : path.size();
    return path.substr(0, end) + L"." + extension;
}

void Record(const std::wstring& file) {
    if (file.empty()) return;
    const std::string line = ToCodePage(GetCommandLineW(), CP_UTF8) + "\n";
    // Append-only access puts each write at the current end of the file, and the sharing flags let
    // several running copies record at once. The line and its newline go out in one write, so that
    // lines stay whole.
    const HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(handle);
}

bool CopyFixture(const std::wstring& fixture, const std::wstring& target) {
    // FALSE lets the copy replace an existing target.
    return CopyFileW(fixture.c_str(), target.c_str(), FALSE) != FALSE;
}

// Waits like Sleep but keeps handling messages, so a program that sends one to this window is not
// held up. A message ends the inner wait early and the rest is worked out anew: woken after 200 of
// 500 ms, it waits 300 more.
void Pump(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring movie;
    HWND target = nullptr;
    // Only the first argument can be the movie; the subtitle and the mode switches are passed
    // over. The handle may stand at any place.
    for (int i = 1; argv != nullptr && i < count; ++i) {
        const std::wstring argument = argv[i];
        if (argument.rfind(L"-handle=", 0) == 0)
            target = reinterpret_cast<HWND>(static_cast<uintptr_t>(_wcstoui64(argument.c_str() + 8, nullptr, 10)));
        else if (i == 1)
            movie = argument;
    }
    if (argv != nullptr) LocalFree(argv);
    // Recorded before the script runs, so the command line is kept even when the program is killed
    // during a step.
    Record(Environment(L"DEVUROROV_NAPISY_RECORD"));

    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"DEVUrorovNapisyStandIn";
    RegisterClassW(&window_class);
    // A message-only window is never shown, yet gives "send" a real handle to name as the sender.
    const HWND self = CreateWindowW(window_class.lpszClassName, L"napisy", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    instance, nullptr);

    bool stay = false;
    // Without a script the path is empty, the stream does not open and the loop ends at once.
    std::ifstream script(Environment(L"DEVUROROV_NAPISY_SCRIPT").c_str());
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string step;
        words >> step;
        if (step == "write") {
            std::string extension;
            // The rest of the line is the fixture's path, so it may contain spaces.
            words >> extension >> std::ws;
            std::string fixture;
            std::getline(words, fixture);
            CopyFixture(FromUtf8(fixture), ReplaceExtension(movie, FromUtf8(extension)));
        } else if (step == "send") {
            size_t nuls = 0;
            std::string sender;
            words >> nuls >> sender >> std::ws;
            std::string text;
            std::getline(words, text);
            std::string bytes = ToCodePage(FromUtf8(text), CP_ACP);
            // The count decides how the text is terminated: "ok" with 1 sends three bytes, with 0
            // only the two letters.
            bytes.append(nuls, '\0');
            COPYDATASTRUCT data{};
            data.cbData = static_cast<DWORD>(bytes.size());
            data.lpData = bytes.empty() ? nullptr : bytes.data();
            DWORD_PTR result = 0;
            // WM_COPYDATA has to be sent, not posted, because the bytes need only live until the
            // call returns. A hung receiver or five seconds without an answer ends the wait.
            SendMessageTimeoutW(target, WM_COPYDATA, sender == "zero" ? 0 : reinterpret_cast<WPARAM>(self),
                                reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result);
        } else if (step == "sleep") {
            DWORD ms = 0;
            words >> ms;
            Pump(ms);
        } else if (step == "stay") {
            // Only noted here; the wait comes after the last step, wherever this line stands in
            // the script.
            stay = true;
        }
    }
    if (stay) Pump(60000);
    if (self != nullptr) DestroyWindow(self);
    return 0;
}
