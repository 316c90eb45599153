/*
 * Starts the player programs as child processes and works them from outside, through window
 * messages, posted input, screen copies and files. A Player owns one process and finds its
 * windows. A Controller runs a window on a thread of its own, where answers arrive as WM_COPYDATA
 * and are kept under a mutex for the test's thread to read. Since the child runs in parallel, the
 * waiting helpers poll against a deadline. The picture helpers bring BMP data, image files and
 * screen copies to one layout, top-down rows of 32-bit BGRA, which the lit-share and bar checks
 * measure.
 */
#include "test_support/player_client/player_client.h"

#include "test_support/player_test_messages.h"
#include "test_support/temp_dir.h"

#include <shlobj.h>
#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifndef DEVUROROV_E2E_HELPER
#error "DEVUROROV_E2E_HELPER names the native libVLC helper"
#endif

namespace player_client {

// The paths below are built on the folder of the running test program, so they do not depend on
// the current directory.
fs::path ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

fs::path ProductionPlayer() { return ProgramFolder() / L"DEVUrorov.exe"; }
fs::path VariantPlayer() { return ProgramFolder() / L"test_variant" / L"DEVUrorov.exe"; }
fs::path StandinBin() { return ProgramFolder() / L".." / L".." / L"standins" / L"vlc" / L"dll" / L"bin"; }
fs::path StandinMedia() { return ProgramFolder() / L".." / L".." / L"standins" / L"vlc" / L"dll" / L"media"; }
fs::path SampleClip() { return ProgramFolder() / L".." / L".." / L"samples" / L"sample.mp4"; }
fs::path LongClip() { return ProgramFolder() / L".." / L".." / L"samples" / L"long" / L"long_clip.mp4"; }
// Wine by default maps drive Z: to the root of the Unix file system, so `/a/b` from the build
// becomes `Z:\a\b`.
fs::path NativeHelper() {
    std::wstring linux_path = fs::path(DEVUROROV_E2E_HELPER).wstring();
    std::replace(linux_path.begin(), linux_path.end(), L'/', L'\\');
    return fs::path(L"Z:" + linux_path);
}

fs::path SettingsFolder() {
    wchar_t common[MAX_PATH];
    // An empty result must be checked for: a name joined to it would give a path relative to the
    // current directory.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) return {};
    return fs::path(common) / L"DEVUrorov";
}

// Reports the first missing item. The result is read from *why, which is not cleared here, so it
// must be empty on entry.
bool PrerequisitesBuilt(std::string* why) {
    if (!fs::exists(ProductionPlayer()) || !fs::exists(VariantPlayer())) *why = "the player programs are not built";
    else if (!fs::exists(StandinBin() / L"libvlc.dll")) *why = "the libVLC stand-in is not built";
    else if (!fs::exists(NativeHelper())) *why = "the native tree is not built (scripts/build.sh native): no libVLC helper";
    else if (!fs::exists(SampleClip())) *why = "the sample clip is not built";
    else if (!fs::exists(StandinMedia() / L"clip.mp4")) *why = "the stand-in's media are not built";
    return why->empty();
}

std::wstring ChildEnvironment(const Environment& extra) {
    Environment variables;
    wchar_t* block = GetEnvironmentStringsW();
    // The entries follow one another, each ended by a null; an empty entry ends the block.
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) {
        const std::wstring entry = at;
        // Windows keeps hidden entries whose names begin with an equals sign. Searching from index
        // 1 splits `=C:=C:\dir` into `=C:` and `C:\dir` rather than at its first character.
        const size_t equals = entry.find(L'=', 1);
        if (equals == std::wstring::npos) continue;
        variables.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    FreeEnvironmentStringsW(block);
    auto set = [&](const std::wstring& name, const std::wstring& value) {
        // Windows compares variable names without case, so an inherited `Path` has to give way to
        // `PATH` instead of standing beside it.
        auto same = [&](const auto& v) { return _wcsicmp(v.first.c_str(), name.c_str()) == 0; };
        variables.erase(std::remove_if(variables.begin(), variables.end(), same), variables.end());
        if (!value.empty()) variables.emplace_back(name, value);
    };
    std::wstring path = StandinBin().lexically_normal().wstring();
    for (const auto& v : variables)
        if (_wcsicmp(v.first.c_str(), L"PATH") == 0) path += L";" + v.second;
    set(L"PATH", path);
    set(L"LANG", L"en_US.UTF-8");
    for (const auto& [name, value] : extra) set(name, value);
    std::wstring out;
    for (const auto& [name, value] : variables) out += name + L"=" + value + L'\0';
    // CreateProcessW finds the end of the block by this second null in a row.
    out += L'\0';
    return out;
}

// Non-empty arguments take the place of file and go onto the command line as they stand, so the
// caller does any quoting. The constructor does not wait for a window, and a failed start shows
// only in started_.
Player::Player(const fs::path& program, const fs::path& file, const Environment& extra, const std::wstring& arguments) {
    std::wstring command = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    else if (!file.empty()) command += L" \"" + file.lexically_normal().wstring() + L"\"";
    std::wstring environment = ChildEnvironment(extra);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The
    // Unicode flag is needed because the environment block holds wide characters.
    started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                              environment.data(), program.parent_path().c_str(), &startup, &process_) != FALSE;
}

Player::~Player() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 99);
    // TerminateProcess returns before the process is gone; this wait gives it up to 10 s to end.
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

namespace {

struct Search {
    DWORD process_id;
    const wchar_t* class_name;
    const wchar_t* title;
    HWND found;
};

// TRUE moves on to the next window, FALSE ends the enumeration with the hit in found. Hidden
// windows are passed over, class and title must match exactly, and a null title accepts any.
BOOL CALLBACK Match(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t text[256] = {};
    if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
    GetClassNameW(window, text, 256);
    if (wcscmp(text, search->class_name) != 0) return TRUE;
    // For a window of another process this reads the caption kept by the system and sends no
    // message, so a hung player cannot block the search.
    GetWindowTextW(window, text, 256);
    if (search->title != nullptr && wcscmp(text, search->title) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindProcessWindow(DWORD process_id, const wchar_t* class_name, const wchar_t* title) {
    Search search{process_id, class_name, title, nullptr};
    EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Looks at least once, even with a timeout of 0. It gives up early when the process has ended, as
// no window can appear after that.
HWND Player::WaitForWindow(const wchar_t* class_name, const wchar_t* title, DWORD timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    do {
        if (HWND found = FindProcessWindow(process_.dwProcessId, class_name, title)) return found;
        if (Exited(0)) return nullptr;
        Sleep(100);
    } while (GetTickCount64() < end);
    return nullptr;
}

bool Player::Exited(DWORD timeout_ms) { return WaitForSingleObject(process_.hProcess, timeout_ms) == WAIT_OBJECT_0; }

// Call this after Exited has returned true: a running process gives STILL_ACTIVE (259), and a
// failed query leaves 0.
DWORD Player::ExitCode() {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

std::wstring DismissBox(HWND box) {
    wchar_t text[512] = {};
    // The text is read before IDOK is posted, because the box may be gone afterwards. The post
    // does not wait for the box to close.
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return text;
}

// The condition is tested before the clock, so it runs at least once and again after the last
// sleep. The time it takes itself comes on top: a slow condition can stretch the wait beyond
// timeout_ms.
bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms) {
    const ULONGLONG end = GetTickCount64() + timeout_ms;
    for (;;) {
        if (condition()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(50);
    }
}

Picture ReadBmp(const std::string& bmp) {
    Picture picture;
    // 54 bytes are the 14-byte file header and the 40-byte info header, which hold the fields read
    // below. memcpy is used because they are not aligned within the string.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return picture;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t offset = 0;
    uint16_t bits = 0;
    std::memcpy(&offset, bmp.data() + 10, 4);
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    std::memcpy(&bits, bmp.data() + 28, 2);
    // A positive height means that the file stores its bottom row first. With three rows, row 0 of
    // the picture then comes from row 2 of the file.
    const bool bottom_up = height > 0;
    height = std::abs(height);
    // Rows of 32-bit pixels are a multiple of four bytes long, so there is no padding to count.
    // The check keeps the copies below inside the file's bytes.
    if (bits != 32 || width <= 0 || offset + size_t(width) * height * 4 > bmp.size()) return picture;
    picture.width = width;
    picture.height = height;
    picture.bgra.resize(size_t(width) * height * 4);
    const size_t row = size_t(width) * 4;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t source = bottom_up ? height - 1 - y : y;
        std::memcpy(picture.bgra.data() + y * row, bmp.data() + offset + source * row, row);
    }
    return picture;
}

namespace {

// Not every toolchain's import libraries carry these two WIC identifiers.
constexpr GUID kWicImagingFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
constexpr GUID kWicPixelFormat32bppBgra = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x0f}};

}  // namespace

Picture DecodeImageFile(const fs::path& path) {
    Picture picture;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0;
    UINT height = 0;
    // Each step needs the interface from an earlier one, so the chain stops at the first failure,
    // and the pointers it did not reach stay null for the releases below.
    if (SUCCEEDED(CoCreateInstance(kWicImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, kWicPixelFormat32bppBgra, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0) {
        picture.bgra.resize(size_t(width) * height * 4);
        if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.bgra.size()),
                                            picture.bgra.data()))) {
            picture.width = static_cast<int32_t>(width);
            picture.height = static_cast<int32_t>(height);
        } else {
            picture.bgra.clear();
        }
    }
    // The interfaces have to go before CoUninitialize. That call pairs only with a successful
    // CoInitializeEx; when the thread already runs COM in another mode, the start fails and must
    // not be undone here.
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (factory) factory->Release();
    if (SUCCEEDED(com)) CoUninitialize();
    return picture;
}

// The edges are fractions of the width and height and are not clamped, so they must lie within 0
// to 1. In a picture 100 pixels wide, 0.25 to 0.75 covers columns 25 to 74. A result of -1 means
// that nothing was measured, as opposed to 0 for an all-dark area.
double LitShareIn(const Picture& picture, double left, double top, double right, double bottom) {
    if (picture.empty()) return -1;
    size_t lit = 0;
    size_t total = 0;
    for (int32_t y = int32_t(picture.height * top); y < int32_t(picture.height * bottom); ++y) {
        for (int32_t x = int32_t(picture.width * left); x < int32_t(picture.width * right); ++x) {
            const uint8_t* p = picture.At(x, y);
            // One colour channel above 24 is enough, so near-black noise stays dark while a pure
            // blue still counts; alpha is ignored.
            if (p[0] > 24 || p[1] > 24 || p[2] > 24) ++lit;
            ++total;
        }
    }
    return total ? double(lit) / double(total) : -1;
}

double LitShareIn(const std::string& bmp, double left, double top, double right, double bottom) {
    return LitShareIn(ReadBmp(bmp), left, top, right, bottom);
}

// Measures the middle half in each direction, a quarter of the area, so what lies near the edges
// has no influence.
double LitShare(const std::string& bmp) { return LitShareIn(bmp, 0.25, 0.25, 0.75, 0.75); }

int MatchingBars(const Picture& picture, bool mirrored) {
    if (picture.empty()) return 0;
    // R, G, B of the seven bars from the left.
    static constexpr uint8_t kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                            {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    int matching = 0;
    const int32_t y = picture.height / 3;
    for (int column = 0; column < 7; ++column) {
        // The middle of each bar: in a picture 700 pixels wide the samples lie at x = 50, 150 and
        // so on to 650.
        const int32_t x = int32_t((column + 0.5) * picture.width / 7.0);
        const uint8_t* expected = kBars[mirrored ? 6 - column : column];
        // The mean of a 5 x 5 square about the sample point.
        int sums[3] = {};
        int count = 0;
        for (int32_t dy = -2; dy <= 2; ++dy) {
            for (int32_t dx = -2; dx <= 2; ++dx) {
                // Near an edge the clamp repeats the edge pixels, so 25 values are summed even in
                // a tiny picture.
                const int32_t px = std::clamp(x + dx, 0, picture.width - 1);
                const int32_t py = std::clamp(y + dy, 0, picture.height - 1);
                const uint8_t* p = picture.At(px, py);
                // Pictures hold blue, green, red, while kBars lists red first, hence the reversed
                // indices.
                sums[0] += p[2];
                sums[1] += p[1];
                sums[2] += p[0];
                ++count;
            }
        }
        bool close = true;
        // For an expected 191, means from 151 to 231 pass. Two different bars are 191 apart in at
        // least one channel, so this tolerance cannot confuse them.
        for (int c = 0; c < 3; ++c) close = close && std::abs(sums[c] / count - expected[c]) <= 40;
        if (close) ++matching;
    }
    return matching;
}

// Copies from the screen and not from the window, so the picture includes the frame and whatever
// covers the window at that moment.
Picture ScreenPictureOf(HWND window) {
    Picture picture;
    RECT rect{};
    if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) return picture;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows, the order that Picture uses.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (memory != nullptr && bitmap != nullptr && bits != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY)) {
            // GDI may hold drawing calls back in a batch; the flush completes the copy before bits
            // is read directly.
            GdiFlush();
            picture.width = width;
            picture.height = height;
            picture.bgra.assign(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + size_t(width) * height * 4);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

bool PrintStartUpFigures(Controller& controller, HWND player) {
    nlohmann::json report;
    // The tick reads as 0 until a video picture has been presented. The last poll leaves its
    // report behind, so the three ticks printed below come from the same one. The figures are
    // printed without being checked against the target.
    const bool presented = WaitFor(
        [&] {
            report = controller.Report(player);
            return report.value("first_video_present_tick", uint64_t(0)) != 0;
        },
        10000);
    if (!presented) return false;
    const uint64_t hooks = report.value("hooks_tick", uint64_t(0));
    const uint64_t window = report.value("window_tick", uint64_t(0));
    const uint64_t frame = report.value("first_video_present_tick", uint64_t(0));
    std::printf("start-up: main window to the first video picture %lld ms (target under 1500 ms beyond Wine's "
                "first-window wait); start-up to the window, with that wait, %lld ms\n",
                static_cast<long long>(frame - window), static_cast<long long>(window - hooks));
    return true;
}

std::string DumpFrame(HWND window, const fs::path& frame) {
    std::error_code ignored;
    // An older dump would end the wait at once and pass for the new frame.
    fs::remove(frame, ignored);
    // The same string gives the same message number in each process of the session, which is how
    // the player recognises it.
    const UINT dump = RegisterWindowMessageW(kTestDumpFrameMessage);
    if (!PostMessageW(window, dump, 0, 0)) return {};
    WaitFor([&] { return fs::exists(frame); }, 5000);
    return fs::exists(frame) ? test_support::ReadAll(frame) : std::string();
}

SIZE ClientOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// Returns the size found at the end whether or not the wait succeeded, so the caller still has to
// compare it.
SIZE WaitForClient(HWND window, LONG width, LONG height) {
    WaitFor(
        [&] {
            const SIZE size = ClientOf(window);
            return size.cx == width && size.cy == height;
        },
        kStateWaitMs);
    return ClientOf(window);
}

// The result is in screen coordinates and takes in the frame, so it does not suit Click, which
// expects client coordinates.
POINT CentreOf(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    return POINT{(outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2};
}

// The last argument imitates real input: repeat count 1, and for the release also bits 30 and 31,
// which say that the key was down and is going up. Posted keys do not change the keyboard state,
// so a held modifier cannot be shown this way.
void PressKey(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// The node must be in the report, since reading a missing key of a const json object is undefined.
// Its edges come as left, top, right, bottom: [10, 20, 31, 40] gives (21, 30), as lround takes
// 20.5 up.
POINT NodeCentre(const nlohmann::json& report, const char* name) {
    const nlohmann::json& b = report["nodes"][name];
    return POINT{std::lround((b[0].get<double>() + b[2].get<double>()) / 2),
                 std::lround((b[1].get<double>() + b[3].get<double>()) / 2)};
}

// The move goes first, so the player knows the pointer's place before the button goes down. All
// three are posted, so the click may not be handled yet on return.
void Click(HWND window, POINT at) {
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

// WM_COPYDATA has to be sent, not posted, because item_id need only stay valid during the call.
// True means that the player answered TRUE within 5 s; a refusal and a timeout both give false.
bool RunMenuCommand(HWND player, const std::string& item_id) {
    COPYDATASTRUCT data{};
    data.dwData = kTestMenuCommandTag;
    data.cbData = static_cast<DWORD>(item_id.size() + 1);
    data.lpData = const_cast<char*>(item_id.c_str());
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(player, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                               &result) != 0 &&
           result == TRUE;
}

// True says that the player handled the message in time; the value it returned is not looked at.
bool AdvanceClock(HWND player, DWORD ms) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(player, RegisterWindowMessageW(kTestAdvanceClockMessage), ms, 0, SMTO_ABORTIFHUNG,
                               5000, &result) != 0;
}

Controller::Controller() {
    ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &Controller::Thread, this, 0, &thread_id_);
    // After this wait the thread has tried to make its window and has a message queue, so window_
    // can be read and thread messages do not get lost.
    if (thread_ != nullptr) WaitForSingleObject(ready_, 10000);
}

Controller::~Controller() {
    Close();
    if (thread_ != nullptr) {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        // The thread works on this object, so it is given time to end before the members go away.
        WaitForSingleObject(thread_, 10000);
        CloseHandle(thread_);
    }
    if (ready_ != nullptr) CloseHandle(ready_);
}

DWORD WINAPI Controller::Thread(void* parameter) {
    auto* self = static_cast<Controller*>(parameter);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Controller::Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"DEVUrorovTestController";
    // For a second Controller the class already exists; the call then fails without harm and the
    // window uses the registered class.
    RegisterClassW(&window_class);
    self->window_ = CreateWindowExW(0, window_class.lpszClassName, L"controller", WS_OVERLAPPED, 0, 0, 10, 10,
                                    nullptr, nullptr, window_class.hInstance, self);
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    SetEvent(self->ready_);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_APP + 1) {  // Stall
            // While the thread sleeps, messages sent to its window wait, so to the player the
            // controller looks hung.
            Sleep(static_cast<DWORD>(message.lParam));
            continue;
        }
        if (message.message == WM_APP) {  // Close: destroy on the owning thread
            if (self->window_ != nullptr) DestroyWindow(self->window_);
            self->window_ = nullptr;
            // Close waits on this event and owns the handle; the thread only signals it.
            SetEvent(reinterpret_cast<HANDLE>(message.lParam));
            continue;
        }
        DispatchMessageW(&message);
    }
    if (self->window_ != nullptr) DestroyWindow(self->window_);
    return 0;
}

LRESULT CALLBACK Controller::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The object pointer given to CreateWindowExW arrives with this message and is stored in the
    // window. Messages that come earlier find a null self and get the default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && self != nullptr) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        std::string text;
        // The data is valid only during this message, hence the copy. strnlen stops at a null or
        // at cbData, so text without an ending null is taken whole without reading past it.
        if (data->lpData != nullptr && data->cbData > 0)
            text.assign(static_cast<const char*>(data->lpData),
                        strnlen(static_cast<const char*>(data->lpData), data->cbData));
        std::lock_guard<std::mutex> lock(self->mutex_);
        // A report replaces the one before it, while other texts are appended, so an index into
        // texts_ keeps its meaning as more arrive.
        if (data->dwData == kTestReportTag) self->report_ = text;
        else self->texts_.push_back(Text{GetTickCount64(), text});
        return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool Controller::SendRaw(HWND player, const std::string& bytes) {
    COPYDATASTRUCT data{};
    data.dwData = 0;
    // The count includes the ending null of c_str().
    data.cbData = static_cast<DWORD>(bytes.size() + 1);
    data.lpData = const_cast<char*>(bytes.c_str());
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(player, WM_COPYDATA, reinterpret_cast<WPARAM>(window_), reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// The controller's window handle goes along in decimal: for handle 0x1A and query `q` the text is
// `GetFromDEVUrorov|26|q`. True means only that the message was handled; an answer has to be
// awaited with WaitForText.
bool Controller::Query(HWND player, const std::string& query) {
    return SendRaw(player, "GetFromDEVUrorov|" + std::to_string(reinterpret_cast<uintptr_t>(window_)) + "|" + query);
}

nlohmann::json Controller::Report(HWND player) {
    {
        // The lock must be released before the request goes out. Procedure takes it on the
        // controller's thread to store the report, and holding it here would block that until the
        // send timed out.
        std::lock_guard<std::mutex> lock(mutex_);
        report_.clear();
    }
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(player, RegisterWindowMessageW(kTestReportMessage), reinterpret_cast<WPARAM>(window_), 0,
                            SMTO_ABORTIFHUNG, 5000, &result) == 0)
        return nlohmann::json::object();
    std::lock_guard<std::mutex> lock(mutex_);
    // With exceptions off, empty or broken text gives a discarded value, which is not an object.
    // Callers thus get an empty object and can read it with defaults.
    nlohmann::json report = nlohmann::json::parse(report_, nullptr, false);
    return report.is_object() ? report : nlohmann::json::object();
}

std::vector<Controller::Text> Controller::Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
}

// Take this count before sending a query and pass it to WaitForText as from, so that an older text
// cannot match.
size_t Controller::TextCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_.size();
}

// Returns the index of the first accepted text at or after from, or -1 on timeout; pass that index
// plus one to look for the next. accept runs with the mutex held, so it must not call Texts,
// TextCount or Report, which would lock it again.
int Controller::WaitForText(size_t from, const std::function<bool(const std::string&)>& accept, DWORD timeout_ms) {
    int found = -1;
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = from; i < texts_.size(); ++i) {
                if (accept(texts_[i].text)) {
                    found = static_cast<int>(i);
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return found;
}

// Returns at once; the pause begins when the thread gets to the message.
void Controller::Stall(DWORD ms) {
    if (thread_ != nullptr) PostThreadMessageW(thread_id_, WM_APP + 1, 0, static_cast<LPARAM>(ms));
}

// A window can be destroyed only by the thread that made it, so this asks the thread and waits for
// the event. The thread keeps running, and a later call finds window_ null and does nothing.
void Controller::Close() {
    if (thread_ == nullptr || window_ == nullptr) return;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PostThreadMessageW(thread_id_, WM_APP, 0, reinterpret_cast<LPARAM>(done));
    WaitForSingleObject(done, 10000);
    CloseHandle(done);
}

// Adds the file size and the 64-bit words of the first and last 64 KiB, wrapping on overflow.
// Files under 128 KiB give an empty string, so the two blocks never overlap. A file of 131072 zero
// bytes gives `0000000000020000`, its size alone.
std::string MovieHash(const fs::path& path) {
    constexpr size_t kChunk = 65536;
    const std::string bytes = test_support::ReadAll(path);
    if (bytes.size() < 2 * kChunk) return {};
    uint64_t sum = bytes.size();
    auto add_words = [&](size_t from) {
        for (size_t at = from; at < from + kChunk; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, 8);
            sum += word;
        }
    };
    add_words(0);
    add_words(bytes.size() - kChunk);
    // Sixteen hex digits, padded with zeros, and the ending null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    return text;
}

}  // namespace player_client
