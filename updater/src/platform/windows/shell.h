#pragma once

// Starting files, programs and URLs through the shell.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::windows {

// ShellExecuteW "open" without owner or working folder; a result of 32 or
// less is "ShellExecuteW nie uruchomiło celu (kod N)".
core::Status shell_open(std::string_view file, const std::optional<std::string>& parameters, int show_command);

// Seam: receives what ShellExecuteW would and returns its result; empty
// restores ShellExecuteW.
using ShellExecuteFunction =
    std::function<intptr_t(std::wstring_view file, const std::optional<std::wstring>& parameters, int show_command)>;
void set_shell_execute_for_testing(ShellExecuteFunction function);

// The application icon (resource 32512) at exactly that size, loaded once
// per size and kept for the life of the process.
core::Result<HICON> load_app_icon(int width, int height);

}  // namespace platform::windows
