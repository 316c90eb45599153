#pragma once

// Test support: Ed25519 signing of manifests with libsodium's signer, and
// signed envelopes built from a manifest text.

#include <string>
#include <string_view>

namespace updater_test {

struct TestKey {
    std::string public_key;  // 32 bytes
    std::string secret_key;  // 64 bytes (seed and public key)
};

// A key pair from a 32-byte seed.
TestKey key_from_seed(std::string_view seed);
// The key of the committed test-only PEM, which the test variant embeds.
TestKey committed_test_key();
std::string sign(const TestKey& key, std::string_view message);  // 64 bytes
std::string public_key_base64(const TestKey& key);
// {"payload":"<base64>","signature":"<base64>"}
std::string signed_envelope(const TestKey& key, std::string_view manifest_json);

}  // namespace updater_test
