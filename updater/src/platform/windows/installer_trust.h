#pragma once

// The downloaded installer: held open read-only from its check to its start,
// and started only when its Authenticode signature verifies and its signer
// is the pinned one.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace platform::windows {

// The signer subject installers must carry (a build setting; each program
// compiles installer_signer.cpp with its own).
std::string_view pinned_installer_signer();

// Verifies the file behind `file` (open for reading) with the system's trust
// check, without UI, and compares the signer's simple display name with
// `pinned_signer`; an empty pin refuses every file.
core::Status verify_installer_signature(HANDLE file, const std::filesystem::path& path,
                                        std::string_view pinned_signer);

// SHA-256 of data pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    bool ok() const { return hash_ != nullptr; }
    bool update(std::string_view bytes);
    std::string finish();  // 32 bytes; empty on failure

private:
    void* algorithm_ = nullptr;
    void* hash_ = nullptr;
};

}  // namespace platform::windows
