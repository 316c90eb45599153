#pragma once

// The Ed25519 public key of the maker's self-update manifests, a setting of
// the build: 44 characters of base64 and a line feed (only the line feed
// when no key was set, which leaves self-update off). Each program links the
// definition of its variant: the product's setting, or the test-only key.

#include <string_view>

namespace platform::self_update_windows {

std::string_view embedded_public_key();

}  // namespace platform::self_update_windows
