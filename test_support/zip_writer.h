#pragma once

// Builds ZIP archives in memory for tests: stored and deflated members,
// and switches that break one field of a member or of the archive.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct ZipTestMember {
    std::string name;
    std::string data;
    bool deflate = true;  // false: stored
    // Central directory entry names the local header of member number
    // reuse_local_of instead (its name, sizes, CRC and method); this
    // member writes nothing of its own.
    int reuse_local_of = -1;

    // Breakage.
    bool encrypted = false;          // flag bit 0
    bool wrong_crc = false;          // CRC-32 one off
    std::optional<uint32_t> compressed_size;    // central value
    std::optional<uint32_t> uncompressed_size;  // central value
    std::optional<uint32_t> local_offset;       // central value
    size_t truncate_compressed = 0;  // bytes cut off the stored deflate stream
    bool bad_local_signature = false;
    bool bad_central_signature = false;
    std::optional<uint16_t> method;  // central value
};

struct ZipTestArchive {
    std::vector<ZipTestMember> members;
    std::string comment;
    size_t bytes_after_end = 0;  // junk after the end record
    std::optional<uint16_t> entry_count;
    std::optional<uint32_t> central_offset;
};

std::string BuildZip(const ZipTestArchive& archive);
// Convenience: deflated members of (name, data).
std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& members);

// Raw deflate (no zlib or gzip header).
std::string RawDeflate(std::string_view data, int level = 6);
uint32_t Crc32(std::string_view data);

}  // namespace test_support
