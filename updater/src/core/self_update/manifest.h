#pragma once

// The signed self-update manifest: its envelope, the Ed25519 check of the
// payload, the records inside and the decision whether a release is taken.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/self_update/version.h"

namespace core::self_update {

inline constexpr size_t kMaxManifestBytes = 65536;
inline constexpr uint64_t kMaxUpdaterBytes = 67108864;

struct Envelope {
    std::string payload;    // base64 of the manifest's JSON text
    std::string signature;  // base64 of the Ed25519 signature of those bytes
};

struct Release {
    std::string version;
    std::string url;
    uint64_t size = 0;
    std::string sha256;
};

struct Manifest {
    uint64_t schema = 0;
    std::map<std::string, Release> releases;  // walked in byte order of the keys
};

// `public_key` is the embedded key text: 44 base64 characters, surrounding
// white space trimmed. An empty key is refused.
Result<Manifest> verify_manifest(std::string_view bytes, std::string_view public_key);

// The release of this build's architecture, or none.
std::optional<Release> release_for_arch(const Manifest& manifest);

// Applied to a verified manifest: the release to install, or none when the
// attempt ends quietly. `failed_record` holds the bytes of "failed.json"
// when it could be read.
Result<std::optional<Release>> decide_release(const Manifest& manifest, const ReleaseVersion& own_version,
                                              const std::optional<std::string>& failed_record);

// The check of a release's download address.
Status check_release_url(std::string_view url);

// Test support: plain http to 127.0.0.1 passes the release address check.
// Production programs never call it.
void allow_loopback_http_for_testing(bool allowed);

}  // namespace core::self_update
