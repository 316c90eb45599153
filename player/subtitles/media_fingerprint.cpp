/*
 * Computes the fingerprint of a media file and remembers recent results. A lookup turns the path
 * into a full path, opens the file, reads its identity from the open handle and, under the cache
 * lock, either returns the stored result or hashes the file. Hashing reads the head, then for
 * larger files the rest of the first 10 MiB, then the tail, and finally reads the identity again
 * to detect a change. Only successful results enter the cache, so a failure is tried again at the
 * next lookup.
 */
#include "player/subtitles/media_fingerprint.h"

#include "player/platform/md5.h"
#include "player/platform/text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <vector>

namespace media_fingerprint {

namespace {

using player::platform::FileIdentity;
using player::platform::ReadFile;

// Must not exceed kReadBlock, since the head and tail share the block buffer in large files.
constexpr uint64_t kHashChunk = 65536;
// Equals ten blocks of kReadBlock, which the block loop in Compute relies on.
constexpr uint64_t kMd5Size = 10 * 1048576ull;
constexpr size_t kReadBlock = 1048576;
constexpr uint64_t kLargeFile = 52428800;  // above this, any file is fingerprinted
constexpr size_t kCacheSize = 32;

// Entries must be lower-case to match LowerAsciiExtension. The count must be exact too: a spare
// element would be an empty view and match a path without an extension.
constexpr std::array<std::wstring_view, 30> kVideoExtensions = {
    L".avi", L".mpg", L".mpa",  L".mp4",  L".mpeg", L".mpe", L".mov", L".m2p", L".m2v", L".wmv",
    L".mkv", L".divx", L".ogm", L".vob",  L".qt",   L".flv", L".m2ts", L".3gp", L".tp",  L".ts",
    L".k3g", L".amv",  L".3g2", L".mts",  L".m4v",  L".webm", L".rmvb", L".264", L".rm",  L".asf",
};

// The shared pointer lets a caller keep its fingerprint after the entry has been evicted.
struct CacheEntry {
    std::wstring path;
    FileIdentity identity;
    std::shared_ptr<const Fingerprint> fingerprint;
};

// Least recently used first.
struct Cache {
    std::mutex mutex;
    std::vector<CacheEntry> entries;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    // A file replaced or rewritten under the same path is recognised when any of these differs.
    return a.volume_serial == b.volume_serial && a.file_index == b.file_index && a.size == b.size &&
           a.last_write_time == b.last_write_time && a.creation_time == b.creation_time;
}

// Wrapping sum of little-endian 64-bit words; a partial last word is padded
// with zero bytes.
uint64_t WordSum(const uint8_t* bytes, size_t length) {
    uint64_t sum = 0;
    for (size_t offset = 0; offset < length; offset += 8) {
        uint64_t word = 0;
        const size_t count = std::min<size_t>(8, length - offset);
        // The cast comes before the shift because shifts reach 56 bits. Bytes 01 02 give the word
        // 0x0201.
        for (size_t i = 0; i < count; ++i) word |= static_cast<uint64_t>(bytes[offset + i]) << (8 * i);
        sum += word;
    }
    return sum;
}


bool IsTextByte(uint8_t b) {
    return b == '\t' || b == '\n' || b == '\r' || (b >= 32 && b <= 126);
}

// One program-stream unit at `offset` (the caller has checked 6 bytes, the
// start code and the code byte); its length, or 0 when it is not valid.
size_t PackHeaderLength(const uint8_t* p, size_t left) {
    if ((p[4] & 0xF1) == 0x21) {  // MPEG-1
        // The length is checked before the marker bits, so no byte past the window is read.
        if (left < 12) return 0;
        if (!(p[6] & 0x01) || !(p[8] & 0x01) || !(p[9] & 0x80) || !(p[11] & 0x01)) return 0;
        return 12;
    }
    if (left < 14) return 0;  // MPEG-2
    if ((p[4] & 0xC4) != 0x44 || !(p[6] & 0x04) || !(p[8] & 0x04) || !(p[9] & 0x01)) return 0;
    if ((p[12] & 0x03) != 0x03 || (p[13] & 0xF8) != 0xF8) return 0;
    // The low three bits hold the number of stuffing bytes, 0 to 7: 0xFA means 2, for a total
    // length of 16.
    const size_t stuffing = p[13] & 0x07;
    if (left < 14 + stuffing) return 0;
    for (size_t i = 0; i < stuffing; ++i) {
        if (p[14 + i] != 0xFF) return 0;
    }
    return 14 + stuffing;
}

std::wstring LowerAsciiExtension(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos) return {};
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return extension;
}

}  // namespace

uint64_t FindTextBeforeProgramStream(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0) return 0;
    // The whole search stays in the first 64 KiB, so a unit that crosses that limit is rejected.
    const size_t n = std::min<size_t>(length, kHashChunk);
    size_t t = 0;
    while (t < n && IsTextByte(bytes[t])) ++t;
    // Either no text comes first, or the window holds nothing else.
    if (t == 0 || t == n) return 0;

    size_t offset = t;
    bool holds_stream = false;
    for (int unit = 0; unit < 3; ++unit) {
        const size_t left = n - offset;
        const uint8_t* p = bytes + offset;
        // Six bytes cover the start code, the code byte and the two length bytes read below.
        if (left < 6 || p[0] != 0x00 || p[1] != 0x00 || p[2] != 0x01) return 0;
        const uint8_t code = p[3];
        if (unit == 0 && code != 0xBA) return 0;
        size_t unit_length = 0;
        if (code == 0xBA) {
            unit_length = PackHeaderLength(p, left);
        } else {
            if (code < 0xBB || code > 0xEF) return 0;
            // The big-endian length excludes the six bytes before it: 00 04 describes a unit of 10
            // bytes.
            const size_t declared = (static_cast<size_t>(p[4]) << 8) | p[5];
            if (declared == 0 || (code == 0xBB && declared < 6)) return 0;
            // Keeps `offset` at or below `n`, so `left` cannot wrap on the next round.
            if (declared + 6 > left) return 0;
            unit_length = declared + 6;
            // Codes 0xBB, 0xBC, 0xBE and 0xBF are accepted as units but do not count as a stream.
            if (code == 0xBD || code >= 0xC0) holds_stream = true;
        }
        if (unit_length == 0) return 0;
        offset += unit_length;
    }
    return holds_stream ? t : 0;
}

// The file must be positioned at its start, because the first read happens without a seek.
std::shared_ptr<const Fingerprint> Compute(ReadFile& file, const FileIdentity& identity) {
    const uint64_t size = identity.size;
    if (size == 0) return nullptr;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kHashChunk));

    auto fingerprint = std::make_shared<Fingerprint>();
    fingerprint->size = size;
    // A file of up to 10 MiB reads only its head and tail chunks.
    std::vector<uint8_t> buffer(size <= kMd5Size ? n : kReadBlock);
    // The hash is the size plus both chunk sums. At 64 KiB or less the chunks are the same bytes
    // and count twice: a single byte 05 gives 1 + 5 + 5 = 11, written as 000000000000000b.
    uint64_t sum = size;

    if (size <= kMd5Size) {
        if (!file.ReadExact(buffer.data(), n)) return nullptr;
        fingerprint->text_length = FindTextBeforeProgramStream(buffer.data(), n);
        sum += WordSum(buffer.data(), n);
    } else {
        std::unique_ptr<player::platform::Md5> md5 = player::platform::CreateMd5();
        if (!md5) return nullptr;
        for (int block = 0; block < 10; ++block) {
            if (!file.ReadExact(buffer.data(), kReadBlock)) return nullptr;
            if (!md5->Update(buffer.data(), kReadBlock)) return nullptr;
            if (block == 0) {
                // Only the first `n` bytes of the block belong to the head chunk.
                fingerprint->text_length = FindTextBeforeProgramStream(buffer.data(), n);
                sum += WordSum(buffer.data(), n);
            }
        }
        uint8_t digest[16];
        if (!md5->Finish(digest)) return nullptr;
        fingerprint->md5 = player::platform::LowerHex(digest, sizeof digest);
    }

    // `n` never exceeds `size`, so the subtraction cannot wrap; for a short file it seeks back to
    // 0.
    if (!file.Seek(size - n) || !file.ReadExact(buffer.data(), n)) return nullptr;
    sum += WordSum(buffer.data(), n);

    FileIdentity after;
    // Checked after the last read, so a change seen at any point of the hashing discards the
    // result.
    if (!file.GetInfo(after) || !SameIdentity(after, identity)) return nullptr;

    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(sum));
    fingerprint->movie_hash = hash;
    return fingerprint;
}

std::shared_ptr<const Fingerprint> Lookup(const std::wstring& path, bool require_large, const FileOpener& open) {
    if (path.empty() || path.find(L"://") != std::wstring::npos) return nullptr;
    // Relative and absolute spellings of a path thus share one cache entry.
    const std::wstring full_path = player::platform::GetFullPath(path);
    if (full_path.empty()) return nullptr;
    std::unique_ptr<ReadFile> file = open(full_path);
    if (!file) return nullptr;

    Cache& cache = TheCache();
    // Taken after opening, so a slow open does not block other lookups, but held through Compute.
    std::lock_guard lock(cache.mutex);
    FileIdentity identity;
    if (!file->GetInfo(identity) || identity.is_directory) return nullptr;
    // A file of exactly kLargeFile bytes is still refused.
    if (require_large && identity.size <= kLargeFile) return nullptr;

    const auto cached = std::find_if(cache.entries.begin(), cache.entries.end(), [&](const CacheEntry& entry) {
        return player::platform::PathEqualsIgnoreCase(entry.path, full_path);
    });
    if (cached != cache.entries.end()) {
        if (SameIdentity(cached->identity, identity)) {
            // Moves the hit to the back, the most recently used place, and keeps the order of the
            // others.
            std::rotate(cached, cached + 1, cache.entries.end());
            return cache.entries.back().fingerprint;
        }
        // The stale entry goes before hashing, so a failed computation leaves nothing for this
        // path.
        cache.entries.erase(cached);
    }

    std::shared_ptr<const Fingerprint> fingerprint = Compute(*file, identity);
    if (!fingerprint) return nullptr;
    // Eviction waits until the new fingerprint exists; a failure therefore costs no other file its
    // entry.
    if (cache.entries.size() >= kCacheSize) cache.entries.erase(cache.entries.begin());
    cache.entries.push_back({full_path, identity, fingerprint});
    return fingerprint;
}

std::shared_ptr<const Fingerprint> Lookup(const std::wstring& path, bool require_large) {
    return Lookup(path, require_large, [](std::wstring_view p) { return player::platform::OpenReadFile(p); });
}

std::shared_ptr<const Fingerprint> Get(const std::wstring& path) {
    return Lookup(path, false);
}

std::shared_ptr<const Fingerprint> GetForMedia(const std::wstring& path) {
    const std::wstring extension = LowerAsciiExtension(path);
    const bool video = std::find(kVideoExtensions.begin(), kVideoExtensions.end(), extension) != kVideoExtensions.end();
    // A known video extension lifts the size limit; any other file must exceed it.
    return Lookup(path, !video);
}

}  // namespace media_fingerprint
