#pragma once

// The updater's command line: the arguments after the program name, matched
// by their count.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "updater/src/core/error.h"

namespace app {

struct Run {
    std::optional<std::string> health_token;  // 32 hexadecimal digits
    bool sleep = false;
};
struct ShowHelp {};
struct ShowVersion {};
struct RecoverSelfUpdate {
    std::string token;
};
struct InstallUser {
    std::filesystem::path player_exe;  // not validated here
    std::string version;
};
struct ApplySelfUpdate {
    std::string token;
    uint32_t parent_pid = 0;  // non-zero
};

using Command = std::variant<Run, ShowHelp, ShowVersion, RecoverSelfUpdate, InstallUser, ApplySelfUpdate>;

// The error's message is the text to show.
core::Result<Command> parse_command_line(const std::vector<std::string>& arguments);
// Wide arguments; one that is not valid UTF-16 gives the usage error.
core::Result<Command> parse_command_line(const std::vector<std::wstring>& arguments);

// Exactly 32 characters, each 0-9, A-F or a-f.
bool is_transaction_token(std::string_view text);
// A decimal unsigned 32-bit number with at most one leading "+".
core::Result<uint32_t> parse_unsigned32(std::string_view text);

std::string_view usage_error_text();
// The help text, 13 lines each ended by "\n".
std::string help_text();
// "DEVUrorov Updater 10.0.4.0".
std::string version_text();

}  // namespace app
