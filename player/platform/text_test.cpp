/*
 * Checks the text helpers against exact expected output, mostly at the edges: lone surrogates,
 * embedded NULs, bytes above 0x7F and empty input.
 */
#include "player/platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace player::platform;

TEST(WideToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
    // A lone high surrogate costs only itself, so the "b" after it survives, and a reversed pair
    // gives two replacements. The NUL case passes its length, since the literal alone would end at
    // the NUL.
    const struct {
        std::wstring input;
        std::string expected;
    } cases[] = {
        {L"", ""},
        {L"abc", "abc"},
        {L"\u0142\u00F3", "\xC5\x82\xC3\xB3"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
        {std::wstring{L'a', wchar_t(0xD83D), L'b'}, "a\xEF\xBF\xBD" "b"},
        {std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToUtf8(c.input), c.expected) << c.expected;
    }
}

TEST(AssignBytesAsUnits, EachByteIsItsOwnUnitWhateverWasThere) {
    // Starts longer than the result, so leftover units would show.
    std::wstring out = L"a longer text that was there before";
    const char bytes[] = "x\xE9\xFF";
    // The count of 3 leaves out the array's terminating NUL.
    AssignBytesAsUnits(out, bytes, 3);
    EXPECT_EQ(out, (std::wstring{L'x', wchar_t(0xE9), wchar_t(0xFF)}));
    AssignBytesAsUnits(out, bytes, 0);
    EXPECT_TRUE(out.empty());
}

TEST(TextComparison, IgnoresCaseOnlyWhereAsked) {
    EXPECT_TRUE(EqualsIgnoreCase(L"Movie.MKV", L"movie.mkv"));
    EXPECT_FALSE(EqualsIgnoreCase(L"movie", L"movies"));
    EXPECT_FALSE(EqualsIgnoreCase(L"a", L"b"));
    EXPECT_TRUE(EqualsIgnoreAsciiCase("Content-Length", "content-LENGTH"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("close", "closed"));
    EXPECT_FALSE(EqualsIgnoreAsciiCase("[", "{"));  // 0x5B and 0x7B differ by the case bit
}

TEST(LowerHex, TwoDigitsPerByteHighNibbleFirst) {
    const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(LowerHex(bytes, sizeof bytes), "000fa5ff");
    EXPECT_EQ(LowerHex(bytes, 0), "");
}

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByteInUpperCase) {
    // C5 82 is one letter in UTF-8; it is escaped byte by byte, not as a code point.
    const struct {
        std::string in, out;
    } cases[] = {
        {"a-b._~Z9", "a-b._~Z9"}, {" ", "%20"}, {"/", "%2F"}, {"\xC5\x82", "%C5%82"}, {"\xFF", "%FF"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.in), c.out) << c.in;
}

}  // namespace
