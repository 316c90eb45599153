/*
 * Streams the manifest into memory and the candidate into a file, checking limits as each chunk
 * arrives so that an oversized body ends the request early. The digest is compared after the
 * transfer, and the file is flushed only once size and digest agree.
 */
#include "updater/src/core/self_update/download.h"

#include "updater/src/core/self_update/digest.h"

namespace core::self_update {

Result<std::string> fetch_manifest(SelfUpdateHttpClient& client, const std::string& url) {
    std::string body;
    Status failed = client.get(
        url, [](const ResponseHead&) -> Status { return {}; },
        [&](std::string_view chunk) -> Status {
            if (body.size() + chunk.size() > kMaxManifestBytes) return Error("Self-update manifest is too large");
            body.append(chunk);
            return {};
        });
    // A Status that tests false holds an error, so this is the failure branch despite the
    // variable's name.
    if (!failed) return failed.error();
    return body;
}

Status download_candidate(SelfUpdateHttpClient& client, const Release& release, CandidateFile& file) {
    uint64_t total = 0;
    Sha256 hash;
    bool created = false;
    Status failed = client.get(
        release.url,
        [&](const ResponseHead& head) -> Status {
            // Without an exact length the running total below does the checking.
            if (head.content_length && *head.content_length != release.size) {
                return Error("Unexpected update Content-Length");
            }
            if (auto bad = file.create(); !bad) return bad;
            created = true;
            return {};
        },
        [&](std::string_view chunk) -> Status {
            total += chunk.size();
            // Checked before the write, so the file receives no byte beyond the signed size.
            if (total > kMaxUpdaterBytes || total > release.size) return Error("Update download exceeds signed size");
            if (auto bad = file.write(chunk); !bad) return bad;
            hash.update(chunk);
            return {};
        });
    if (!failed) return failed;
    // Covers a get that succeeds without having called the head handler.
    if (!created) {
        if (auto bad = file.create(); !bad) return bad;
    }
    if (total < release.size) return Error("Incomplete updater download");
    if (!digest_equals_ignoring_case(hash.finish_hex(), release.sha256)) {
        return Error("Downloaded updater SHA-256 does not match");
    }
    return file.flush();
}

}  // namespace core::self_update
