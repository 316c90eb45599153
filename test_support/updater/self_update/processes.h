#pragma once

// Test support: processes found by the image they run, for the updaters
// that a self-update leaves running inside a test's own folder.

#include <filesystem>

namespace updater_test {

// Ends every process whose image lies under `folder`.
void end_processes_under(const std::filesystem::path& folder);
// True when a process runs exactly `image`.
bool image_is_running(const std::filesystem::path& image);

}  // namespace updater_test
