/*
 * Finds a subtitle in a ZIP archive held in memory. The end record is located from the back, then
 * the central directory is walked entry by entry, and a member that passes the extension, size,
 * bounds and checksum tests replaces the one taken before, so the last good one is returned. An
 * unsuitable member is skipped, while a broken directory gives an empty result even if a subtitle
 * was already taken. Offsets are kept in 64 bits so that sums of 32-bit fields cannot wrap.
 */
#include "player/subtitles/zip_subtitle_archive.h"

#include "player/subtitles/subtitle_platform.h"

#include <zlib.h>

#include <algorithm>
#include <cwctype>

namespace player::core::subtitle_services {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint64_t kEndSize = 22;
// The archive comment after the end record has a 16-bit length, so the record starts at most 22 +
// 65535 = 65557 bytes before the end.
constexpr uint64_t kEndSearchSpan = kEndSize + 65535;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;

// Assembled byte by byte, low byte first, so neither alignment nor the host's byte order matters:
// 50 4b reads as 0x4b50.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    // Widened before shifting, since a byte of 0x80 or more shifted by 24 would not fit in an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Compares exactly, so the extension must come with its dot and already in lower case.
bool IsSubtitleExtension(const std::wstring& extension) {
    return extension == L".ass" || extension == L".smi" || extension == L".srt" || extension == L".ssa" ||
           extension == L".sub" || extension == L".txt";
}

// Decodes one raw deflate stream in a single call. On failure out is empty, so partial output
// never reaches the caller.
bool InflateZipMember(const uint8_t* source, uint64_t compressed_size, uint64_t uncompressed_size,
                      std::vector<uint8_t>& out) {
    out.clear();
    // zlib counts input and output in uInt; a larger size would be cut short by the casts below.
    if (!source || compressed_size > UINT32_MAX || uncompressed_size > UINT32_MAX) return false;
    out.assign(static_cast<size_t>(uncompressed_size), 0);
    z_stream stream{};
    // Negative window bits select raw deflate, the form ZIP members use, with no zlib header or
    // trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        out.clear();
        return false;
    }
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = static_cast<uInt>(compressed_size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(uncompressed_size);
    const int result = inflate(&stream, Z_FINISH);
    const uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    // The stream must end and fill the declared size exactly. A longer one runs out of room before
    // Z_STREAM_END; a shorter one leaves produced too small.
    if (result != Z_STREAM_END || produced != uncompressed_size) {
        out.clear();
        return false;
    }
    return true;
}

namespace detail {

ZipSubtitle ExtractSubtitleFromZipCounted(std::span<const uint8_t> archive, const SubtitlePlatformServices& platform,
                                          uint64_t* output_bytes) {
    uint64_t produced = 0;
    // Its destructor stores the total on every return path, early ones included. It refers to
    // produced, so it must be declared after it.
    struct Report {
        uint64_t* out;
        const uint64_t& produced;
        ~Report() {
            if (out) *out = produced;
        }
    } report{output_bytes, produced};

    const uint8_t* const base = archive.data();
    const uint64_t n = archive.size();
    if (n < kEndSize) return {};

    // Where the record sits when the archive has no comment.
    uint64_t end = n - kEndSize;
    if (Read32(base + end) != kEndSignature) {
        const uint64_t lowest = n > kEndSearchSpan ? n - kEndSearchSpan : 0;
        bool found = false;
        // Compares before it decrements, so pos runs from end - 1 down to lowest and stops at 0
        // without wrapping. With n = 100, end is 78 and the search covers 77 to 0.
        for (uint64_t pos = end; pos-- > lowest;) {
            if (Read32(base + pos) == kEndSignature) {
                end = pos;
                found = true;
                break;
            }
        }
        if (!found) return {};
    }
    const uint16_t entries = Read16(base + end + 10);
    if (entries == 0) return {};
    uint64_t off = Read32(base + end + 16);

    ZipSubtitle taken;
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < entries; ++i) {
        if (off + kCentralSize > n || Read32(base + off) != kCentralSignature) return {};
        const uint8_t* header = base + off;
        const uint64_t name_length = Read16(header + 28);
        const uint64_t extra_length = Read16(header + 30);
        const uint64_t comment_length = Read16(header + 32);
        if (off + kCentralSize + name_length > n) return {};
        const uint64_t next = off + kCentralSize + name_length + extra_length + comment_length;
        if (next > n) return {};

        const uint8_t flags = header[8];
        const uint16_t method = Read16(header + 10);
        const uint32_t crc = Read32(header + 16);
        const uint64_t compressed = Read32(header + 20);
        const uint64_t uncompressed = Read32(header + 24);
        const uint64_t local = Read32(header + 42);
        // Advanced before the checks below, so each continue moves on to the next entry.
        off = next;

        const std::string_view name(reinterpret_cast<const char*>(header + kCentralSize),
                                    static_cast<size_t>(name_length));
        // Takes the last dot of the whole path: "a.b/readme" gives ".b/readme", which matches no
        // subtitle extension.
        const size_t dot = name.rfind('.');
        std::wstring extension =
            dot == std::string_view::npos ? std::wstring() : platform.Utf8ToWide(std::string(name.substr(dot)));
        for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));

        // Bit 0 of the flags marks an encrypted member, which is skipped.
        if (!IsSubtitleExtension(extension) || uncompressed > kZipMemberLimit || (flags & 1) != 0) continue;
        if (local + kLocalSize > n || Read32(base + local) != kLocalSignature) continue;
        // Uses the local header's own name and extra lengths, which may differ from those in the
        // central directory.
        const uint64_t data = local + kLocalSize + Read16(base + local + 26) + Read16(base + local + 28);
        // data is tested first, so n - data cannot wrap below zero.
        if (data > n || compressed > n - data) continue;
        // Entries may all name one member: stop inflating after the cap.
        if (produced >= kZipArchiveOutputLimit) continue;

        if (method == 8) {
            if (!InflateZipMember(base + data, compressed, uncompressed, bytes)) continue;
        } else if (method == 0) {
            // A stored member is copied as it is, so its two sizes must agree.
            if (compressed != uncompressed) continue;
            bytes.assign(base + data, base + data + compressed);
        } else {
            continue;
        }
        // Counted before the checksum test, so corrupt members use up the cap too. The cap is
        // checked before a member is unpacked, so the total can pass it by up to one member.
        produced += bytes.size();
        if (crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())) != crc) continue;
        taken.found = true;
        taken.extension = std::move(extension);
        taken.data = std::move(bytes);
        // Gives the moved-from vector a known empty state for the next entry.
        bytes = {};
    }
    return taken;
}

}  // namespace detail

ZipSubtitle ExtractSubtitleFromZip(std::span<const uint8_t> archive, const SubtitlePlatformServices& platform) {
    return detail::ExtractSubtitleFromZipCounted(archive, platform, nullptr);
}

}  // namespace player::core::subtitle_services
