#pragma once

// Takes the subtitle file out of a ZIP archive held in memory: the central
// directory is walked, members with a subtitle extension are inflated or
// copied and checked against their CRC-32, and the last one taken wins.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace player::core::subtitle_services {

class SubtitlePlatformServices;

struct ZipSubtitle {
    bool found = false;
    std::wstring extension;     // lower case with its dot, e.g. ".srt"
    std::vector<uint8_t> data;  // the member's bytes before compression
};

// Largest member taken, and the most an archive may inflate or copy in
// all; members after that are skipped.
inline constexpr uint64_t kZipMemberLimit = 16 * 1024 * 1024;
inline constexpr uint64_t kZipArchiveOutputLimit = 64 * 1024 * 1024;

// platform converts member names (UTF-8) to wide text. Any structural
// damage gives not found; nothing throws.
ZipSubtitle ExtractSubtitleFromZip(std::span<const uint8_t> archive, const SubtitlePlatformServices& platform);

// Raw deflate into exactly uncompressed_size bytes; out is emptied on
// failure.
bool InflateZipMember(const uint8_t* source, uint64_t compressed_size, uint64_t uncompressed_size,
                      std::vector<uint8_t>& out);

// ".ass", ".smi", ".srt", ".ssa", ".sub" or ".txt", given in lower case.
bool IsSubtitleExtension(const std::wstring& extension);

namespace detail {
// As ExtractSubtitleFromZip; *output_bytes gets what was inflated or copied.
ZipSubtitle ExtractSubtitleFromZipCounted(std::span<const uint8_t> archive, const SubtitlePlatformServices& platform,
                                          uint64_t* output_bytes);
}  // namespace detail

}  // namespace player::core::subtitle_services
