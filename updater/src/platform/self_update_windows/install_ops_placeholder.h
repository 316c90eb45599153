#pragma once

// Placeholder: the install folder, its guards, the file operations, the log
// and the autostart value functions of the updater's entry module. Declared
// here with their names until that module lands; its headers replace this
// file and install_ops_placeholder.cpp.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/self_update/error.h"
#include "updater/src/core/self_update/version.h"

namespace platform::self_update_windows {

using core::self_update::Error;
using core::self_update::Result;
using core::self_update::Status;

Result<std::filesystem::path> install_dir();
Result<std::filesystem::path> prepare_install_dir();
std::filesystem::path candidate_path(const std::filesystem::path& install_folder);
std::filesystem::path staged_manifest_path(const std::filesystem::path& install_folder);
std::filesystem::path helper_path(const std::filesystem::path& install_folder);

Status ensure_not_elevated();
Status ensure_not_reparse_point(const std::filesystem::path& path);
Status ensure_per_user_installation(const std::filesystem::path& install_folder);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The open "update.lock"; closing it (destruction) releases the lock.
class TransactionLock {
public:
    TransactionLock() = default;
    explicit TransactionLock(HANDLE handle) : handle_(handle) {}
    TransactionLock(TransactionLock&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    TransactionLock& operator=(TransactionLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = other.handle_;
            other.handle_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    TransactionLock(const TransactionLock&) = delete;
    TransactionLock& operator=(const TransactionLock&) = delete;
    ~TransactionLock() { release(); }
    void release() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
Result<TransactionLock> lock_transaction(const std::filesystem::path& install_folder);

Result<core::self_update::ReleaseVersion> executable_version(const std::filesystem::path& path);

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
Status move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
Status remove_file_if_exists(const std::filesystem::path& path);
Status replace_file_with_retry(const std::filesystem::path& target, const std::filesystem::path& replacement,
                               const std::optional<std::filesystem::path>& backup);

void append_log(const std::filesystem::path& install_folder, std::string_view text);
void log_event(const Error& error);

// Test support of the placeholder: the install folder and the elevation
// answer that the entry module's own test seams give.
void set_install_dir_for_testing(std::optional<std::filesystem::path> folder);
void set_elevated_for_testing(std::optional<bool> elevated);

}  // namespace platform::self_update_windows

namespace platform::windows {

LSTATUS set_autostart(HKEY run_key, std::wstring_view command);
LSTATUS delete_autostart(HKEY run_key);

}  // namespace platform::windows
