#pragma once

// The end-to-end client of the real player: starts DEVUrorov.exe (or its
// test variant) with the libVLC stand-in, finds its windows by process,
// drives it by window messages and reads what it shows and writes. A
// Controller window on a thread of its own takes the player's remote
// answers and the variant's state reports. No GoogleTest in here.

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace player_client {

namespace fs = std::filesystem;

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

inline constexpr DWORD kWindowWaitMs = 60000;
// How long a window may take to show the effect of a key or command: generous,
// since the suite runs many Wine programs at once.
inline constexpr DWORD kStateWaitMs = 10000;

fs::path ProgramFolder();
fs::path ProductionPlayer();
fs::path VariantPlayer();
fs::path StandinBin();
fs::path StandinMedia();  // clip.mp4, hd.mp4 ...
fs::path SampleClip();
// The 21-minute clip of over 10 MiB (samples/long).
fs::path LongClip();
fs::path NativeHelper();
// The player's settings folder (DEVUrorov\ in the common application data).
fs::path SettingsFolder();
// Empty when a part is missing, else why.
bool PrerequisitesBuilt(std::string* why);

// The environment of this process with the stand-in's bin first on PATH,
// LANG pinned and the extra variables set (an empty value removes one).
std::wstring ChildEnvironment(const Environment& extra);

class Player {
public:
    // `arguments`, when given, stands on the command line in place of the quoted file.
    Player(const fs::path& program, const fs::path& file, const Environment& extra = {},
           const std::wstring& arguments = {});
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool started() const { return started_; }
    DWORD process_id() const { return process_.dwProcessId; }
    // A visible top-level window of this process with the class and, when
    // given, the title; null when none came within the time.
    HWND WaitForWindow(const wchar_t* class_name, const wchar_t* title, DWORD timeout_ms);
    // The main window "WindowClass" "DUREzoduvA".
    HWND WaitForMainWindow() { return WaitForWindow(L"WindowClass", L"DUREzoduvA", kWindowWaitMs); }
    bool Exited(DWORD timeout_ms);
    DWORD ExitCode();

private:
    bool started_ = false;
    PROCESS_INFORMATION process_{};
};

// A visible top-level window of the process with the class; null if none.
HWND FindProcessWindow(DWORD process_id, const wchar_t* class_name, const wchar_t* title);

// The text of a message box and a press of its OK button.
std::wstring DismissBox(HWND box);

// Polls the condition every 50 ms until it holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms);

// A 32-bit picture, BGRA rows top-down.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;
    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* At(int32_t x, int32_t y) const { return bgra.data() + (size_t(y) * width + x) * 4; }
};
// A 32-bit BMP (as the variant's frame dump writes); empty when malformed.
Picture ReadBmp(const std::string& bmp);
// Any image WIC decodes (the snapshots' JPEG); empty when it cannot.
Picture DecodeImageFile(const fs::path& path);
// The share of pixels that are not black in the rectangle given as
// fractions of the picture; -1 for an empty picture.
double LitShareIn(const Picture& picture, double left, double top, double right, double bottom);
double LitShareIn(const std::string& bmp, double left, double top, double right, double bottom);
// The share of lit pixels in the middle half of the picture.
double LitShare(const std::string& bmp);
// How many of the seven 75 % SMPTE bars (white, yellow, cyan, green,
// magenta, red, blue from the left; reversed when mirrored) show at a third
// of the height, within 40 per channel.
int MatchingBars(const Picture& picture, bool mirrored);

// The window's rectangle as the screen shows it (a BitBlt from the
// screen's device context); empty when it cannot be read.
Picture ScreenPictureOf(HWND window);

// Asks the test variant for the presented frame; empty when none came.
std::string DumpFrame(HWND window, const fs::path& frame);

SIZE ClientOf(HWND window);
// Polls until the client has the size (or the time is up); the size then.
SIZE WaitForClient(HWND window, LONG width, LONG height);
POINT CentreOf(HWND window);
void PressKey(HWND window, WPARAM key);
// The centre of an overlay node in the variant's state report ("nodes").
POINT NodeCentre(const nlohmann::json& report, const char* name);
// A move to the client point, then a press and release of the left button.
void Click(HWND window, POINT at);

// The variant's seams.
bool RunMenuCommand(HWND player, const std::string& item_id);
bool AdvanceClock(HWND player, DWORD ms);

class Controller;
// Prints the start-up figure of the variant: from the main window's creation
// (after Wine's first-window wait) to the first presented video picture,
// and the start-up before the window; false when no picture came.
bool PrintStartUpFigures(Controller& controller, HWND player);

// A remote controller's window, pumped on its own thread. It keeps every
// remote text the player sends and the last state report.
class Controller {
public:
    struct Text {
        ULONGLONG tick;
        std::string text;
    };

    Controller();
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    HWND window() const { return window_; }
    // Sends "GetFromDEVUrorov|<this window>|<query>"; false when the send failed.
    bool Query(HWND player, const std::string& query);
    // Sends any bytes (a null is added) as the remote query's WM_COPYDATA.
    bool SendRaw(HWND player, const std::string& bytes);
    // The variant's state report; an empty object when none came.
    nlohmann::json Report(HWND player);
    std::vector<Text> Texts();
    size_t TextCount();
    // Waits for a text after `from` (an index into Texts) that the test
    // accepts; its index, or -1.
    int WaitForText(size_t from, const std::function<bool(const std::string&)>& accept, DWORD timeout_ms);
    // The controller's thread stops pumping for that long (a hung controller).
    void Stall(DWORD ms);
    // Destroys the window (the player must then forget it).
    void Close();

private:
    static DWORD WINAPI Thread(void* self);
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    HANDLE thread_ = nullptr;
    DWORD thread_id_ = 0;
    HANDLE ready_ = nullptr;
    HWND window_ = nullptr;
    std::mutex mutex_;  // texts_ and report_; the controller's thread and the test's
    std::vector<Text> texts_;
    std::string report_;
};

// The movie hash of OpenSubtitles as 16 lower-case hex digits: the file's
// size plus the 64-bit little-endian words of its first and last 64 KiB;
// empty below 131072 bytes.
std::string MovieHash(const fs::path& path);

}  // namespace player_client
