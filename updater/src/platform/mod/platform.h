#pragma once

// The updater's operating-system operations behind one interface, so the
// update logic is built and tested without the system behind it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/local_time.h"

namespace platform {

using core::Result;
using core::Status;

// What the player installation left behind.
struct PlayerSnapshot {
    std::string version;
    std::string language;         // "polish" when unset
    std::string system_language;  // normally two upper-case letters
    std::filesystem::path player_exe;
    std::optional<core::LocalDateTime> last_check;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
};

// Placement of the browser app window.
struct WindowGeometry {
    std::optional<int32_t> left;  // percent of the screen width; absent: centred
    std::optional<int32_t> top;   // percent of the screen height; absent: centred
    uint32_t width = 0;           // page area in 96-DPI pixels
    uint32_t height = 0;
};

// A native window handle (HWND on Windows).
using NativeWindow = void*;

class Platform {
public:
    virtual ~Platform() = default;

    virtual Status hide_process_windows() = 0;
    virtual Status set_window_icons(NativeWindow window) = 0;
    virtual Result<PlayerSnapshot> read_player_snapshot() = 0;
    virtual Status store_last_check(core::LocalDateTime at) = 0;
    virtual Status run_installer(const std::filesystem::path& installer, const std::optional<std::string>& parameters,
                                 bool minimized) = 0;
    virtual Status start_player(std::string_view player_exe, std::string_view parameters) = 0;
    virtual Status open_url(std::string_view url) = 0;
    // True: shown; false: the default browser is not supported.
    virtual Result<bool> open_browser_window(std::string_view url, const WindowGeometry& geometry) = 0;
    virtual void show_error(std::string_view message) = 0;
    // True: the user chose Yes.
    virtual Result<bool> confirm_install(std::string_view language) = 0;
    virtual std::filesystem::path installer_path() = 0;
};

// The registry's TDateTime: days since 1899-12-30 00:00 local time.
double to_tdatetime(core::LocalDateTime at);
Result<core::LocalDateTime> from_tdatetime(double days);

}  // namespace platform
