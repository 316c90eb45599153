#pragma once

// The per-user install folder: <local application data>\DEVUrorov\Updater
// with its `staging` subfolder, and the guards every self-update step runs.

#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "updater/src/core/error.h"

namespace platform::self_update_windows {

using core::Result;
using core::Status;

// The install folder (not created); "DEVUrorov" above it is created and
// checked for reparse points.
Result<std::filesystem::path> install_dir();
// The install folder, created with `staging`, each checked.
Result<std::filesystem::path> prepare_install_dir();

std::filesystem::path candidate_path(const std::filesystem::path& install_folder);
std::filesystem::path staged_manifest_path(const std::filesystem::path& install_folder);
std::filesystem::path helper_path(const std::filesystem::path& install_folder);

// "RUZUpdate.exe" in the install folder.
std::filesystem::path installed_executable_path(const std::filesystem::path& install_folder);

Status ensure_not_elevated();
Status ensure_not_reparse_point(const std::filesystem::path& path);
Status ensure_per_user_installation(const std::filesystem::path& install_folder);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The path of the running executable.
Result<std::filesystem::path> running_executable_path();

// The open "update.lock"; closing it releases the lock.
class TransactionLock {
public:
    TransactionLock() = default;
    explicit TransactionLock(HANDLE handle) : handle_(handle) {}
    ~TransactionLock() { release(); }
    TransactionLock(TransactionLock&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    TransactionLock& operator=(TransactionLock&& other) noexcept;
    TransactionLock(const TransactionLock&) = delete;
    TransactionLock& operator=(const TransactionLock&) = delete;

    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release();

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

Result<TransactionLock> lock_transaction(const std::filesystem::path& install_folder);

using ExecutableVersion = std::array<uint16_t, 4>;
Result<ExecutableVersion> executable_version(const std::filesystem::path& path);

// Seams. Each replaces one reading of the system; an empty value restores
// the real one. The test variant sets them from its environment at start.
// The folder that stands for the local application-data folder.
void set_install_root_for_testing(std::optional<std::filesystem::path> root);
void set_running_executable_for_testing(std::optional<std::filesystem::path> path);
void set_elevation_for_testing(std::optional<bool> elevated);
// Attributes of a path read without following reparse points.
using AttributeReader = std::function<Result<uint32_t>(const std::filesystem::path&)>;
void set_attribute_reader_for_testing(AttributeReader reader);

}  // namespace platform::self_update_windows
