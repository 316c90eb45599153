#pragma once

// Whole-file reads and checked writes of the self-update's Windows side.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/self_update/download.h"

namespace platform::self_update_windows {

// Writes every byte; a short write is an error.
core::Status write_all(HANDLE file, std::string_view bytes);
// The whole file (executables and records; at most 1 GiB).
core::Result<std::string> read_whole_file(const std::filesystem::path& path);

// The downloaded candidate, written with WriteFile; closed when it goes.
class WindowsCandidateFile : public core::self_update::CandidateFile {
public:
    explicit WindowsCandidateFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~WindowsCandidateFile() override;
    WindowsCandidateFile(const WindowsCandidateFile&) = delete;
    WindowsCandidateFile& operator=(const WindowsCandidateFile&) = delete;
    core::Status create() override;
    core::Status write(std::string_view bytes) override;
    core::Status flush() override;

private:
    std::filesystem::path path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform::self_update_windows
