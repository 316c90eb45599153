// SHA-256 over Windows' BCrypt.
#include "updater/src/core/self_update/digest.h"

#include <windows.h>
#include <bcrypt.h>

namespace core::self_update {

namespace {

// The SHA-256 provider, opened once for the process and never closed.
BCRYPT_ALG_HANDLE sha256_provider() {
    // The static is initialised once, even with several threads calling. A failed opening is kept
    // as null too and is not tried again.
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return BCRYPT_ALG_HANDLE{};
        return handle;
    }();
    return provider;
}

}  // namespace

Sha256::Sha256() {
    BCRYPT_HASH_HANDLE handle = nullptr;
    if (sha256_provider() == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(sha256_provider(), &handle, nullptr, 0, nullptr, 0, 0))) {
        failed_ = true;
        return;
    }
    handle_ = handle;
}

Sha256::~Sha256() {
    // finish_hex sets the handle to null after destroying it, so it is not destroyed twice.
    if (handle_ != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(handle_));
}

void Sha256::update(std::string_view bytes) {
    if (handle_ == nullptr) return;
    while (!bytes.empty()) {
        // BCryptHashData takes a 32-bit length, so long input goes in pieces of at most 1 GiB; 2.5
        // GiB takes three calls.
        const ULONG part = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<ULONG>(bytes.size());
        if (!BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(handle_),
                                           reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), part, 0))) {
            // The failure is remembered and makes finish_hex return an empty string.
            failed_ = true;
        }
        bytes.remove_prefix(part);
    }
}

std::string Sha256::finish_hex() {
    // Without a handle, after a failed construction or an earlier finish, the result is empty. A
    // real digest has 64 digits, so callers can tell the two apart.
    if (handle_ == nullptr) return {};
    uint8_t digest[32];
    const bool ok = BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(handle_), digest, sizeof digest, 0));
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(handle_));
    handle_ = nullptr;
    if (!ok || failed_) return {};
    return to_lower_hex(digest, sizeof digest);
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish_hex();
}

}  // namespace core::self_update
