#pragma once

// The player's installer: downloaded into its fixed file with the page's
// progress, held open read-only, checked, then started.

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/app/app_state.h"
#include "updater/src/app/shell.h"
#include "updater/src/core/protocol/protocol.h"

namespace app {

// The downloaded file, open for reading with read sharing only, so nobody
// changes it between its check and its start.
class HeldInstaller {
public:
    HeldInstaller(HANDLE file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
    HeldInstaller(HeldInstaller&& other) noexcept : file_(other.file_), path_(std::move(other.path_)) {
        other.file_ = INVALID_HANDLE_VALUE;
    }
    HeldInstaller(const HeldInstaller&) = delete;
    HeldInstaller& operator=(const HeldInstaller&) = delete;
    HeldInstaller& operator=(HeldInstaller&&) = delete;
    ~HeldInstaller() {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    HANDLE file() const { return file_; }
    const std::filesystem::path& path() const { return path_; }

private:
    HANDLE file_;
    std::filesystem::path path_;
};

// The default check: the Authenticode signature and the pinned signer.
InstallerCheck default_installer_check();

}  // namespace app

namespace core::net {

// Streams `address` (the reply's G) into `path` with the check client and
// pushes the progress into the page.
core::Result<app::HeldInstaller> download_installer(app::Shell& shell, const std::shared_ptr<app::AppState>& state,
                                                    const std::optional<std::string>& address,
                                                    const std::filesystem::path& path);

}  // namespace core::net

namespace app {

// The download, the check and the start for a NEWGET: reply.
core::Status download_and_run_installer(Shell& shell, const std::shared_ptr<AppState>& state,
                                        const core::protocol::CheckResponse& response);

}  // namespace app
