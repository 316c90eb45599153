#pragma once

// The Windows implementation of Platform. Stateless apart from the
// process-wide icon cache; every operation may run on any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/platform/mod/platform.h"

namespace platform::windows {

class WindowsPlatform final : public Platform {
public:
    Status hide_process_windows() override;
    Status set_window_icons(NativeWindow window) override;
    Result<PlayerSnapshot> read_player_snapshot() override;
    Status store_last_check(core::LocalDateTime at) override;
    Status run_installer(const std::filesystem::path& installer, const std::optional<std::string>& parameters,
                         bool minimized) override;
    Status start_player(std::string_view player_exe, std::string_view parameters) override;
    // Only http and https URLs that pass the URL parser reach the shell.
    Status open_url(std::string_view url) override;
    Result<bool> open_browser_window(std::string_view url, const WindowGeometry& geometry) override;
    void show_error(std::string_view message) override;
    Result<bool> confirm_install(std::string_view language) override;
    std::filesystem::path installer_path() override;
};

// Pieces of the snapshot, separately testable.
// The player's path from the DefaultIcon value ("path,index").
Result<std::filesystem::path> player_exe_from_default_icon(std::wstring_view value);
// The first two characters of a locale name, upper-cased ("pl-PL" gives "PL").
std::string system_language_from_locale(std::wstring_view locale_name);

}  // namespace platform::windows
