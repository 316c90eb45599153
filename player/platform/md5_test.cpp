/*
 * Checks the stream from CreateMd5 against known digests, and checks that cutting the input into
 * updates does not change the result. Md5Of runs a whole string through a fresh stream and returns
 * hex text or an error word. The later tests drive a stream by hand to reach the cases of no
 * update, many updates and a refused update.
 */
#include "player/platform/md5.h"
#include "player/platform/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using player::platform::CreateMd5;

std::string Hex(const uint8_t (&digest)[16]) { return player::platform::LowerHex(digest, sizeof digest); }

std::string Md5Of(const std::string& data) {
    auto md5 = CreateMd5();
    // Neither error word can equal a 32-digit digest, so a failure shows up as a readable mismatch
    // in the comparison.
    if (!md5) return "no md5";
    uint8_t digest[16] = {};
    if (!md5->Update(data.data(), data.size()) || !md5->Finish(digest)) return "failed";
    return Hex(digest);
}

TEST(Md5, MatchesTheReferenceVectors) {
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5Of(c.input), c.digest) << '"' << c.input << '"';
}

TEST(Md5, FinishWithoutUpdateIsTheEmptyDigest) {
    auto md5 = CreateMd5();
    ASSERT_TRUE(md5);
    uint8_t digest[16] = {};
    ASSERT_TRUE(md5->Finish(digest));
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, PiecesAcrossBlockBoundariesEqualOneUpdate) {
    std::string data(1 << 20, '\0');
    // The fixed seed gives the same bytes on each run; the top byte is used because the low bits
    // of such a generator repeat after short periods.
    uint32_t seed = 12345;
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    const std::string whole = Md5Of(data);

    // Piece sizes that straddle the 64-byte block in every way, plus empty ones.
    const size_t pieces[] = {0, 1, 63, 64, 65, 127, 0, 4096, 100003};
    auto md5 = CreateMd5();
    ASSERT_TRUE(md5);
    size_t offset = 0;
    // i advances on empty pieces too, so the loop ends. One pass over the table covers 104419
    // bytes, 35 past a block boundary, so the next pass meets the blocks at another alignment.
    // After ten passes 4386 bytes remain, and the 4096 piece is cut to the last 4066.
    for (size_t i = 0; offset < data.size(); ++i) {
        const size_t n = std::min(pieces[i % std::size(pieces)], data.size() - offset);
        ASSERT_TRUE(md5->Update(data.data() + offset, n));
        offset += n;
    }
    uint8_t digest[16] = {};
    ASSERT_TRUE(md5->Finish(digest));
    EXPECT_EQ(Hex(digest), whole);
}

TEST(Md5, RefusesCountsOf4GiBOrMore) {
    auto md5 = CreateMd5();
    ASSERT_TRUE(md5);
    const char byte = 0;
    // One byte is enough behind the pointer, because the count is refused before the data is read.
    EXPECT_FALSE(md5->Update(&byte, size_t{1} << 32));
    // Nothing was hashed by the refused call.
    uint8_t digest[16] = {};
    ASSERT_TRUE(md5->Finish(digest));
    EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
