#pragma once

// The downloads of a self-update: the signed manifest and the candidate
// executable, streamed through the self-update HTTP client.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/self_update/manifest.h"

namespace core::self_update {

struct ResponseHead {
    uint32_t status = 0;
    std::optional<uint64_t> content_length;  // only when the length is exact
};

// The self-update HTTP client ("RUZUpdate/10.0.4", 120 s, at most 3
// redirects). One GET per call: a transport failure or a status from 400 to
// 599 is the client's error; otherwise `on_head` runs once and `on_chunk`
// for each body part, and an error from either ends the request and is
// returned.
class SelfUpdateHttpClient {
public:
    virtual ~SelfUpdateHttpClient() = default;
    using HeadHandler = std::function<Status(const ResponseHead&)>;
    using ChunkHandler = std::function<Status(std::string_view)>;
    virtual Status get(const std::string& url, const HeadHandler& on_head, const ChunkHandler& on_chunk) = 0;
};

// The file a candidate is written to. Each call fails on any short write.
class CandidateFile {
public:
    virtual ~CandidateFile() = default;
    virtual Status create() = 0;  // create, truncating an existing file
    virtual Status write(std::string_view bytes) = 0;
    virtual Status flush() = 0;  // to disk
};

Result<std::string> fetch_manifest(SelfUpdateHttpClient& client, const std::string& url);
Status download_candidate(SelfUpdateHttpClient& client, const Release& release, CandidateFile& file);

}  // namespace core::self_update
