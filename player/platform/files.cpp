/*
 * Wraps Win32 file calls for path handling, exact reads and two ways of writing a file.
 * OpenReadFile returns an object that owns its handle and serves information, reads and seeks.
 * WriteFileAtomically reserves a uniquely named file beside the target, fills and flushes it, then
 * renames it over the target, so a failed write leaves the old content in place. OverwriteFile
 * writes into the target directly. Failures come back as false, null, zero or an empty string.
 */
#include "player/platform/files.h"

#include <windows.h>

#include <atomic>
#include <limits>
#include <vector>

namespace player::platform {

namespace {

// Separates names made by this process within the same clock tick, including on different threads.
std::atomic<uint64_t> g_partialFileCounter{0};

uint64_t Join(DWORD high, DWORD low) {
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. High
    // 1 and low 2 give 4294967298.
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Win32 stops at the first zero character, so a path "a", zero, "b" would silently act on "a".
bool HasEmbeddedZero(std::wstring_view text) {
    return text.find(L'\0') != std::wstring_view::npos;
}

// Writes every byte, in pieces of at most 1 GiB; a short write is a failure.
bool WriteAll(HANDLE handle, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large data is split: 2.5 GiB goes out as 1, 1 and 0.5
        // GiB. A size of 0 skips the loop and succeeds, even with null data.
        const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        DWORD done = 0;
        if (!::WriteFile(handle, bytes, chunk, &done, nullptr) || done != chunk) return false;
        bytes += done;
        size -= done;
    }
    return true;
}

// Takes ownership of an open, valid handle and closes it on destruction. Copying is disabled
// because two copies would close the same handle.
class WindowsReadFile final : public ReadFile {
public:
    explicit WindowsReadFile(HANDLE handle) : handle_(handle) {}
    ~WindowsReadFile() override { CloseHandle(handle_); }
    WindowsReadFile(const WindowsReadFile&) = delete;
    WindowsReadFile& operator=(const WindowsReadFile&) = delete;

    bool GetInfo(FileIdentity& out) override {
        BY_HANDLE_FILE_INFORMATION info{};
        // `out` is left untouched on failure.
        if (!GetFileInformationByHandle(handle_, &info)) return false;
        out.volume_serial = info.dwVolumeSerialNumber;
        out.file_index = Join(info.nFileIndexHigh, info.nFileIndexLow);
        out.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
        out.last_write_time = Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
        out.creation_time = Join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime);
        out.is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return true;
    }

    bool ReadExact(void* buffer, size_t count) override {
        // A larger count would be cut to 32 bits by the cast below.
        if (count > std::numeric_limits<DWORD>::max()) return false;
        DWORD read = 0;
        if (!::ReadFile(handle_, buffer, static_cast<DWORD>(count), &read, nullptr)) return false;
        // Reaching the end early counts as failure, although the bytes read are in the buffer and
        // the file position has moved.
        return read == count;
    }

    bool Seek(uint64_t offset) override {
        // The Win32 offset is signed, so a larger value would turn negative. Seeking past the end
        // succeeds; a later read of one or more bytes then fails.
        if (offset > static_cast<uint64_t>(std::numeric_limits<LONGLONG>::max())) return false;
        LARGE_INTEGER distance{};
        distance.QuadPart = static_cast<LONGLONG>(offset);
        return SetFilePointerEx(handle_, distance, nullptr, FILE_BEGIN) != 0;
    }

private:
    HANDLE handle_;
};

}  // namespace

std::wstring GetFullPath(std::wstring_view path) {
    const std::wstring input(path);
    // With no buffer the call returns the size including the terminator; on success the second
    // call returns the length without it. For "C:\a" that is 5, then 4.
    const DWORD needed = GetFullPathNameW(input.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return {};
    std::wstring result(needed, L'\0');
    const DWORD written = GetFullPathNameW(input.c_str(), needed, result.data(), nullptr);
    // A result that no longer fits, for instance after the current directory changed between the
    // calls, is treated as failure.
    if (written == 0 || written >= needed) return {};
    result.resize(written);
    return result;
}

bool PathEqualsIgnoreCase(std::wstring_view stored, std::wstring_view path) {
    const std::wstring a(stored);
    const std::wstring b(path);
    // Ordinal comparison does not depend on the user's locale. The paths are compared as text, so
    // two spellings of one file differ.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Zero means an empty file as well as a missing, unreadable or non-regular one; callers cannot
// tell these apart.
uint64_t GetRegularFileSize(std::wstring_view path) {
    if (path.empty() || HasEmbeddedZero(path)) return 0;
    const std::wstring input(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(input.c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return 0;
    return Join(data.nFileSizeHigh, data.nFileSizeLow);
}

std::unique_ptr<ReadFile> OpenReadFile(std::wstring_view path) {
    if (HasEmbeddedZero(path)) return nullptr;
    const std::wstring input(path);
    // Sharing is fully open, so others may write, rename or delete the file while it is being
    // read.
    HANDLE handle = CreateFileW(input.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    // Turns away pipes and character devices such as the console, which can also be opened by
    // name.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::make_unique<WindowsReadFile>(handle);
}

// Returns the name of an empty file that now exists; the caller must rename or delete it. For
// "a.txt" the name looks like "a.txt.partial-1234-5000-0".
std::wstring CreateUniquePartialFile(std::wstring_view target) {
    if (target.empty() || HasEmbeddedZero(target)) return {};
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring name(target);
        name += L".partial-";
        name += pid;
        name += L'-';
        name += std::to_wstring(GetTickCount64());
        name += L'-';
        name += std::to_wstring(g_partialFileCounter.fetch_add(1));
        // CREATE_NEW fails if the name is taken, so the check and the reservation are a single
        // step.
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return name;
        }
        const DWORD error = GetLastError();
        // Only a name collision is worth another try; an error such as a missing folder would
        // repeat.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

bool ReplaceFileAtomically(std::wstring_view temporary, std::wstring_view target) {
    const std::wstring from(temporary);
    const std::wstring to(target);
    // Copying is not allowed, so both paths must be on the same volume. Write-through waits until
    // the move has reached the disk.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool WriteFileAtomically(std::wstring_view target, const void* data, size_t size) {
    return WriteFileAtomically(target, {}, data, size);
}

// Writes `prefix`, then `data`, as one file. `target_in_use` may be null, and becomes true only
// when the final rename fails with one of the listed errors.
bool WriteFileAtomically(std::wstring_view target, std::string_view prefix, const void* data, size_t size,
                         bool* target_in_use) {
    if (target_in_use != nullptr) *target_in_use = false;
    if (size > 0 && data == nullptr) return false;
    const std::wstring temporary = CreateUniquePartialFile(target);
    if (temporary.empty()) return false;

    bool written = false;
    // Reopens the reserved file; TRUNCATE_EXISTING fails if it has vanished meanwhile.
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        written = WriteAll(handle, prefix.data(), prefix.size()) && WriteAll(handle, data, size);
        // The content must be on disk before the rename makes it visible.
        written = written && FlushFileBuffers(handle);
        // CloseHandle stands first so that it runs even after a failed write. The file must also
        // be closed before the rename, because it was opened without sharing.
        written = CloseHandle(handle) && written;
    }
    if (written) {
        if (ReplaceFileAtomically(temporary, target)) return true;
        // Read before DeleteFileW, which could replace the error code.
        const DWORD error = GetLastError();
        if (target_in_use != nullptr) {
            *target_in_use = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                             error == ERROR_LOCK_VIOLATION;
        }
    }
    // Reached on each failure after the reservation, so the partial file does not stay behind.
    DeleteFileW(temporary.c_str());
    return false;
}

bool OverwriteFile(std::wstring_view target, std::string_view prefix, const void* data, size_t size) {
    if ((size > 0 && data == nullptr) || target.empty() || HasEmbeddedZero(target)) return false;
    const std::wstring path(target);
    // CREATE_ALWAYS empties an existing target at once, so a later failure leaves it short. Others
    // may read during the write but not open it for writing.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(handle, prefix.data(), prefix.size()) && WriteAll(handle, data, size);
    return CloseHandle(handle) && written;
}

}  // namespace player::platform
