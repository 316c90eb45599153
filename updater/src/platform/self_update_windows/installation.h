#pragma once

// The per-user installation ("--install-user") and its record.

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::self_update_windows {

// "installation.json": where the player's executable is.
struct Installation {
    std::string player;  // UTF-8 path
};

// `player` is required; other keys are ignored.
core::Result<Installation> parse_installation(std::string_view text);
std::string write_installation(const Installation& installation);

// "\"<install folder>\\RUZUpdate.exe\" \"sleep\"".
std::wstring autostart_command(const std::filesystem::path& install_folder);

core::Status install_for_current_user(const std::filesystem::path& player_exe, std::string_view player_version);

}  // namespace platform::self_update_windows
