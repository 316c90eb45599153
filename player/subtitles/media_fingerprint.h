#pragma once

// Identity of a local media file as the subtitle and voice-over services
// expect it: size, the 64-bit movie hash over the first and last 64 KiB, the
// MD5 of the first 10 MiB, and the length of a text header in front of MPEG
// program-stream data. Results are kept in a process-wide cache of 32 files
// keyed by full path and file identity; one lock is held for a whole lookup,
// computation included, so the same file is never hashed twice at once.

#include "player/platform/files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace media_fingerprint {

// Shared and never changed once built.
struct Fingerprint {
    uint64_t size = 0;        // never 0
    std::string movie_hash;   // 16 lower-case hex digits
    std::string md5;          // 32 lower-case hex digits of the first 10 MiB; empty for files of 10 MiB or less
    uint64_t text_length = 0;  // text before MPEG program-stream data; 0 when none
};

using FileOpener = std::function<std::unique_ptr<player::platform::ReadFile>(std::wstring_view path)>;

// Lookup without a size limit.
std::shared_ptr<const Fingerprint> Get(const std::wstring& path);
// Files with one of the video extensions at any size, other files only above
// 50 MiB. Null for URLs and unreadable files.
std::shared_ptr<const Fingerprint> GetForMedia(const std::wstring& path);
// Null for an empty path, a URL ("://"), a file that cannot be opened or
// read, a directory, or (require_large) a file of at most 50 MiB.
std::shared_ptr<const Fingerprint> Lookup(const std::wstring& path, bool require_large);
// The same with another way to open the file (tests).
std::shared_ptr<const Fingerprint> Lookup(const std::wstring& path, bool require_large, const FileOpener& open);

// Hashes the open file; null on any failed read, on a zero size, or when the
// file's identity changed while it was read.
std::shared_ptr<const Fingerprint> Compute(player::platform::ReadFile& file,
                                           const player::platform::FileIdentity& identity);

// Length of the printable text at the start of the bytes when three valid
// MPEG program-stream units follow it, one of which holds a stream; else 0.
uint64_t FindTextBeforeProgramStream(const uint8_t* bytes, size_t length);

}  // namespace media_fingerprint
