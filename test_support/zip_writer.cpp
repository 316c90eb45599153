/*
 * Assembles ZIP archives in a string: local headers with their data, then the central directory,
 * then the end record. The first pass notes each member's offset, sizes and CRC in Written, and
 * the second copies them into the central entries. Most breakage switches replace a value only as
 * it is written, so the rest of the archive stays consistent.
 */
#include "test_support/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace test_support {

namespace {

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// ZIP fields are little-endian, so the low half goes first: 0x04034b50 becomes the bytes 50 4B 03
// 04.
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

struct Written {
    std::string name;
    uint32_t offset = 0;
    uint32_t crc = 0;
    uint32_t compressed = 0;
    uint32_t uncompressed = 0;
    uint16_t method = 0;
};

}  // namespace

uint32_t Crc32(std::string_view data) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(std::string_view data, int level) {
    z_stream stream{};
    // Negative window bits make zlib leave out its header and trailer, as ZIP's method 8 requires.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives room for the worst case, so one Z_FINISH call can complete the stream;
    // total_out then trims the rest.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Frees zlib's state before the throw below.
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::string BuildZip(const ZipTestArchive& archive) {
    std::string out;
    // One slot per member, even for those that write nothing, so indexes match archive.members.
    std::vector<Written> written(archive.members.size());
    for (size_t i = 0; i < archive.members.size(); ++i) {
        const ZipTestMember& member = archive.members[i];
        if (member.reuse_local_of >= 0) continue;
        std::string stored = member.deflate ? RawDeflate(member.data) : member.data;
        // Cuts before the size is taken: a 100-byte stream cut by 10 is recorded as 90 bytes,
        // while CRC and uncompressed size still describe the full data. A cut beyond the length
        // leaves nothing.
        if (member.truncate_compressed > 0) stored.resize(stored.size() - std::min(stored.size(), member.truncate_compressed));
        Written& w = written[i];
        w.name = member.name;
        w.offset = static_cast<uint32_t>(out.size());
        w.crc = Crc32(member.data);
        w.compressed = static_cast<uint32_t>(stored.size());
        w.uncompressed = static_cast<uint32_t>(member.data.size());
        w.method = member.deflate ? 8 : 0;
        Put32(out, member.bad_local_signature ? 0x04034b51 : 0x04034b50);
        Put16(out, 20);                           // version needed
        // Sets only the flag; the data is not encrypted.
        Put16(out, member.encrypted ? 1 : 0);     // flags
        Put16(out, w.method);
        Put16(out, 0);                            // time
        Put16(out, 0x21);                         // date
        Put32(out, w.crc);
        Put32(out, w.compressed);
        Put32(out, w.uncompressed);
        Put16(out, static_cast<uint32_t>(w.name.size()));
        Put16(out, 0);  // extra
        out += w.name;
        out += stored;
    }

    const uint32_t central_start = static_cast<uint32_t>(out.size());
    for (size_t i = 0; i < archive.members.size(); ++i) {
        const ZipTestMember& member = archive.members[i];
        // The index must be below the member count and name a member that wrote its own local
        // header, since a reusing member's slot stays empty.
        const Written& w = member.reuse_local_of >= 0 ? written[static_cast<size_t>(member.reuse_local_of)] : written[i];
        Put32(out, member.bad_central_signature ? 0x02014b51 : 0x02014b50);
        Put16(out, 20);  // version made by
        Put16(out, 20);  // version needed
        Put16(out, member.encrypted ? 1 : 0);
        Put16(out, member.method.value_or(w.method));
        Put16(out, 0);
        Put16(out, 0x21);
        // Flips the lowest bit here only; the local header keeps the right CRC.
        Put32(out, member.wrong_crc ? w.crc ^ 1u : w.crc);
        Put32(out, member.compressed_size.value_or(w.compressed));
        Put32(out, member.uncompressed_size.value_or(w.uncompressed));
        Put16(out, static_cast<uint32_t>(w.name.size()));
        Put16(out, 0);  // extra
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, 0);  // external attributes
        Put32(out, member.local_offset.value_or(w.offset));
        out += w.name;
    }
    const uint32_t central_size = static_cast<uint32_t>(out.size()) - central_start;
    // A replacement count goes into both count fields of the end record, and the entries
    // themselves stay as written.
    const uint32_t count = archive.entry_count.value_or(static_cast<uint16_t>(archive.members.size()));

    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, central_size);
    Put32(out, archive.central_offset.value_or(central_start));
    Put16(out, static_cast<uint32_t>(archive.comment.size()));
    out += archive.comment;
    // The comment length above leaves these bytes out, so they lie beyond the archive's declared
    // end.
    out.append(archive.bytes_after_end, 'x');
    return out;
}

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& members) {
    ZipTestArchive archive;
    for (const auto& [name, data] : members) {
        ZipTestMember member;
        member.name = name;
        member.data = data;
        archive.members.push_back(std::move(member));
    }
    return BuildZip(archive);
}

}  // namespace test_support
