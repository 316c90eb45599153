#pragma once

// The on-disk forms of password-protected media files and the operations
// that read, lock and unlock them. Platform-free: files are reached through
// PasswordFileServices. The format hides the password, it does not encrypt
// anything; it stays as it is because stored files and other copies of the
// player read it.
//
// AVI form ("RIFF" size "AVI LIST" ...): "RUZ1" size P ..., same length.
// Trailer form (any other file of 16 bytes or more): "RUZ2    " in place of
// the first 8 bytes, and P followed by the original first 8 bytes appended.
// P: the first 8 password bytes, padded with spaces, every bit inverted.

#include <cstdint>
#include <memory>
#include <string>

namespace player_core {

// An open file; the destructor closes it.
class PasswordFile {
public:
    virtual ~PasswordFile() = default;
    virtual bool GetSize(uint64_t* size) = 0;
    // Exactly `count` bytes at `offset` from the start, or from the end
    // (a negative offset) when `from_end` is set.
    virtual bool ReadAt(int64_t offset, bool from_end, void* buffer, uint64_t count) = 0;
    virtual bool WriteAt(int64_t offset, bool from_end, const void* data, uint64_t count) = 0;
    // Cuts (or extends) the file to `size` bytes.
    virtual bool Truncate(int64_t size) = 0;
    virtual bool Flush() = 0;
};

class PasswordFileServices {
public:
    virtual ~PasswordFileServices() = default;
    // Null on failure.
    virtual std::unique_ptr<PasswordFile> OpenForRead(const std::wstring& path) = 0;
    virtual std::unique_ptr<PasswordFile> OpenForWrite(const std::wstring& path) = 0;
    virtual bool IsFile(const std::wstring& path) = 0;
};

struct PasswordFileState {
    bool locked = false;
    bool avi_form = false;
    std::string password;  // decoded; empty when not locked
};

// P as 8 bytes in file order (memcpy of the bytes, not built with shifts).
uint64_t EncodePassword(const std::string& password);
// Inverts the 8 bytes and drops trailing spaces.
std::string DecodePassword(const char bytes[8]);

// False when the file cannot be examined (unreadable, a folder, shorter
// than 4 bytes, a locked marker without room for its fields).
bool ReadPasswordState(PasswordFileServices& services, const std::wstring& path, PasswordFileState* state);

enum class ProtectOutcome { Protected, OpenFailed, Failed };
// ProtectFile with the reason of a failure: OpenFailed when the file could
// not be opened for writing (nothing was touched).
ProtectOutcome TryProtectFile(PasswordFileServices& services, const std::wstring& path, const std::string& password);
// Locks the file (an already locked one is left as it is and counts as
// done). A failure undoes the partial writes; when even the undo fails in
// the trailer form, the trailer with the file's own first bytes stays.
bool ProtectFile(PasswordFileServices& services, const std::wstring& path, const std::string& password);
// Restores the unlocked form; a failure leaves the locked form (or, when
// the restore of it fails, the original with its trailer).
bool UnprotectFile(PasswordFileServices& services, const std::wstring& path, bool avi_form);

}  // namespace player_core
