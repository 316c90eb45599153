/*
 * Checks the in-memory INI document and its text helpers, largely through tables of inputs and
 * expected results. The accessor tests store raw text with SetString and read it back through the
 * typed getters, so lookup and conversion are exercised together. Each test builds its own data
 * and touches no file, so the order in which they run does not matter.
 */
#include "player/platform/ini_document.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

using namespace player::settings;

TEST(IniDocument, GetStringFallsBackOnlyForMissingKeys) {
    IniDocument document;
    document.SetString("General", "Empty", L"");
    // Stored under a null section name and read back below as "", which shows that both lead to
    // the same section.
    document.SetString(nullptr, "Top", L"unnamed");

    EXPECT_EQ(document.GetString("General", "Empty", L"default"), L"") << "an empty value is a value";
    EXPECT_EQ(document.GetString("General", "Missing", L"default"), L"default");
    EXPECT_EQ(document.GetString("Other", "Empty", L"default"), L"default");
    // A null default has to come back as an empty string, since a std::wstring cannot be built
    // from a null pointer.
    EXPECT_EQ(document.GetString("General", "Missing", nullptr), L"");
    EXPECT_EQ(document.GetString("", "Top", nullptr), L"unnamed") << "a null section is the unnamed one";
    EXPECT_EQ(document.GetString("general", "Empty", L"x"), L"x") << "section names are case-sensitive";
    // The unnamed section exists here only because "Top" was stored in it; a lookup does not
    // create one.
    ASSERT_NE(document.FindSection(nullptr), nullptr);
    EXPECT_EQ(document.FindSection("Missing"), nullptr);
}

// Each text is read with both defaults. A known word gives the same answer twice, while L"maybe"
// gives 0 and then 1, so the default shows through.
TEST(IniDocument, GetBoolKnowsTheEightWordsInAnyCase) {
    const struct {
        const wchar_t* value;
        int if_default_false;  // result with default false, then with default true
        int if_default_true;
    } cases[] = {
        {L"TRUE", 1, 1}, {L"On", 1, 1},  {L"yes", 1, 1},   {L"1", 1, 1},     {L"0", 0, 0},
        {L"Off", 0, 0},  {L"NO", 0, 0},  {L"fAlSe", 0, 0}, {L"", 0, 1},      {L"maybe", 0, 1},
        {L"2", 0, 1},    {L" true", 0, 1}, {L"y", 0, 1},
    };
    for (const auto& c : cases) {
        IniDocument document;
        document.SetString("S", "k", c.value);
        EXPECT_EQ(document.GetBool("S", "k", false), c.if_default_false != 0) << '"' << c.value << '"';
        EXPECT_EQ(document.GetBool("S", "k", true), c.if_default_true != 0) << '"' << c.value << '"';
    }
    // Here the section is missing as well as the key, so the null result of FindSection has to
    // pass through FindKey.
    IniDocument empty;
    EXPECT_TRUE(empty.GetBool("S", "missing", true));
    EXPECT_FALSE(empty.GetBool("S", "missing", false));
}

// Each text is read at both widths, so L"2147483648" must stop at INT32_MAX in one and stay exact
// in the other. L"0x10" gives 0 because base 10 parsing stops at the x, and L" " gives 0 because
// it is not empty.
TEST(IniDocument, GetIntFollowsTheCLibraryAndSaturates) {
    const struct {
        const wchar_t* value;
        int32_t as_int;
        int64_t as_int64;
    } cases[] = {
        {L"12abc", 12, 12},
        {L"abc", 0, 0},
        {L"  -7", -7, -7},
        {L"+15", 15, 15},
        {L"007", 7, 7},
        {L"2147483647", INT32_MAX, 2147483647LL},
        {L"2147483648", INT32_MAX, 2147483648LL},
        {L"99999999999", INT32_MAX, 99999999999LL},
        {L"-99999999999", INT32_MIN, -99999999999LL},
        {L"99999999999999999999", INT32_MAX, INT64_MAX},
        {L"-99999999999999999999", INT32_MIN, INT64_MIN},
        {L"0x10", 0, 0},
        {L" ", 0, 0},
    };
    for (const auto& c : cases) {
        IniDocument document;
        document.SetString("S", "k", c.value);
        // No row expects 42, so a getter that wrongly fell back to the default would fail.
        EXPECT_EQ(document.GetInt("S", "k", 42), c.as_int) << '"' << c.value << '"';
        EXPECT_EQ(document.GetInt64("S", "k", 42), c.as_int64) << '"' << c.value << '"';
    }
    IniDocument document;
    document.SetString("S", "empty", L"");
    EXPECT_EQ(document.GetInt("S", "empty", 42), 42);
    EXPECT_EQ(document.GetInt64("S", "missing", -5), -5);
}

TEST(IniDocument, SettersStorePlainText) {
    IniDocument document;
    document.SetBool("S", "b", true);
    document.SetInt("S", "i", -120);
    document.SetInt64("S", "l", INT64_MIN);
    document.SetInt("S", "z", 0);
    // Replaces the "true" stored under the same key, which is why five calls leave four entries.
    document.SetString("S", "b", L"replaced");
    const IniSection expected = {
        {"b", L"replaced"}, {"i", L"-120"}, {"l", L"-9223372036854775808"}, {"z", L"0"}};
    // Comparing the whole map also shows that no extra key was created.
    EXPECT_EQ(*document.FindSection("S"), expected);
    // A null key is stored under "", in a section that this call creates.
    document.SetBool("T", nullptr, false);
    EXPECT_EQ(document.GetString("T", "", nullptr), L"false");
}

TEST(IniDocument, OrdersNamesByteByByte) {
    IniDocument document;
    // The literal is split after \xBB because a hex escape takes in every hex digit that follows,
    // and the "a" of "ar" is one.
    for (const char* name : {"alpha", "Zeta", "", "Alpha", "\xC5\xBB" "ar", "Al"}) document.SetString(name, "k", L"v");
    std::vector<std::string> order;
    for (const auto& entry : document.sections) order.push_back(entry.first);
    // Upper case sorts before lower case, as 'Z' is 0x5A and 'a' is 0x61, and "Al" comes before
    // "Alpha" as its prefix.
    EXPECT_EQ(order, (std::vector<std::string>{"", "Al", "Alpha", "Zeta", "alpha", "\xC5\xBB" "ar"}))
        << "bytes of 0x80 and above sort after ASCII";
}

TEST(TrimAscii, RemovesOnlyAsciiWhiteSpace) {
    EXPECT_EQ(TrimAscii(" \t\r\n\v\fkey = v \r\n"), "key = v");
    EXPECT_EQ(TrimAscii("   "), "");
    // 0xA0 is a no-break space in Latin-1, but in UTF-8 it can be the tail of a longer character,
    // so it has to stay.
    EXPECT_EQ(TrimAscii("\xA0x\xA0"), "\xA0x\xA0") << "high bytes are never white space";
    EXPECT_EQ(TrimAsciiView("  a b  "), "a b");
}

TEST(TrimWide, RemovesWideWhiteSpace) {
    // U+3000 is the ideographic space, which the ASCII trimming does not remove.
    EXPECT_EQ(TrimWide(L" \t\x3000value\r\n "), L"value");
    EXPECT_EQ(TrimWide(L"a b"), L"a b");
    EXPECT_EQ(TrimWide(L"\t"), L"");
}

// Takes ints so that letters and byte values can be mixed in one list.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
    return bytes;
}

// The bytes 3D D8 00 DE form the units D83D DE00, which join to U+1F600, or F0 9F 98 80. A lone
// half becomes EF BF BD, and a letter after it must survive.
TEST(Utf16BytesToUtf8, ConvertsPairsAndReplacesLoneSurrogates) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t start;
        bool big_endian;
        std::string utf8;
    } cases[] = {
        {"ascii le", Bytes({'a', 0, 'b', 0}), 0, false, "ab"},
        {"ascii be", Bytes({0, 'a', 0, 'b'}), 0, true, "ab"},
        {"start offset", Bytes({0xFF, 0xFE, 'a', 0}), 2, false, "a"},
        {"odd last byte", Bytes({'a', 0, 'b'}), 0, false, "a"},
        {"zero unit dropped", Bytes({'a', 0, 0, 0, 'b', 0}), 0, false, "ab"},
        {"two bytes", Bytes({0x7B, 0x01}), 0, false, "\xC5\xBB"},
        {"three bytes", Bytes({0xAC, 0x20}), 0, false, "\xE2\x82\xAC"},
        {"surrogate pair", Bytes({0x3D, 0xD8, 0x00, 0xDE}), 0, false, "\xF0\x9F\x98\x80"},
        {"lone high at end", Bytes({'a', 0, 0x3D, 0xD8}), 0, false, "a\xEF\xBF\xBD"},
        {"high then ascii", Bytes({0x3D, 0xD8, 'a', 0}), 0, false, "\xEF\xBF\xBD" "a"},
        {"lone low", Bytes({0x00, 0xDE}), 0, false, "\xEF\xBF\xBD"},
        {"start past end", Bytes({'a', 0}), 4, false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf16BytesToUtf8(c.bytes, c.start, c.big_endian), c.utf8) << c.name;
}

// The values sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
// and 0x10000, then the highest code point.
TEST(AppendUtf8, UsesOneToFourBytes) {
    const struct {
        uint32_t code_point;
        std::string utf8;
    } cases[] = {
        {0x41, "A"},           {0x7F, "\x7F"},          {0x80, "\xC2\x80"},          {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        // Starting with text already present shows that the function appends instead of
        // overwriting.
        std::string out = "x";
        AppendUtf8(out, c.code_point);
        EXPECT_EQ(out, "x" + c.utf8) << std::hex << c.code_point;
    }
}

TEST(WideToUtf8, EncodesPairsNulAndLoneSurrogates) {
    EXPECT_EQ(WideToUtf8(L"Zaż\u00F3łć"), "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87");
    EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
    // The explicit length keeps the text from ending at the NUL. WideToUtf8 keeps that NUL, while
    // Utf16BytesToUtf8 drops zero units before calling it.
    EXPECT_EQ(WideToUtf8(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(WideToUtf8(L"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD") << "reversed pair";
    EXPECT_EQ(WideToUtf8(L""), "");
}

}  // namespace
