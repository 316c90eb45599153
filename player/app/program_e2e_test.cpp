// The real program end to end: DEVUrorov.exe (and its test variant) started
// as a child process with the libVLC stand-in, found by its window, driven
// by window messages. The settings folder is machine-wide, so each case
// removes and seeds it under the devurorov_instance lock.
//
// With "--close-benchmark" the program instead starts the player five
// times and prints the time from WM_CLOSE to the end of the process.

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr DWORD kWindowWaitMs = 60000;

fs::path ProgramFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

fs::path ProductionPlayer() { return ProgramFolder() / L"DEVUrorov.exe"; }
fs::path VariantPlayer() { return ProgramFolder() / L"test_variant" / L"DEVUrorov.exe"; }
fs::path StandinBin() { return ProgramFolder() / L".." / L".." / L"standins" / L"vlc" / L"dll" / L"bin"; }
fs::path SampleClip() { return ProgramFolder() / L".." / L".." / L"samples" / L"sample.mp4"; }
fs::path NativeHelper() {
    std::wstring linux_path = fs::path(DEVUROROV_E2E_HELPER).wstring();
    std::replace(linux_path.begin(), linux_path.end(), L'/', L'\\');
    return fs::path(L"Z:" + linux_path);
}

fs::path SettingsFolder() {
    wchar_t common[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) return {};
    return fs::path(common) / L"DEVUrorov";
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment of this process with the stand-in's bin first on PATH,
// LANG pinned and the extra variables set (an empty value removes one).
std::wstring ChildEnvironment(const std::vector<std::pair<std::wstring, std::wstring>>& extra) {
    std::vector<std::pair<std::wstring, std::wstring>> variables;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* at = block; *at != L'\0'; at += wcslen(at) + 1) {
        const std::wstring entry = at;
        const size_t equals = entry.find(L'=', 1);
        if (equals == std::wstring::npos) continue;
        variables.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    FreeEnvironmentStringsW(block);
    auto set = [&](const std::wstring& name, const std::wstring& value) {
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
    out += L'\0';
    return out;
}

class Player {
public:
    Player(const fs::path& program, const fs::path& file,
           const std::vector<std::pair<std::wstring, std::wstring>>& extra = {}) {
        std::wstring command = L"\"" + program.wstring() + L"\"";
        if (!file.empty()) command += L" \"" + file.lexically_normal().wstring() + L"\"";
        std::wstring environment = ChildEnvironment(extra);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                  environment.data(), program.parent_path().c_str(), &startup, &process_) != FALSE;
    }
    ~Player() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, 10000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    bool started() const { return started_; }

    // A visible top-level window of this process with the class and, when
    // given, the title; null when none came within the time.
    HWND WaitForWindow(const wchar_t* class_name, const wchar_t* title, DWORD timeout_ms) {
        const ULONGLONG end = GetTickCount64() + timeout_ms;
        do {
            Search search{process_.dwProcessId, class_name, title, nullptr};
            EnumWindows(&Player::Match, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr) return search.found;
            if (Exited(0)) return nullptr;
            Sleep(100);
        } while (GetTickCount64() < end);
        return nullptr;
    }
    bool Exited(DWORD timeout_ms) { return WaitForSingleObject(process_.hProcess, timeout_ms) == WAIT_OBJECT_0; }
    DWORD ExitCode() {
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    struct Search {
        DWORD process_id;
        const wchar_t* class_name;
        const wchar_t* title;
        HWND found;
    };
    static BOOL CALLBACK Match(HWND window, LPARAM parameter) {
        auto* search = reinterpret_cast<Search*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[256] = {};
        if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
        GetClassNameW(window, text, 256);
        if (wcscmp(text, search->class_name) != 0) return TRUE;
        GetWindowTextW(window, text, 256);
        if (search->title != nullptr && wcscmp(text, search->title) != 0) return TRUE;
        search->found = window;
        return FALSE;
    }

    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

// The text of a message box and a press of its OK button.
std::wstring DismissBox(HWND box) {
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return text;
}

// The share of pixels that are not black in the rows top..bottom and the
// columns left..right (fractions of the picture) of a 32-bit top-down BMP.
double LitShareIn(const std::string& bmp, double left_part, double top_part, double right_part, double bottom_part);

// The share of lit pixels in the middle half of the picture.
double LitShare(const std::string& bmp) { return LitShareIn(bmp, 0.25, 0.25, 0.75, 0.75); }

double LitShareIn(const std::string& bmp, double left_part, double top_part, double right_part, double bottom_part) {
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return -1;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t offset = 0;
    std::memcpy(&offset, bmp.data() + 10, 4);
    std::memcpy(&width, bmp.data() + 18, 4);
    std::memcpy(&height, bmp.data() + 22, 4);
    height = std::abs(height);
    if (width <= 0 || offset + size_t(width) * height * 4 > bmp.size()) return -1;
    size_t lit = 0;
    size_t total = 0;
    for (int32_t y = int32_t(height * top_part); y < int32_t(height * bottom_part); ++y) {
        for (int32_t x = int32_t(width * left_part); x < int32_t(width * right_part); ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(bmp.data() + offset + (size_t(y) * width + x) * 4);
            if (p[0] > 24 || p[1] > 24 || p[2] > 24) ++lit;
            ++total;
        }
    }
    return total ? double(lit) / double(total) : -1;
}

bool PrerequisitesBuilt(std::string* why) {
    if (!fs::exists(ProductionPlayer()) || !fs::exists(VariantPlayer())) *why = "the player programs are not built";
    else if (!fs::exists(StandinBin() / L"libvlc.dll")) *why = "the libVLC stand-in is not built";
    else if (!fs::exists(NativeHelper())) *why = "the native tree is not built (scripts/build.sh native): no libVLC helper";
    else if (!fs::exists(SampleClip())) *why = "the sample clip is not built";
    return why->empty();
}

class Program : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(PrerequisitesBuilt(&why)) << why;
        folder_ = SettingsFolder();
        ASSERT_FALSE(folder_.empty());
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void Seed(const std::string& settings) {
        fs::create_directories(folder_);
        std::ofstream(folder_ / L"SettingsX.ini", std::ios::binary) << settings;
    }

    fs::path folder_;
};

TEST_F(Program, TheVariantPlaysTheSampleInItsWindow) {
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";
    std::error_code ignored;
    fs::remove(frame, ignored);
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 704);
    EXPECT_EQ(client.bottom - client.top, 396);
    Sleep(1500);  // the first pictures
    const UINT dump = RegisterWindowMessageW(L"DEVUrorovTestDumpFrame");
    ASSERT_TRUE(PostMessageW(window, dump, 0, 0));
    for (int i = 0; i < 100 && !fs::exists(frame); ++i) Sleep(50);
    ASSERT_TRUE(fs::exists(frame)) << "no frame written";
    EXPECT_GT(LitShare(ReadText(frame)), 0.5) << "the video area is black";
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"DUREzoduvA") << "the title stays";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

// Asks the test variant for the presented frame; empty when none came.
std::string DumpFrame(HWND window, const fs::path& frame) {
    std::error_code ignored;
    fs::remove(frame, ignored);
    const UINT dump = RegisterWindowMessageW(L"DEVUrorovTestDumpFrame");
    if (!PostMessageW(window, dump, 0, 0)) return {};
    for (int i = 0; i < 100 && !fs::exists(frame); ++i) Sleep(50);
    return fs::exists(frame) ? ReadText(frame) : std::string();
}

TEST_F(Program, WithoutAFileTheLogoShowsAndTheMenusStandOverTheVideo) {
    const fs::path frame = VariantPlayer().parent_path() / L"frame.bmp";
    {
        Player player(VariantPlayer(), fs::path());
        ASSERT_TRUE(player.started());
        HWND window = player.WaitForWindow(L"WindowClass", nullptr, kWindowWaitMs);
        ASSERT_NE(window, nullptr);
        Sleep(1500);
        const std::string picture = DumpFrame(window, frame);
        ASSERT_FALSE(picture.empty()) << "no frame written";
        EXPECT_GT(LitShare(picture), 0.02) << "no logo in the middle of an empty player";
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(player.Exited(10000));
    }
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    Sleep(1500);
    const std::string first = DumpFrame(window, frame);
    ASSERT_FALSE(first.empty()) << "no frame written";
    const double top_first = LitShareIn(first, 0.0, 0.0, 1.0, 0.05);
    const double bottom_first = LitShareIn(first, 0.0, 0.95, 1.0, 1.0);
    EXPECT_GT(top_first, 0.1) << "no top menu over the video";
    EXPECT_GT(bottom_first, 0.1) << "no bottom menu over the video";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

TEST_F(Program, CloseExitsWithZeroAndKeepsTheResumePosition) {
    Seed("[General]\r\nAutoResume=1\r\nVolume=120\r\n[Custom]\r\nKept=yes\r\n");
    Player player(ProductionPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    Sleep(2000);
    const ULONGLONG start = GetTickCount64();
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(player.ExitCode(), 0u);
    const std::string settings = ReadText(folder_ / L"SettingsX.ini");
    EXPECT_NE(settings.find("Kept=yes"), std::string::npos) << settings;
    EXPECT_NE(settings.find("Volume=120"), std::string::npos) << settings;
    EXPECT_NE(settings.find("sample.mp4"), std::string::npos) << "AutoResumeFile names the clip:\n" << settings;
    const std::string resume = ReadText(folder_ / L"Autoresume.ini");
    EXPECT_NE(resume.find("sample.mp4"), std::string::npos) << resume;
}

SIZE ClientOf(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// Polls until the client has the size (or the time is up); the size then.
SIZE WaitForClient(HWND window, LONG width, LONG height) {
    for (int i = 0; i < 60; ++i) {
        const SIZE size = ClientOf(window);
        if (size.cx == width && size.cy == height) return size;
        Sleep(50);
    }
    return ClientOf(window);
}

POINT CentreOf(HWND window) {
    RECT outer{};
    GetWindowRect(window, &outer);
    return POINT{(outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2};
}

void PressKey(HWND window, WPARAM key) {
    PostMessageW(window, WM_KEYDOWN, key, 1);
    PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

#define EXPECT_CLIENT(window, w, h)                                 \
    do {                                                            \
        const SIZE size_ = WaitForClient(window, w, h);             \
        EXPECT_EQ(size_.cx, w);                                     \
        EXPECT_EQ(size_.cy, h);                                     \
    } while (0)

TEST_F(Program, GeometryKeysAndCommandsShapeTheWindow) {
    Player player(VariantPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    Sleep(2000);
    EXPECT_CLIENT(window, 704, 396);

    // Numpad + and - step at 16:9 and stop at the work area's width.
    PressKey(window, VK_ADD);
    EXPECT_CLIENT(window, 880, 495);
    PressKey(window, VK_ADD);
    EXPECT_CLIENT(window, 1100, 619);
    PressKey(window, VK_ADD);
    Sleep(500);
    EXPECT_CLIENT(window, 1100, 619);
    PressKey(window, VK_SUBTRACT);
    EXPECT_CLIENT(window, 880, 495);
    PressKey(window, VK_SUBTRACT);
    EXPECT_CLIENT(window, 704, 396);

    // Forced aspects reshape about the centre; "fill" keeps the size.
    const POINT centre = CentreOf(window);
    PressKey(window, VK_NUMPAD3);
    EXPECT_CLIENT(window, 528, 396);
    EXPECT_NEAR(CentreOf(window).x, centre.x, 1);
    EXPECT_NEAR(CentreOf(window).y, centre.y, 1);
    PressKey(window, VK_NUMPAD9);
    EXPECT_CLIENT(window, 704, 396);
    PostMessageW(window, WM_COMMAND, 5008, 0);
    EXPECT_CLIENT(window, 528, 396);
    PostMessageW(window, WM_COMMAND, 5009, 0);
    Sleep(500);
    EXPECT_CLIENT(window, 528, 396);
    PostMessageW(window, WM_COMMAND, 5007, 0);
    EXPECT_CLIENT(window, 704, 396);
    PressKey(window, VK_MULTIPLY);
    PostMessageW(window, WM_COMMAND, 5006, 0);
    Sleep(300);
    EXPECT_CLIENT(window, 704, 396);

    // Sized below the minimum from outside: grown back at the video's aspect.
    SetWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_CLIENT(window, 587, 330);

    // F covers the screen; Escape returns to the same rectangle.
    RECT before{};
    GetWindowRect(window, &before);
    PressKey(window, 'F');
    for (int i = 0; i < 60 && (GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) != 0; ++i) Sleep(50);
    // The system keeps WS_CLIPSIBLINGS on every top-level window.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & ~static_cast<DWORD>(WS_CLIPSIBLINGS);
    EXPECT_EQ(style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    EXPECT_CLIENT(window, 1280, 1024);
    PressKey(window, VK_ESCAPE);
    for (int i = 0; i < 60 && (GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) == 0; ++i) Sleep(50);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);

    // Z minimises.
    PressKey(window, 'Z');
    for (int i = 0; i < 60 && !IsIconic(window); ++i) Sleep(50);
    EXPECT_TRUE(IsIconic(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.Exited(10000));
}

TEST_F(Program, TheExitCommandEndsTheProgramWithZero) {
    Player player(ProductionPlayer(), SampleClip());
    ASSERT_TRUE(player.started());
    HWND window = player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs);
    ASSERT_NE(window, nullptr);
    const ULONGLONG start = GetTickCount64();
    PostMessageW(window, WM_COMMAND, 5003, 0);
    ASSERT_TRUE(player.Exited(10000));
    EXPECT_LT(GetTickCount64() - start, 3000u);
    EXPECT_EQ(player.ExitCode(), 0u);
}

TEST_F(Program, StartUpFailuresShowTheirBoxAndExitWithOne) {
    struct Case {
        const char* what;
        bool file_for_folder;
        std::vector<std::pair<std::wstring, std::wstring>> environment;
        const wchar_t* text;
    } const cases[] = {
        {"a file in place of the settings folder", true, {}, L"Cannot initialize the DEVUrorov settings directory."},
        {"no libVLC helper", false, {{L"DEVUROROV_VLC_HELPER", L"/nonexistent/devurorov-vlc-helper"}},
         L"Nie można podłączyć analizatora audio VLC."},
    };
    for (const Case& c : cases) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        if (c.file_for_folder) std::ofstream(folder_, std::ios::binary) << "not a folder";
        Player player(ProductionPlayer(), SampleClip(), c.environment);
        ASSERT_TRUE(player.started()) << c.what;
        HWND box = player.WaitForWindow(L"#32770", L"DEVUrorov", kWindowWaitMs);
        ASSERT_NE(box, nullptr) << c.what;
        EXPECT_EQ(player.WaitForWindow(L"WindowClass", nullptr, 0), nullptr) << c.what;
        EXPECT_EQ(DismissBox(box), c.text) << c.what;
        ASSERT_TRUE(player.Exited(10000)) << c.what;
        EXPECT_EQ(player.ExitCode(), 1u) << c.what;
        fs::remove(folder_, ignored);
    }
}

int CloseBenchmark() {
    std::string why;
    if (!PrerequisitesBuilt(&why)) {
        std::printf("bench: %s\n", why.c_str());
        return 1;
    }
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        Player player(ProductionPlayer(), SampleClip());
        HWND window = player.started() ? player.WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs) : nullptr;
        if (window == nullptr) {
            std::printf("bench: the player did not start\n");
            return 1;
        }
        Sleep(1500);
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (!player.Exited(10000)) {
            std::printf("bench: the player did not end\n");
            return 1;
        }
        QueryPerformanceCounter(&end);
        times.push_back(double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart));
    }
    std::sort(times.begin(), times.end());
    std::printf("bench: WM_CLOSE to exit over five starts: median %.0f ms, worst %.0f ms (target 1000 / 2000 ms)\n",
                times[2], times[4]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--close-benchmark") return CloseBenchmark();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
