#pragma once

// Pieces shared by the files of the self-update's Windows side.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/platform/self_update_windows/self_update.h"

namespace platform::self_update_windows {

// Polls "ready.json" every 50 ms for 10 s: true when it names `token` (and
// `version`, when given); an unparsable record is the error at once.
Result<bool> wait_for_ready(const std::filesystem::path& install_folder, std::string_view token,
                            const std::optional<std::string>& version);

// CreateProcessW of `program` with `command_line`, CREATE_NO_WINDOW, no
// working folder; the thread handle is closed at once.
Result<StartedProcess> start_process(const std::filesystem::path& program, const std::wstring& command_line);

}  // namespace platform::self_update_windows
