#pragma once

// The self-update log: "self-update.log" in the install folder, one line per
// event, appended by every process of a transaction.

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/local_time.h"

namespace platform::self_update_windows {

// "<RFC 3339 local time> <text>\n".
std::string format_log_line(const core::LocalInstant& at, std::string_view text);

// Appends one line to `file` with a single write; failures are ignored.
void append_line_to_log_file(const std::filesystem::path& file, std::string_view text);

// Appends the line to "self-update.log" in the install folder.
void append_log(const std::filesystem::path& install_folder, std::string_view text);
// Prepares the install folder (the line is dropped when that fails) and
// appends the error's text.
void log_event(const core::Error& error);

}  // namespace platform::self_update_windows
