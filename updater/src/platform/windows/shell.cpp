/*
 * Opens files, programs and URLs through ShellExecuteW or a test replacement, and loads the
 * application icon by size. Text arrives as UTF-8 and is converted before either target sees it.
 * Icons stay in a process-wide map that hands the same handle to each caller asking for the same
 * size, so callers must not destroy them.
 */
#include "updater/src/platform/windows/shell.h"

#include <shellapi.h>

#include <map>
#include <mutex>
#include <utility>

#include "updater/src/core/text.h"

namespace platform::windows {

namespace {

// Leaf lock, any thread: guards only the seam's value.
std::mutex g_shell_mutex;
ShellExecuteFunction g_shell;

// The icon cache. Leaf lock, any thread; held for a whole load so that a
// size is loaded once.
std::mutex g_icon_mutex;
std::map<std::pair<int, int>, HICON> g_icons;

constexpr int kAppIconId = 32512;

}  // namespace

core::Status shell_open(std::string_view file, const std::optional<std::string>& parameters, int show_command) {
    std::wstring wide_file = core::to_utf16(file);
    // Absent parameters stay distinct from empty ones: absent reaches ShellExecuteW as a null
    // pointer.
    std::optional<std::wstring> wide_parameters;
    if (parameters) wide_parameters = core::to_utf16(*parameters);
    ShellExecuteFunction shell;
    {
        // The lock covers only the copy, not the call, which can take long.
        std::lock_guard<std::mutex> lock(g_shell_mutex);
        shell = g_shell;
    }
    intptr_t result = 0;
    if (shell) {
        result = shell(wide_file, wide_parameters, show_command);
    } else {
        result = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", wide_file.c_str(),
                                                          wide_parameters ? wide_parameters->c_str() : nullptr,
                                                          nullptr, show_command));
    }
    // ShellExecuteW reports success as a value above 32, so 33 passes and 2 (file not found)
    // becomes an error.
    if (result <= 32) return core::Error("ShellExecuteW nie uruchomiło celu (kod " + std::to_string(result) + ")");
    return {};
}

void set_shell_execute_for_testing(ShellExecuteFunction function) {
    std::lock_guard<std::mutex> lock(g_shell_mutex);
    g_shell = std::move(function);
}

core::Result<HICON> load_app_icon(int width, int height) {
    if (width < 1 || height < 1) return core::Error("nieprawidłowy rozmiar ikony RUZUpdate");
    std::lock_guard<std::mutex> lock(g_icon_mutex);
    auto found = g_icons.find({width, height});
    if (found != g_icons.end()) return found->second;
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) return core::Error::caused_by("brak uchwytu modułu RUZUpdate", core::last_windows_error());
    HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, width, height, LR_DEFAULTCOLOR);
    if (!icon) return core::Error::caused_by("nie można załadować ikony RUZUpdate", core::last_windows_error());
    // Only a successful load is stored; after a failure the next call for that size tries again.
    g_icons.emplace(std::make_pair(width, height), static_cast<HICON>(icon));
    return static_cast<HICON>(icon);
}

}  // namespace platform::windows
