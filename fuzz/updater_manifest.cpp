// The signed self-update manifest over any bytes. An even first byte sends
// the rest through the whole check as an envelope; an odd one signs the
// rest with a test key first, so that the manifest's own reader, the
// release checks and the install decision see the bytes.

#include <optional>
#include <string>
#include <string_view>

#include "test_support/updater/self_update/ed25519_signer.h"
#include "updater/src/core/self_update/manifest.h"

using namespace core::self_update;

namespace {

const updater_test::TestKey& Key() {
    static const updater_test::TestKey key = updater_test::key_from_seed(std::string(32, '\x5a'));
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string public_key = updater_test::public_key_base64(Key());
    const std::string envelope = (data[0] & 1) ? updater_test::signed_envelope(Key(), rest) : std::string(rest);
    auto manifest = verify_manifest(envelope, public_key);
    if (!manifest) return 0;
    (void)release_for_arch(*manifest);
    const ReleaseVersion own{10, 0, 4, 0};
    (void)decide_release(*manifest, own, std::nullopt);
    (void)decide_release(*manifest, own, std::string(rest));
    return 0;
}
