/*
 * Decides from a signed manifest whether there is a release to install. verify_manifest opens the
 * JSON envelope, checks the Ed25519 signature over the decoded payload and only then parses that
 * payload and checks its releases. decide_release picks the entry for this build's architecture
 * and weighs it against the running version and the record of a failed update. It checks no
 * signature itself, so it must be given a manifest that verify_manifest returned.
 */
#include "updater/src/core/self_update/manifest.h"

#include <atomic>

#include "crypto_sign_ed25519.h"
#include "updater/src/core/self_update/arch.h"
#include "updater/src/core/self_update/base64.h"
#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/json.h"
#include "updater/src/core/net/url.h"
#include "updater/src/core/self_update/records.h"

namespace core::self_update {

namespace {

// Shared by the whole process and read at each URL check, so a change affects manifests verified
// afterwards.
std::atomic<bool> g_loopback_http_allowed{false};

// Both fields are still base64 text when they leave here.
Result<Envelope> parse_envelope(std::string_view bytes) {
    auto value = core::parse_json(bytes);
    if (!value) return value.error();
    if (auto bad = core::check_json_fields(*value, {"payload", "signature"}); !bad) return bad.error();
    auto payload = core::json_string_field(*value, "payload");
    if (!payload) return payload.error();
    auto signature = core::json_string_field(*value, "signature");
    if (!signature) return signature.error();
    return Envelope{*payload, *signature};
}

// Checks names and types only; the ranges and formats of the values are checked in
// verify_manifest, after the signature.
Result<Release> parse_release(const core::Json& value) {
    if (auto bad = core::check_json_fields(value, {"version", "url", "size", "sha256"}); !bad) return bad.error();
    Release release;
    auto version = core::json_string_field(value, "version");
    if (!version) return version.error();
    auto url = core::json_string_field(value, "url");
    if (!url) return url.error();
    auto size = core::json_unsigned_field(value, "size");
    if (!size) return size.error();
    auto sha = core::json_string_field(value, "sha256");
    if (!sha) return sha.error();
    return Release{*version, *url, *size, *sha};
}

Result<Manifest> parse_manifest(std::string_view bytes) {
    auto value = core::parse_json(bytes);
    if (!value) return value.error();
    if (auto bad = core::check_json_fields(*value, {"schema", "releases"}); !bad) return bad.error();
    auto schema = core::json_unsigned_field(*value, "schema");
    if (!schema) return schema.error();
    const auto releases = value->find("releases");
    // Looked up by hand because the value is an object, and so that a missing field and a wrong
    // type get different messages.
    if (releases == value->end()) return Error("missing field `releases`");
    if (!releases->is_object()) return Error("invalid type for `releases`: expected an object");
    Manifest manifest;
    manifest.schema = *schema;
    for (const auto& item : releases->items()) {
        auto release = parse_release(item.value());
        if (!release) return release.error();
        manifest.releases.emplace(item.key(), *release);
    }
    return manifest;
}

// decode_base64 refuses white space, so a key text ending in a line break would fail without this.
std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

void allow_loopback_http_for_testing(bool allowed) { g_loopback_http_allowed.store(allowed); }

Status check_release_url(std::string_view text) {
    auto url = core::net::parse_http_url(text);
    if (!url) return url.error();
    // The exception needs the flag, plain http and exactly this host; "localhost" does not
    // qualify.
    const bool loopback_http = g_loopback_http_allowed.load() && url->scheme == "http" && url->host == "127.0.0.1";
    if ((url->scheme != "https" && !loopback_http) || url->fragment.has_value()) {
        return Error("Self-updates require HTTPS without a fragment");
    }
    return {};
}

// The order matters: nothing inside the payload is interpreted before the signature over it has
// been accepted. Errors from the decoders and parsers are wrapped with the stage that failed.
Result<Manifest> verify_manifest(std::string_view bytes, std::string_view public_key) {
    // Checked before parsing, which bounds the work done on unverified input.
    if (bytes.size() > kMaxManifestBytes) return Error("Self-update manifest is too large");
    auto envelope = parse_envelope(bytes);
    if (!envelope) return Error::caused_by("Invalid self-update envelope", envelope.error());
    auto payload = decode_base64(envelope->payload);
    if (!payload) return Error::caused_by("Invalid manifest payload", payload.error());
    auto signature = decode_base64(envelope->signature);
    if (!signature) return Error::caused_by("Invalid manifest signature encoding", signature.error());
    const std::string_view key_text = trim(public_key);
    // Gives a build without a key its own message rather than a signature failure.
    if (key_text.empty()) return Error::caused_by("Invalid embedded public key", Error("no key is set for this build"));
    auto key = decode_base64(key_text);
    if (!key) return Error::caused_by("Invalid embedded public key", key.error());
    // The lengths come first because the verify call takes bare pointers for signature and key and
    // reads a fixed 64 and 32 bytes from them; shorter buffers would be read past their end.
    if (signature->size() != crypto_sign_ed25519_BYTES || key->size() != crypto_sign_ed25519_PUBLICKEYBYTES ||
        crypto_sign_ed25519_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                            reinterpret_cast<const unsigned char*>(payload->data()),
                                            payload->size(),
                                            reinterpret_cast<const unsigned char*>(key->data())) != 0) {
        return Error("Self-update signature is invalid");
    }
    // Parses the same decoded bytes the signature covered, not the envelope's text.
    auto manifest = parse_manifest(*payload);
    if (!manifest) return Error::caused_by("Invalid signed self-update manifest", manifest.error());
    if (manifest->schema != 1) return Error("Unsupported self-update schema");
    if (manifest->releases.empty()) return Error("Empty self-update manifest");
    // Entries for the other architecture are checked as well, so one bad release rejects the whole
    // manifest.
    for (const auto& [arch, release] : manifest->releases) {
        if (arch != "windows-arm64" && arch != "windows-x64") return Error("Unsupported update architecture");
        auto version = parse_release_version(release.version);
        if (!version) return version.error();
        if (auto bad = check_release_url(release.url); !bad) return bad.error();
        // The upper limit is the one download_candidate applies to the running total.
        if (release.size == 0 || release.size > kMaxUpdaterBytes) return Error("Invalid self-update size");
        if (!is_hex_digits(release.sha256, 64)) return Error("Invalid SHA-256");
    }
    return manifest;
}

// Empty when the manifest has no entry for this build, which decide_release turns into an error.
std::optional<Release> release_for_arch(const Manifest& manifest) {
    const auto it = manifest.releases.find(kArchitectureKey);
    if (it == manifest.releases.end()) return {};
    return it->second;
}

// There are three outcomes: an error, a success holding nothing when there is nothing to install,
// and a success holding the release.
Result<std::optional<Release>> decide_release(const Manifest& manifest, const ReleaseVersion& own_version,
                                              const std::optional<std::string>& failed_record) {
    auto release = release_for_arch(manifest);
    if (!release) return Error("Manifest has no release for this architecture");
    auto version = parse_release_version(release->version);
    if (!version) return version.error();
    if (!is_newer(*version, own_version)) return std::optional<Release>();
    // The record is read only for a newer release, so a malformed one causes no error while the
    // program is up to date.
    if (failed_record) {
        auto failure = parse_failure(*failed_record);
        if (!failure) return Error::caused_by("Invalid failed-update record", failure.error());
        // Both must match for the release to be held back. If the same version is published again
        // with another digest, it is offered again.
        if (failure->version == release->version && failure->sha256 == release->sha256) {
            return std::optional<Release>();
        }
    }
    return release;
}

}  // namespace core::self_update
