#pragma once

// The update check loop: the updater's one background task.

#include <memory>

#include "updater/src/app/app_state.h"
#include "updater/src/app/shell.h"

namespace app {

void spawn_update_task(Shell& shell, const std::shared_ptr<AppState>& state);
void update_task(Shell& shell, std::shared_ptr<AppState> state);
// Returns when quit is found at the head of an iteration, or after it asked
// the shell to end the process.
void run_update_loop(Shell& shell, const std::shared_ptr<AppState>& state);

}  // namespace app
