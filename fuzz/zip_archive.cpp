// Subtitle archives over any bytes, inflated with zlib: whatever the
// directory claims, a member stays within its limit and the archive within
// its output cap.

#include "fuzz/support/memory_subtitle_platform.h"
#include "player/subtitles/zip_subtitle_archive.h"

#include <cstdlib>

using namespace player::core::subtitle_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz_support::MemorySubtitlePlatform platform;
    uint64_t produced = 0;
    const ZipSubtitle subtitle = detail::ExtractSubtitleFromZipCounted(std::span(data, size), platform, &produced);
    if (produced > kZipArchiveOutputLimit) std::abort();
    if (subtitle.found && (subtitle.data.size() > kZipMemberLimit || !IsSubtitleExtension(subtitle.extension))) {
        std::abort();
    }

    // A raw deflate stream after a two-byte size (at most 64 KiB).
    if (size >= 2) {
        const uint64_t expected = data[0] | data[1] << 8;
        std::vector<uint8_t> out;
        if (InflateZipMember(data + 2, size - 2, expected, out) ? out.size() != expected : !out.empty()) std::abort();
    }
    return 0;
}
