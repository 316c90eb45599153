/*
 * Checks ZIP subtitle extraction, raw inflation and extension matching without touching the disk.
 * Archives are described member by member and built by BuildZip, or given as raw strings, then
 * read through Extract. Members are damaged on purpose, one fault at a time, to show which faults
 * lose a single member and which lose the whole archive. The size tests place their input exactly
 * on a limit and then one step past it.
 */
#include "player/subtitles/zip_subtitle_archive.h"

#include "player/subtitles/subtitle_platform.h"
#include "test_support/zip_writer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace {

using namespace player::core::subtitle_services;
using test_support::BuildZip;
using test_support::ZipTestArchive;
using test_support::ZipTestMember;

// Fields not set here keep their defaults, so each case has to name the fault it adds. Passing
// false for deflate stores the data uncompressed.
ZipTestMember Member(std::string name, std::string data, bool deflate = true) {
    ZipTestMember member;
    member.name = std::move(name);
    member.data = std::move(data);
    member.deflate = deflate;
    return member;
}

// The span only borrows the bytes of zip while the result owns its data, so a temporary from
// BuildZip may be passed: it lives until the full expression ends.
ZipSubtitle Extract(const std::string& zip, uint64_t* produced = nullptr) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
    return detail::ExtractSubtitleFromZipCounted(bytes, *GetSubtitlePlatform(), produced);
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Varied but compressible text of the given size.
std::string SubtitleText(size_t size, char seed = 'a') {
    std::string text(size, '\0');
    // The letters advance by 4 or 5 places, so 'a' gives a, e, i, n, and the pattern repeats after
    // 182 characters. Deflate can shrink that repetition although neighbouring letters always
    // differ.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i * 31 / 7) % 26);
    return text;
}

TEST(ExtractSubtitleFromZip, PicksTheLastGoodSubtitleMember) {
    struct Case {
        const char* what;
        ZipTestArchive archive;
        bool found;
        const wchar_t* extension;
        std::string data;
    };
    auto with = [](std::vector<ZipTestMember> members) {
        ZipTestArchive archive;
        archive.members = std::move(members);
        return archive;
    };
    // Takes the member by value, so a case can spoil one field inline without a named variable.
    auto broken = [](ZipTestMember member, auto change) {
        change(member);
        return member;
    };
    // Where a good member stands before a damaged one, the result must still be the good one,
    // which proves that the damaged member was skipped rather than taken as the last. The size
    // faults are off by one: three stored bytes declared as 4, and 5000 deflated bytes declared as
    // 4999. The last row differs in kind: a bad central header breaks the walk itself, so even the
    // good member already taken is given up.
    const Case cases[] = {
        {"readme then movie", with({Member("readme.txt", "read me"), Member("movie.srt", "1\r\n")}), true, L".srt",
         "1\r\n"},
        {"movie then readme", with({Member("movie.srt", "1\r\n"), Member("readme.txt", "read me")}), true, L".txt",
         "read me"},
        {"upper-case name", with({Member("DIR/MOVIE.SRT", "sub")}), true, L".srt", "sub"},
        {"stored and deflated", with({Member("a.ass", "stored", false), Member("b.sub", "deflated")}), true,
         L".sub", "deflated"},
        {"other extensions only", with({Member("movie.nfo", "x"), Member("srt", "y"), Member("a.srtx", "z")}),
         false, L"", ""},
        {"encrypted skipped",
         with({Member("a.srt", "good"), broken(Member("b.srt", "secret"), [](auto& m) { m.encrypted = true; })}),
         true, L".srt", "good"},
        {"stored size mismatch skipped",
         with({Member("a.srt", "good"),
               broken(Member("b.srt", "bad", false), [](auto& m) { m.uncompressed_size = 4; })}),
         true, L".srt", "good"},
        {"bad CRC, the next candidate wins",
         with({broken(Member("a.srt", "bad"), [](auto& m) { m.wrong_crc = true; }), Member("b.txt", "next")}),
         true, L".txt", "next"},
        {"short deflate stream skipped",
         with({Member("a.srt", "good"),
               broken(Member("b.srt", SubtitleText(5000)), [](auto& m) { m.truncate_compressed = 10; })}),
         true, L".srt", "good"},
        {"overlong deflate stream skipped",
         with({Member("a.srt", "good"),
               broken(Member("b.srt", SubtitleText(5000)), [](auto& m) { m.uncompressed_size = 4999; })}),
         true, L".srt", "good"},
        {"unknown method skipped",
         with({Member("a.srt", "good"), broken(Member("b.srt", "x", false), [](auto& m) { m.method = 12; })}),
         true, L".srt", "good"},
        {"local header past the end skipped",
         with({Member("a.srt", "good"), broken(Member("b.srt", "x"), [](auto& m) { m.local_offset = 1u << 30; })}),
         true, L".srt", "good"},
        {"bad local signature skipped",
         with({Member("a.srt", "good"), broken(Member("b.srt", "x"), [](auto& m) { m.bad_local_signature = true; })}),
         true, L".srt", "good"},
        {"bad central header after a good member",
         with({Member("a.srt", "good"),
               broken(Member("b.txt", "x"), [](auto& m) { m.bad_central_signature = true; })}),
         false, L"", ""},
    };
    for (const Case& c : cases) {
        const ZipSubtitle result = Extract(BuildZip(c.archive));
        // The rows that find nothing also expect an empty extension and no data, so a partial
        // result would fail here.
        EXPECT_EQ(result.found, c.found) << c.what;
        EXPECT_EQ(result.extension, c.extension) << c.what;
        EXPECT_EQ(Text(result.data), c.data) << c.what;
    }
}

TEST(ExtractSubtitleFromZip, FindsTheEndRecordOnlyWithinItsReach) {
    ZipTestArchive archive;
    archive.members.push_back(Member("a.srt", "sub"));
    // The end record now lies 1000 bytes before the end, so the search has to step back over the
    // comment.
    archive.comment = std::string(1000, 'c');
    EXPECT_TRUE(Extract(BuildZip(archive)).found);

    archive.comment.clear();
    // The record itself takes 22 bytes, and 65,535 + 22 = 65,557. That is the farthest a ZIP
    // comment, whose length has 16 bits, can push it; one more byte puts it out of reach.
    archive.bytes_after_end = 65535;  // the record at n - 65,557
    EXPECT_TRUE(Extract(BuildZip(archive)).found);
    archive.bytes_after_end = 65536;
    EXPECT_FALSE(Extract(BuildZip(archive)).found);

    archive.bytes_after_end = 0;
    archive.entry_count = 0;
    EXPECT_FALSE(Extract(BuildZip(archive)).found);
    // Dropping the count override first leaves the wrong directory offset as the fault under test.
    archive.entry_count.reset();
    archive.central_offset = 3;
    EXPECT_FALSE(Extract(BuildZip(archive)).found);

    // Three inputs without an end record: nothing at all, 22 zero bytes, which is exactly the size
    // of a record but has no signature, and a long run of the signature's first letter, where
    // every position starts a match that fails on the next byte.
    EXPECT_FALSE(Extract("").found);
    EXPECT_FALSE(Extract(std::string(22, '\0')).found);
    EXPECT_FALSE(Extract(std::string(100000, 'P')).found);
}

TEST(ExtractSubtitleFromZip, TakesSixteenMebibytesButNoMore) {
    const std::string largest = SubtitleText(kZipMemberLimit);
    const ZipSubtitle taken = Extract(BuildZip({{"big.srt", largest}}));
    ASSERT_TRUE(taken.found);
    EXPECT_EQ(taken.data.size(), largest.size());

    ZipTestArchive archive;
    archive.members.push_back(Member("a.srt", "small"));
    // One byte over the limit. The earlier small member has to survive, so the oversized one is
    // passed over without spoiling the result.
    archive.members.push_back(Member("big.srt", largest + "x"));
    const ZipSubtitle skipped = Extract(BuildZip(archive));
    EXPECT_EQ(Text(skipped.data), "small");
}

TEST(ExtractSubtitleFromZip, StopsInflatingEntriesThatShareOneMemberAtTheCap) {
    ZipTestArchive archive;
    archive.members.push_back(Member("big.txt", SubtitleText(kZipMemberLimit, 'b')));
    for (int i = 0; i < 2000; ++i) {
        ZipTestMember again;
        // Each of these entries points at the data of member 0, so a small archive asks for 2001
        // inflations of 16 MiB each.
        again.reuse_local_of = 0;
        archive.members.push_back(again);
    }
    archive.members.push_back(Member("late.srt", "late"));
    uint64_t produced = 0;
    const ZipSubtitle result = Extract(BuildZip(archive), &produced);
    // Four members of 16 MiB fill the 64 MiB allowance exactly. Everything after them is skipped,
    // late.srt too, which is why the extension stays .txt.
    EXPECT_EQ(produced, kZipArchiveOutputLimit);
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.extension, L".txt");
    EXPECT_EQ(result.data.size(), kZipMemberLimit);
}

TEST(InflateZipMember, RefusesNullAndWrongSizes) {
    // Starts with old content, so that the emptying on failure can be seen.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(InflateZipMember(nullptr, 1, 1, out));
    EXPECT_TRUE(out.empty());
    const std::string stream = test_support::RawDeflate("hello");
    const auto* source = reinterpret_cast<const uint8_t*>(stream.data());
    EXPECT_TRUE(InflateZipMember(source, stream.size(), 5, out));
    EXPECT_EQ(Text(out), "hello");
    // The stream yields five bytes. A declared size of 6 ends too early and 4 leaves output over;
    // both are refused, and the "hello" of the successful call must be gone.
    EXPECT_FALSE(InflateZipMember(source, stream.size(), 6, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(InflateZipMember(source, stream.size(), 4, out));
}

TEST(IsSubtitleExtension, AcceptsTheSixExtensions) {
    for (const wchar_t* yes : {L".ass", L".smi", L".srt", L".ssa", L".sub", L".txt"}) EXPECT_TRUE(IsSubtitleExtension(yes));
    // The match is exact: upper case, a missing dot and a trailing space are all refused, so the
    // caller has to lower the case first.
    for (const wchar_t* no : {L"", L".SRT", L"srt", L".idx", L".srt "}) EXPECT_FALSE(IsSubtitleExtension(no));
}

}  // namespace
