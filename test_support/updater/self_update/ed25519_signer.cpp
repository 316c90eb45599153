/*
 * Makes Ed25519 key pairs from seeds and signs test manifests through libsodium, keeping raw key
 * bytes in strings. signed_envelope ties the rest together: it signs the manifest, then wraps text
 * and signature in JSON.
 */
#include "test_support/updater/self_update/ed25519_signer.h"

#include "crypto_sign_ed25519.h"
#include "updater/src/core/self_update/base64.h"

namespace updater_test {

TestKey key_from_seed(std::string_view seed) {
    unsigned char pk[crypto_sign_ed25519_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_ed25519_SECRETKEYBYTES];
    // libsodium reads 32 seed bytes, so a longer seed is cut and a shorter one is filled with zero
    // bytes: 5 bytes get 27 zeros.
    std::string padded(seed.substr(0, 32));
    padded.resize(32, '\0');
    crypto_sign_ed25519_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(padded.data()));
    return {std::string(reinterpret_cast<char*>(pk), sizeof pk), std::string(reinterpret_cast<char*>(sk), sizeof sk)};
}

TestKey committed_test_key() {
    static const unsigned char seed[] = {DEVUROROV_UPDATER_TEST_SEED_BYTES};
    return key_from_seed(std::string_view(reinterpret_cast<const char*>(seed), sizeof seed));
}

std::string sign(const TestKey& key, std::string_view message) {
    unsigned char sig[crypto_sign_ed25519_BYTES];
    crypto_sign_ed25519_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                 reinterpret_cast<const unsigned char*>(key.secret_key.data()));
    return std::string(reinterpret_cast<char*>(sig), sizeof sig);
}

std::string public_key_base64(const TestKey& key) { return core::self_update::encode_base64(key.public_key); }

std::string signed_envelope(const TestKey& key, std::string_view manifest_json) {
    using core::self_update::encode_base64;
    // The signature covers the raw manifest text, not its base64 form. Base64 characters need no
    // JSON escaping.
    return "{\"payload\":\"" + encode_base64(manifest_json) + "\",\"signature\":\"" +
           encode_base64(sign(key, manifest_json)) + "\"}";
}

}  // namespace updater_test
