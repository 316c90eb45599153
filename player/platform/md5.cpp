/*
 * Computes MD5 through the Windows BCrypt API, one stream per object. CreateMd5 opens the
 * provider, asks it how large a hash object is, allocates that much and creates the hash inside
 * it. A WindowsMd5 then takes over both handles and the buffer, and Update and Finish work on
 * them. Until that handover CreateMd5 closes the provider itself on each failure.
 */
#include "player/platform/md5.h"

#include <windows.h>
#include <bcrypt.h>

#include <limits>
#include <vector>

namespace player::platform {

namespace {

bool Failed(NTSTATUS status) { return status < 0; }

class WindowsMd5 final : public Md5 {
public:
    WindowsMd5(BCRYPT_ALG_HANDLE provider, BCRYPT_HASH_HANDLE hash, std::vector<UCHAR> object)
        : provider_(provider), hash_(hash), object_(std::move(object)) {}
    ~WindowsMd5() override {
        // The hash goes first, while its provider and the buffer it lives in still exist; object_
        // is freed only after this body has run.
        if (hash_) BCryptDestroyHash(hash_);
        if (provider_) BCryptCloseAlgorithmProvider(provider_, 0);
    }
    WindowsMd5(const WindowsMd5&) = delete;
    WindowsMd5& operator=(const WindowsMd5&) = delete;

    bool Update(const void* data, size_t count) override {
        // BCryptHashData takes a 32-bit length: without this check the cast would turn 2^32 into 0
        // and report success with nothing hashed.
        if (count > std::numeric_limits<ULONG>::max()) return false;
        // BCryptHashData takes a non-const pointer but does not write to it.
        auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
        return !Failed(BCryptHashData(hash_, bytes, static_cast<ULONG>(count), 0));
    }

    bool Finish(uint8_t (&digest)[16]) override {
        return !Failed(BCryptFinishHash(hash_, digest, sizeof digest, 0));
    }

private:
    BCRYPT_ALG_HANDLE provider_;
    BCRYPT_HASH_HANDLE hash_;
    std::vector<UCHAR> object_;  // the hash object lives in this buffer
};

}  // namespace

std::unique_ptr<Md5> CreateMd5() {
    BCRYPT_ALG_HANDLE provider = nullptr;
    if (Failed(BCryptOpenAlgorithmProvider(&provider, BCRYPT_MD5_ALGORITHM, nullptr, 0))) return nullptr;

    DWORD object_length = 0;
    ULONG got = 0;
    if (Failed(BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_length),
                                 sizeof object_length, &got, 0))) {
        BCryptCloseAlgorithmProvider(provider, 0);
        return nullptr;
    }
    std::vector<UCHAR> object(object_length);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (Failed(BCryptCreateHash(provider, &hash, object.data(), static_cast<ULONG>(object.size()), nullptr, 0, 0))) {
        BCryptCloseAlgorithmProvider(provider, 0);
        return nullptr;
    }
    // Moving a vector hands on its allocation without relocating it, so the address given to
    // BCryptCreateHash stays valid.
    return std::make_unique<WindowsMd5>(provider, hash, std::move(object));
}

}  // namespace player::platform
