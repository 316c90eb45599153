#pragma once

// The updater's process entry after the command line was split.

#include <string>
#include <vector>

namespace app {

// Runs the mode the arguments (after the program name) select; the process
// exit code.
int run_main(const std::vector<std::wstring>& arguments);

}  // namespace app
