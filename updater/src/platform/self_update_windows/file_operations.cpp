/*
 * Carries out the reads, writes, moves, deletions and executable replacement of the updater's
 * files, turning Windows error codes into Status or Result values. An atomic write fills a sibling
 * file and ends in move_file_replacing, so the target changes in one step at the end. The
 * replacement loop takes its time from a process-wide clock that tests can swap under a mutex.
 */
#include "updater/src/platform/self_update_windows/file_operations.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <mutex>

namespace platform::self_update_windows {

namespace {

using core::Error;
using core::Result;
using core::Status;

// Leaf lock, any thread: guards only the seam's value.
std::mutex g_clock_mutex;
RetryClock g_clock;

// Copies the clock under the lock and hands out the copy, so no lock is held during a sleep. Each
// empty member gets its default separately, which lets a test replace the sleep alone.
RetryClock current_clock() {
    RetryClock clock;
    {
        std::lock_guard<std::mutex> lock(g_clock_mutex);
        clock = g_clock;
    }
    if (!clock.now) clock.now = [] { return std::chrono::steady_clock::now(); };
    if (!clock.sleep) clock.sleep = [](std::chrono::milliseconds pause) { Sleep(static_cast<DWORD>(pause.count())); };
    return clock;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Reports whether CloseHandle succeeded, which the atomic write needs to know before its move.
    // The handle is forgotten either way, so the destructor does not close it twice.
    bool close() {
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Writes all bytes; a short write is a failure.
bool write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) return false;
        // A successful call that wrote nothing would loop forever. It sets no error code of its
        // own, so one is set here for the caller's GetLastError.
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace

bool path_exists(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool is_existing_file(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_existing_folder(const std::filesystem::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::filesystem::path writing_path(const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    // "pending.json" gives "pending.writing". Names that differ only in their extension share one
    // temporary file, so they must not be written at the same time.
    temporary.replace_extension(L".writing");
    return temporary;
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = writing_path(path);
    FileHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!file.valid()) return core::windows_failure("Cannot write updater file", GetLastError());
    // The order matters: the bytes are flushed before the move makes them visible under the
    // target's name, and the handle is closed first because its share mode 0 would block the move.
    if (!write_all(file.get(), bytes) || !FlushFileBuffers(file.get()) || !file.close()) {
        return core::windows_failure("Cannot write updater file", GetLastError());
    }
    return move_file_replacing(temporary, path);
}

Status move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return core::windows_failure("Cannot move updater file", GetLastError());
    }
    return {};
}

Status remove_file_if_exists(const std::filesystem::path& path) {
    if (DeleteFileW(path.c_str())) return {};
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    // Windows also reports access denied for read-only files. For those the attribute is cleared
    // and the deletion tried once more; folders and other causes keep the first error code.
    if (code == ERROR_ACCESS_DENIED) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
            if (DeleteFileW(path.c_str())) return {};
            code = GetLastError();
        }
    }
    return core::windows_failure("Cannot delete updater file", code);
}

Status replace_file_with_retry(const std::filesystem::path& target, const std::filesystem::path& replacement,
                               const std::optional<std::filesystem::path>& backup) {
    RetryClock clock = current_clock();
    auto deadline = clock.now() + std::chrono::seconds(10);
    while (true) {
        if (ReplaceFileW(target.c_str(), replacement.c_str(), backup ? backup->c_str() : nullptr, 0, nullptr,
                         nullptr)) {
            return {};
        }
        DWORD code = GetLastError();
        bool held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        // The deadline is checked after an attempt, so there is at least one try even if the clock
        // jumps. With exact 100 ms steps the tries fall at 0, 100, ... 10000 ms: 101 tries and 100
        // sleeps.
        if (!held || clock.now() >= deadline) {
            return core::windows_failure("Cannot replace updater executable", code);
        }
        clock.sleep(std::chrono::milliseconds(100));
    }
}

Result<std::string> read_small_file(const std::filesystem::path& path, uint64_t limit) {
    // Full sharing lets the read work beside a process that has the file open for writing or
    // deletion, provided that process shares reading.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return core::windows_failure("Cannot read updater file", GetLastError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return core::windows_failure("Cannot read updater file", GetLastError());
    // Checked before the buffer is allocated; a file of exactly `limit` bytes is still accepted.
    if (static_cast<uint64_t>(size.QuadPart) > limit) return Error("Updater file is too large");
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
            return core::windows_failure("Cannot read updater file", GetLastError());
        }
        // The file became shorter after its size was read; the resize below cuts off the unused
        // zero bytes.
        if (got == 0) break;
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

// A replacement already running keeps the copy of the clock it took at its start.
void set_retry_clock_for_testing(RetryClock clock) {
    std::lock_guard<std::mutex> lock(g_clock_mutex);
    g_clock = std::move(clock);
}

}  // namespace platform::self_update_windows
