#pragma once

// The server's page: in the page window or the browser's app window, its
// commands read from every navigation, the close countdown and the progress
// strip.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "updater/src/app/app_state.h"
#include "updater/src/app/shell.h"
#include "updater/src/core/protocol/protocol.h"

namespace app {

core::Status show_page_window(Shell& shell, const std::shared_ptr<AppState>& state, std::string_view default_url,
                              const core::protocol::CheckResponse& response, bool show);
void set_page_progress(Shell& shell, uint32_t percent);
std::shared_ptr<PageWindow> page_window(Shell& shell);
void start_close_countdown(Shell& shell, const std::shared_ptr<AppState>& state, uint32_t seconds);
void run_close_countdown(Shell& shell, const std::shared_ptr<AppState>& state, uint64_t generation, uint32_t seconds);
// True: the page window loads the URL.
bool on_navigation(Shell& shell, const std::shared_ptr<AppState>& state, std::string_view url);
void on_new_window(AppState& state, std::string_view url);

// The script every page of the window gets, in its main frame only.
std::string page_script();
// The per-user folder of the web view's data.
core::Result<std::filesystem::path> page_data_folder();

}  // namespace app
