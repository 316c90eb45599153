#pragma once

// The thin application shell the updater runs in: windows by label, an exit
// with a code, tasks on threads, and the hooks that decide what a close or
// an exit request does.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "updater/src/app/app_state.h"
#include "updater/src/core/error.h"
#include "updater/src/platform/mod/platform.h"

namespace app {

inline constexpr std::string_view kPageWindowLabel = "update";
inline constexpr std::string_view kPageWindowTitle = "DEVUrorov Updater";

struct PhysicalSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
};

// The web-view window labelled "update". Callable from any thread: a worker's
// call runs on the main thread and a getter waits for its answer there.
class PageWindow {
public:
    virtual ~PageWindow() = default;
    virtual core::Status navigate(std::string_view url) = 0;
    virtual core::Status set_content_size(double width, double height) = 0;  // logical pixels
    virtual core::Result<double> scale_factor() = 0;
    virtual core::Result<PhysicalSize> inner_size() = 0;
    virtual core::Result<PhysicalPosition> outer_position() = 0;
    virtual core::Result<PhysicalSize> outer_size() = 0;
    virtual core::Status set_outer_position(PhysicalPosition position) = 0;
    virtual core::Status center() = 0;
    virtual core::Status show() = 0;
    virtual core::Status hide() = 0;
    virtual core::Status set_focus() = 0;
    virtual core::Status set_title(std::string_view title) = 0;
    virtual core::Status set_closable(bool closable) = 0;
    virtual core::Status evaluate_script(std::string_view script) = 0;
    virtual core::Result<platform::NativeWindow> native_handle() = 0;
    virtual bool is_visible() = 0;
};

struct PageWindowSpec {
    std::string url;
    std::filesystem::path data_folder;
    std::string title;
    double width = 0;  // logical pixels
    double height = 0;
    std::string initialization_script;
    // Main thread; false cancels the navigation.
    std::function<bool(std::string_view url)> on_navigation;
    // Main thread; the new window is always refused.
    std::function<void(std::string_view url)> on_new_window;
};

class Shell {
public:
    virtual ~Shell() = default;
    // The page window, or nothing.
    virtual std::shared_ptr<PageWindow> page_window() = 0;
    // Hidden until shown.
    virtual core::Result<std::shared_ptr<PageWindow>> create_page_window(PageWindowSpec spec) = 0;
    // An exit request with a process exit code; the run-event hook decides.
    virtual void exit(int code) = 0;
    // A task on its own thread; nothing waits for it. False: not started.
    virtual bool spawn(std::function<void()> task) = 0;
};

enum class WindowEvent { CloseRequested, ScaleFactorChanged, Other };

// The setup hook: main thread, once, before any window.
core::Status setup(Shell& shell, const std::shared_ptr<AppState>& state);
// The window-event hook, main thread. True: the close is prevented.
bool on_window_event(AppState& state, std::string_view label, PageWindow& window, WindowEvent event);
// The run-event hook for an exit request, main thread. True: the exit goes on.
bool on_exit_requested(const AppState& state);

// Sets quit, then asks the shell to exit with `code`.
void end_process(Shell& shell, AppState& state, int code);

// Starts the shell with the hooks above; never returns.
[[noreturn]] void run(std::shared_ptr<AppState> state);

}  // namespace app
