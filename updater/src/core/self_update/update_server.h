#pragma once

// The maker's update server: one host name in two forms, and the address of
// the signed self-update manifest.

namespace core::self_update {

inline constexpr char kUpdateServerBareHost[] = "devurorov.com";
inline constexpr char kUpdateServerWwwHost[] = "www.devurorov.com";
inline constexpr char kManifestPath[] = "/RUZUpdate/self/latest.json";
inline constexpr char kManifestUrl[] = "https://www.devurorov.com/RUZUpdate/self/latest.json";

}  // namespace core::self_update
