#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace player::platform {

// What the fingerprint cache compares to decide a file is unchanged.
struct FileIdentity {
    uint32_t volume_serial = 0;
    uint64_t file_index = 0;
    uint64_t size = 0;
    uint64_t last_write_time = 0;  // FILETIME units (100 ns since 1601)
    uint64_t creation_time = 0;
    bool is_directory = false;
};

// Random-access reader of one disk file. Owned by the thread that opened it.
class ReadFile {
public:
    virtual ~ReadFile() = default;
    virtual bool GetInfo(FileIdentity& out) = 0;
    // True only when exactly `count` bytes were read; 2^32 bytes or more fail.
    virtual bool ReadExact(void* buffer, size_t count) = 0;
    // Absolute offset from the start; past the end is allowed.
    virtual bool Seek(uint64_t offset) = 0;
};

// GetFullPathNameW; empty on failure.
std::wstring GetFullPath(std::wstring_view path);

// Ordinal comparison ignoring case.
bool PathEqualsIgnoreCase(std::wstring_view stored, std::wstring_view path);

// Size of a regular file; 0 for directories, devices, missing files and
// paths with an embedded zero.
uint64_t GetRegularFileSize(std::wstring_view path);

// Opens a disk file for reading, sharing read, write and delete; null for
// missing files, directories, pipes and devices.
std::unique_ptr<ReadFile> OpenReadFile(std::wstring_view path);

// Creates a new empty file "<target>.partial-<pid>-<tick>-<n>" beside the
// target and returns its path; empty when no name could be created.
std::wstring CreateUniquePartialFile(std::wstring_view target);

// Moves the temporary file over the target in one durable step.
bool ReplaceFileAtomically(std::wstring_view temporary, std::wstring_view target);

// Writes `data` to a new temporary file beside the target, flushes it to
// disk, then replaces the target with it. The target keeps either its old
// content or the complete new one; the temporary file never stays behind.
bool WriteFileAtomically(std::wstring_view target, const void* data, size_t size);

// As above, with `prefix` (a byte-order mark, say) written before `data`.
// When only the final replace failed because another handle holds the target
// open, `target_in_use` (when given) becomes true; otherwise it becomes false.
bool WriteFileAtomically(std::wstring_view target, std::string_view prefix, const void* data, size_t size,
                         bool* target_in_use = nullptr);

// Creates or truncates the file and writes `prefix`, then `data`, in place:
// a crash mid-write leaves a partial file. Handles that read the file with
// write sharing may stay open. False unless every byte was written.
bool OverwriteFile(std::wstring_view target, std::string_view prefix, const void* data, size_t size);

}  // namespace player::platform
