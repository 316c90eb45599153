/*
 * Connects the shell's start, window and exit events to the shared AppState. The quit flag links
 * them: end_process sets it before asking the shell to exit, and the window and exit handlers read
 * it to tell a real end from a user closing the window.
 */
#include "updater/src/app/shell.h"
#include "updater/src/app/update_loop.h"

namespace app {

// The token is confirmed before the update task is spawned, so a failed confirmation returns with
// no task running.
core::Status setup(Shell& shell, const std::shared_ptr<AppState>& state) {
    core::Status hidden = state->platform->hide_process_windows();
    if (!hidden) return hidden;
    if (state->health_token) {
        core::Status confirmed = state->self_update.confirm_health(*state->health_token);
        if (!confirmed) return confirmed;
    }
    spawn_update_task(shell, state);
    return {};
}

bool on_window_event(AppState& state, std::string_view label, PageWindow& window, WindowEvent event) {
    if (label != kPageWindowLabel) return false;
    switch (event) {
        case WindowEvent::CloseRequested:
            // Until quit is set, a close request only hides the window and stores the check time;
            // a failure of either is ignored.
            if (state.quit.load(std::memory_order_acquire)) return false;
            (void)window.hide();
            (void)state.platform->store_last_check(state.clock->local_now());
            return true;
        case WindowEvent::ScaleFactorChanged: {
            core::Result<platform::NativeWindow> handle = window.native_handle();
            core::Status icons = handle ? state.platform->set_window_icons(*handle) : core::Status(handle.error());
            if (!icons) state.platform->show_error("Cannot refresh window icons.\n" + icons.error().text());
            return false;
        }
        case WindowEvent::Other: return false;
    }
    return false;
}

bool on_exit_requested(const AppState& state) { return state.quit.load(std::memory_order_acquire); }

void end_process(Shell& shell, AppState& state, int code) {
    // The release store pairs with the acquire loads above and must come first, so that an exit
    // request raised by shell.exit already sees true.
    state.quit.store(true, std::memory_order_release);
    shell.exit(code);
}

}  // namespace app
