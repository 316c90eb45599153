/*
 * Checks the path from a signed envelope to the release that gets installed, together with the
 * version parsing and the Ed25519 code beneath it. String builders make a release, wrap it in a
 * manifest and sign it with a key derived from a fixed seed, so a case can spoil one layer and
 * leave the others valid. verify_manifest must then accept the bytes or fail with one exact
 * message, and decide_release is fed with the manifests it returns. The loopback switch is state
 * of the whole process, so the test that turns it on also turns it off again.
 */
#include "updater/src/core/self_update/manifest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "crypto_sign_ed25519.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/core/self_update/base64.h"
#include "updater/src/core/self_update/records.h"
#include "test_support/updater/self_update/ed25519_signer.h"

namespace core::self_update {
namespace {

// Two digits give one byte, so "af82" becomes the bytes 0xAF 0x82. The loop condition drops a last
// odd digit, and std::stoi throws on a pair such as "zz".
std::string unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// The fields are hexadecimal text. The secret is the 32-byte seed from which the key pair is
// derived, not an expanded 64-byte secret key.
struct Rfc8032Vector {
    const char* secret;
    const char* public_key;
    const char* message;
    const char* signature;
};

// RFC 8032, section 7.1, tests 1-3.
const Rfc8032Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

// Each vector is checked in both directions. Ed25519 signing is deterministic, so the test signer
// must reproduce the published signature byte for byte; that ties the signer used by the manifest
// tests to known values.
TEST(Ed25519, Rfc8032VectorsVerifyAndSignAlike) {
    for (const auto& v : kVectors) {
        const std::string pk = unhex(v.public_key), msg = unhex(v.message), sig = unhex(v.signature);
        const auto* m = reinterpret_cast<const unsigned char*>(msg.data());
        EXPECT_EQ(crypto_sign_ed25519_verify_detached(reinterpret_cast<const unsigned char*>(sig.data()), m, msg.size(),
                                                      reinterpret_cast<const unsigned char*>(pk.data())), 0) << v.message;
        // Byte 5 lies in the first half of the 64-byte signature, and one flipped bit there must
        // be enough to make the check fail.
        std::string bad = sig;
        bad[5] ^= 1;
        EXPECT_NE(crypto_sign_ed25519_verify_detached(reinterpret_cast<const unsigned char*>(bad.data()), m, msg.size(),
                                                      reinterpret_cast<const unsigned char*>(pk.data())), 0);
        const auto key = updater_test::key_from_seed(unhex(v.secret));
        EXPECT_EQ(key.public_key, pk);
        EXPECT_EQ(updater_test::sign(key, msg), sig);
    }
}

// Gives an architecture that manifests may name but that is not this build's: a windows-x64 build
// gets windows-arm64, a build with another key gets windows-x64.
const char* other_arch() { return std::string_view(kArchitectureKey) == "windows-x64" ? "windows-arm64" : "windows-x64"; }

// The size goes in without quotes, so a case can pass "-1" or "0" and get a JSON number. The extra
// text stands before the closing brace and must bring its own leading comma. Nothing is escaped,
// so the version, URL and digest must not contain quotes or backslashes.
std::string release_json(const std::string& version = "10.0.5.0", const std::string& url = "https://www.devurorov.com/u.exe",
                         const std::string& size = "4096",
                         const std::string& sha = std::string(64, 'a'), const std::string& extra = "") {
    return "{\"version\":\"" + version + "\",\"url\":\"" + url + "\",\"size\":" + size + ",\"sha256\":\"" + sha + "\"" +
           extra + "}";
}

// The releases argument is the inside of the object: key and value pairs already joined by commas.
std::string manifest_json(const std::string& releases, const std::string& schema = "1") {
    return "{\"schema\":" + schema + ",\"releases\":{" + releases + "}}";
}

// The default key is this build's own, so release_for_arch finds the release. Passing other_arch()
// gives a manifest that verifies but offers this build nothing.
std::string one_release(const std::string& release, const std::string& arch = kArchitectureKey) {
    return manifest_json("\"" + arch + "\":" + release);
}

class ManifestTest : public ::testing::Test {
protected:
    // Members are initialised in the order of their declaration, so the key has to stand before
    // public_key, which is computed from it.
    updater_test::TestKey key = updater_test::key_from_seed("manifest tests seed, 32 bytes..");
    // With the newline after the key text, a successful check depends on verify_manifest trimming
    // white space around the key.
    std::string public_key = updater_test::public_key_base64(key) + "\n";
    std::string sign(const std::string& manifest) { return updater_test::signed_envelope(key, manifest); }
    // The envelope padded with white space to exactly `size` bytes.
    std::string padded(const std::string& envelope, size_t size) {
        std::string out = envelope;
        // The spaces go in right after the opening brace, where JSON allows them, so payload and
        // signature stay as they were. The envelope must not be longer than the wanted size,
        // because the unsigned subtraction would wrap to a huge count.
        out.insert(1, size - envelope.size(), ' ');
        return out;
    }
};

// Comparing the exact message keeps a case from passing because its input was refused for some
// other reason.
TEST_F(ManifestTest, EnvelopesAndManifestsGiveTheirErrors) {
    const std::string good = one_release(release_json());
    const std::string signed_good = sign(good);
    std::string altered = good;
    // The first "4096" in the text is the size, so it becomes 5096. That is still valid JSON and
    // an allowed size, which leaves the signature as the only thing wrong.
    altered[altered.find("4096")] = '5';
    const std::string tampered = "{\"payload\":\"" + encode_base64(altered) + "\",\"signature\":\"" +
                                 encode_base64(updater_test::sign(key, good)) + "\"}";
    // The signature covers the decoded payload bytes alone, so swapping the envelope's two keys
    // and adding white space must not break it.
    const std::string reordered = "{ \"signature\" : \"" + encode_base64(updater_test::sign(key, good)) +
                                  "\",\n\t\"payload\": \"" + encode_base64(good) + "\" }";
    struct Case {
        std::string name;
        std::string bytes;
        std::string error;  // empty: verifies
    };
    // Limits are tested on both sides: 65536 bytes pass and 65537 fail, a size of 67108864 passes
    // and 67108865 fails. The signature "AAAA" is sound base64 for three bytes, so it fails as a
    // signature and not as an encoding. An unsupported architecture spoils the whole manifest even
    // beside a good windows-x64 entry, while a manifest for only the other supported architecture
    // verifies.
    const Case cases[] = {
        {"valid", signed_good, ""},
        {"65536 bytes", padded(signed_good, 65536), ""},
        {"65537 bytes", padded(signed_good, 65537), "Self-update manifest is too large"},
        {"re-encoded envelope", reordered, ""},
        {"payload byte changed", tampered, "Self-update signature is invalid"},
        {"extra envelope field", signed_good.substr(0, signed_good.size() - 1) + ",\"x\":1}", "Invalid self-update envelope"},
        {"repeated envelope field", signed_good.substr(0, signed_good.size() - 1) + ",\"payload\":\"\"}", "Invalid self-update envelope"},
        {"not JSON", "payload", "Invalid self-update envelope"},
        {"payload not base64", "{\"payload\":\"@@@@\",\"signature\":\"\"}", "Invalid manifest payload"},
        {"signature not base64", "{\"payload\":\"\",\"signature\":\"abc\"}", "Invalid manifest signature encoding"},
        {"short signature", "{\"payload\":\"" + encode_base64(good) + "\",\"signature\":\"AAAA\"}", "Self-update signature is invalid"},
        {"extra release field", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "4096", std::string(64, 'a'), ",\"x\":1"))),
         "Invalid signed self-update manifest"},
        {"payload not JSON", sign("schema 1"), "Invalid signed self-update manifest"},
        {"schema 2", sign(manifest_json("\"windows-x64\":" + release_json(), "2")), "Unsupported self-update schema"},
        {"no releases", sign(manifest_json("")), "Empty self-update manifest"},
        {"other architecture only", sign(one_release(release_json(), other_arch())), ""},
        {"windows-arm", sign(manifest_json("\"windows-arm\":" + release_json() + ",\"windows-x64\":" + release_json())), "Unsupported update architecture"},
        {"bad version", sign(one_release(release_json("10.0.5"))), "Release version must have four numeric parts"},
        {"http URL", sign(one_release(release_json("10.0.5.0", "http://www.devurorov.com/u.exe"))), "Self-updates require HTTPS without a fragment"},
        {"fragment", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe#x"))), "Self-updates require HTTPS without a fragment"},
        {"user name", sign(one_release(release_json("10.0.5.0", "https://user@www.devurorov.com/u.exe"))), "Credentials in the URL are not supported."},
        {"size 0", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "0"))), "Invalid self-update size"},
        {"size 64 MiB", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "67108864"))), ""},
        {"size 64 MiB + 1", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "67108865"))), "Invalid self-update size"},
        {"negative size", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "-1"))), "Invalid signed self-update manifest"},
        {"63-digit digest", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "1", std::string(63, 'a')))), "Invalid SHA-256"},
        {"digest with g", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "1", std::string(63, 'a') + "g"))), "Invalid SHA-256"},
        {"upper-case digest", sign(one_release(release_json("10.0.5.0", "https://www.devurorov.com/u.exe", "1", std::string(64, 'F')))), ""},
    };
    for (const auto& c : cases) {
        const auto result = verify_manifest(c.bytes, public_key);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << c.name << ": " << (result.ok() ? "" : result.error().text());
        } else {
            // The assertion leaves the test here, so error() is not read from a result that holds
            // a manifest.
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name << ": " << result.error().text();
        }
    }
}

TEST_F(ManifestTest, TheEmbeddedKeyFailsClosed) {
    const std::string envelope = sign(one_release(release_json()));
    // The envelope is properly signed, so the key text alone causes the failure: a key of nothing
    // but white space is an error and does not switch the check off.
    for (const std::string bad_key : {"", "\n", "  \n", "not base64!"}) {
        const auto result = verify_manifest(envelope, bad_key);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "Invalid embedded public key") << bad_key;
    }
    const auto other = updater_test::key_from_seed("another seed of thirty-two bytes");
    const auto result = verify_manifest(envelope, updater_test::public_key_base64(other));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Self-update signature is invalid");
    // "AAAA" decodes without error, but to 3 bytes instead of the 32 of an Ed25519 key. It is
    // reported as a bad signature, not as a bad key.
    EXPECT_EQ(verify_manifest(envelope, "AAAA").error().message, "Self-update signature is invalid");
}

TEST_F(ManifestTest, AnEnvelopeSignedByOpensslVerifiesWithTheCommittedKey) {
    std::ifstream in(DEVUROROV_UPDATER_FIXTURES "/openssl_envelope.json", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A fixture that cannot be opened leaves the buffer empty, and the test stops here instead of
    // reporting a confusing envelope error.
    ASSERT_FALSE(bytes.str().empty());
    const auto committed = updater_test::public_key_base64(updater_test::committed_test_key());
    const auto manifest = verify_manifest(bytes.str(), committed);
    ASSERT_TRUE(manifest.ok()) << manifest.error().text();
    ASSERT_EQ(manifest->releases.size(), 2u);
    // std::map sorts its keys, so windows-arm64 comes before windows-x64 whatever their order in
    // the payload.
    EXPECT_EQ(manifest->releases.begin()->first, "windows-arm64");
    EXPECT_EQ(release_for_arch(*manifest)->size, 4096u);
    // The same bytes checked with the fixture's unrelated key must fail, which shows that the
    // success above came from the committed key.
    EXPECT_EQ(verify_manifest(bytes.str(), public_key).error().message, "Self-update signature is invalid");
}

TEST_F(ManifestTest, LoopbackHttpPassesOnlyWhenTestsAllowIt) {
    const std::string envelope = sign(one_release(release_json("10.0.5.0", "http://127.0.0.1:8080/u.exe")));
    EXPECT_FALSE(verify_manifest(envelope, public_key).ok());
    // The lines up to the reset use EXPECT and not ASSERT: a failed ASSERT would return at once
    // and leave plain http allowed for the tests that run later.
    allow_loopback_http_for_testing(true);
    EXPECT_TRUE(verify_manifest(envelope, public_key).ok());
    // The exemption is for the literal loopback address; the host name localhost stays refused
    // even with the switch on.
    EXPECT_FALSE(verify_manifest(sign(one_release(release_json("10.0.5.0", "http://localhost:8080/u.exe"))), public_key).ok());
    allow_loopback_http_for_testing(false);
}

TEST(ReleaseVersion, ParsesOnlyCanonicalFourPartVersions) {
    const ReleaseVersion own{10, 0, 4, 0};
    auto newer = parse_release_version("10.0.4.1");
    ASSERT_TRUE(newer.ok());
    EXPECT_TRUE(is_newer(*newer, own));
    EXPECT_FALSE(is_newer(*parse_release_version("10.0.4.0"), own));
    // Parts are compared from the left, so 9 against 10 decides and the three highest possible
    // parts after it do not count.
    EXPECT_FALSE(is_newer(*parse_release_version("9.65535.65535.65535"), own));
    EXPECT_TRUE(is_newer(*parse_release_version("10.1.0.0"), own));
    // A part may be 0 to 65535, so 65536 is just out of range. The part "04" is a number in range
    // but has a leading zero, which gets its own message, while an empty part, a sign or a
    // trailing space is invalid.
    const std::pair<const char*, const char*> errors[] = {
        {"10.0.04.1", "Release version is not canonical"},
        {"10.0.4", "Release version must have four numeric parts"},
        {"10.0.4.0.0", "Release version must have four numeric parts"},
        {"10.0.65536.0", "Release version is out of range"},
        {"10.0..0", "Invalid release version"},
        {"10.0.+4.0", "Invalid release version"},
        {"10.0.4.0 ", "Invalid release version"},
    };
    for (const auto& [text, error] : errors) {
        const auto result = parse_release_version(text);
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_EQ(result.error().message, error) << text;
    }
    EXPECT_EQ(format_release_version(*parse_release_version("0.65535.0.1")), "0.65535.0.1");
}

TEST_F(ManifestTest, TheDecisionTakesOnlyNewerReleasesThatHaveNotFailed) {
    const ReleaseVersion own{10, 0, 4, 0};
    // This equals the default digest of release_json, so a failure record made with it can match
    // the offered release.
    const std::string sha(64, 'a');
    auto decide = [&](const std::string& version, const std::optional<std::string>& failed) {
        auto manifest = verify_manifest(sign(one_release(release_json(version))), public_key);
        // ASSERT_TRUE cannot be used here, because it returns without a value and this lambda
        // returns a result.
        EXPECT_TRUE(manifest.ok());
        return decide_release(*manifest, own, failed);
    };
    ASSERT_TRUE(decide("10.0.4.1", std::nullopt).ok());
    EXPECT_TRUE(decide("10.0.4.1", std::nullopt)->has_value());
    // An equal version is a quiet end: the result is a success that holds no release.
    EXPECT_FALSE(decide("10.0.4.0", std::nullopt)->has_value());
    // A failure record blocks a release only when version and digest both match. The same version
    // with another digest is offered again, and so is the same digest under another version.
    EXPECT_FALSE(decide("10.0.5.0", serialize_failure({"10.0.5.0", sha}))->has_value());
    EXPECT_TRUE(decide("10.0.5.0", serialize_failure({"10.0.5.0", std::string(64, 'b')}))->has_value());
    EXPECT_TRUE(decide("10.0.5.0", serialize_failure({"10.0.5.1", sha}))->has_value());
    // An extra field in the failure record is ignored, whereas an extra field in a manifest's
    // release is an error.
    EXPECT_TRUE(decide("10.0.5.0", std::string("{\"version\":\"10.0.5.0\",\"sha256\":\"" + sha + "\",\"x\":1}")).ok());
    // A record that lacks its fields is an error and does not count as no record, so the release
    // is not taken.
    EXPECT_EQ(decide("10.0.5.0", std::string("{}")).error().message, "Invalid failed-update record");

    // The missing architecture passes verification and is refused only by the decision.
    auto other = verify_manifest(sign(one_release(release_json(), other_arch())), public_key);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(decide_release(*other, own, std::nullopt).error().message, "Manifest has no release for this architecture");
}

}  // namespace
}  // namespace core::self_update
