/*
 * Writes buffers to raw handles in checked pieces, builds the candidate's file on top of that, and
 * passes whole-file reads to read_small_file with a higher limit.
 */
#include "updater/src/platform/self_update_windows/file_io.h"

#include "updater/src/platform/self_update_windows/file_operations.h"

namespace platform::self_update_windows {

core::Status write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so a 2.5 GiB buffer goes out as 1, 1 and 0.5 GiB.
        const DWORD part = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), part, &written, nullptr)) return core::last_windows_error();
        if (written != part) return core::Error("Short write to an updater file");
        bytes.remove_prefix(written);
    }
    return {};
}

core::Result<std::string> read_whole_file(const std::filesystem::path& path) {
    return read_small_file(path, uint64_t{1} << 30);
}

WindowsCandidateFile::~WindowsCandidateFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

core::Status WindowsCandidateFile::create() {
    // Share mode 0 refuses other opens until the destructor closes the handle, and CREATE_ALWAYS
    // empties a leftover file. write and flush need this call to have succeeded.
    handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) return core::last_windows_error();
    return {};
}

core::Status WindowsCandidateFile::write(std::string_view bytes) { return write_all(handle_, bytes); }

core::Status WindowsCandidateFile::flush() {
    if (!FlushFileBuffers(handle_)) return core::last_windows_error();
    return {};
}

}  // namespace platform::self_update_windows
