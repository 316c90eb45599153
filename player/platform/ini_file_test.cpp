/*
 * Checks the INI reader and writer through a fake settings service whose files map stands in for
 * the disk. Most reading tests plant raw bytes under kPath, parse them with Read and compare the
 * one-line text from Dump. The writing tests build a document in memory, write it and compare the
 * stored bytes, and some then read the file back. Each table row and each generated input gets its
 * own FakeSettingsServices, so neither files nor failure switches carry over.
 */
#include "player/platform/ini_file.h"

#include "test_support/fake_settings_services.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using namespace player::settings;
using test_support::FakeSettingsServices;

// Serves both as the path argument and as the key into services.files, so planted and written
// bytes meet in the same entry.
const std::wstring kPath = L"C:\\ProgramData\\DEVUrorov\\SettingsX.ini";

// "section/key=value|" for every key, values in UTF-8.
std::string Dump(const IniDocument& document) {
    // A section without keys adds nothing here, so a test that cares about such sections has to
    // look at document.sections itself.
    std::string out;
    for (const auto& [section, keys] : document.sections) {
        for (const auto& [key, value] : keys) out += section + "/" + key + "=" + WideToUtf8(value) + "|";
    }
    return out;
}

// Plants the bytes and parses them in one step. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void; after a failed read the caller still gets the document
// and goes on.
IniDocument Read(FakeSettingsServices& services, const std::string& bytes) {
    services.files[kPath] = bytes;
    IniDocument document;
    EXPECT_TRUE(ReadIniFile(services, kPath.c_str(), &document));
    return document;
}

// UTF-16 bytes of `text`, optionally with a byte-order mark.
std::string Utf16(std::u16string_view text, bool big_endian, bool mark) {
    std::string bytes;
    // Appends one code unit as two bytes. U+017B becomes 01 7B in big-endian order and 7B 01 in
    // little-endian order.
    const auto put = [&](char16_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    };
    // The mark goes through the same byte swap as the text, so it comes out as FE FF or FF FE to
    // match the order of what follows.
    if (mark) put(u'\xFEFF');
    for (char16_t unit : text) put(unit);
    return bytes;
}

// A line is a header only when it both starts with "[" and ends with "]" after trimming. So
// "[S]=x" is the key "[S]" with the value "x", while "[S] ;c" is neither header nor key and leaves
// the next key in the unnamed section. The row with a zero byte passes its length, 11, because a
// plain literal would end at the zero.
TEST(ReadIniFile, ParsesLinesByTheFileRules) {
    const struct {
        const char* name;
        std::string text;
        std::string dump;
    } cases[] = {
        {"keys before any header", "a=1\r\nb=2\r\n[S]\r\nk=v\r\n", "/a=1|/b=2|S/k=v|"},
        {"white space", "  [ General ]  \r\n\t key \t=\t value  with spaces \t\r\n", "General/key=value  with spaces|"},
        {"further equals signs", "a=b=c\n", "/a=b=c|"},
        {"empty value", "k=\nk2=   \n", "/k=|/k2=|"},
        {"no key or no equals sign", "=x\nnovalue\n  = y\n", ""},
        {"header without keys", "[Empty]\n[S]\nk=v\n[Trailing]\n", "S/k=v|"},
        {"header with only ignored lines", "[S]\n=x\nnovalue\n", ""},
        {"repeated header merges", "[S]\na=1\n[T]\nx=0\n[S]\nb=2\n", "S/a=1|S/b=2|T/x=0|"},
        {"[] is the unnamed section", "[S]\na=1\n[]\nb=2\n", "/b=2|S/a=1|"},
        {"[ without ]", "[abc\n[abc=1\n[S]=x\n", "/[S]=x|/[abc=1|"},
        {"header with a comment after it", "[S] ;c\nk=v\n", "/k=v|"},
        {"comments", "# c\n; c\n  ;c=1\n\t#x=2\nk=v;x\nk2=v # not a comment\n", "/k=v;x|/k2=v # not a comment|"},
        {"last occurrence wins", "k=1\nk=2\n", "/k=2|"},
        {"keys are case-sensitive", "Key=1\nkey=2\n[s]\nk=1\n[S]\nk=2", "/Key=1|/key=2|S/k=2|s/k=1|"},
        {"CRLF, LF and a lone CR", "a=1\r\nb=2\nc=3\rd=4", "/a=1|/b=2|/c=3\rd=4|"},
        {"no line end at the end", "k=v", "/k=v|"},
        {"NUL cuts a value", std::string("k=ab\0cd\nn=1", 11), "/k=ab|/n=1|"},
        {"empty file", "", ""},
        {"only blank lines", "\r\n\n  \r\n", ""},
        {"UTF-8 names", "[Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87]\n\xC5\xBB=1\n", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87/\xC5\xBB=1|"},
    };
    // The row name goes into the failure message, since all rows share this one check.
    for (const auto& c : cases) {
        FakeSettingsServices services;
        EXPECT_EQ(Dump(Read(services, c.text)), c.dump) << c.name;
    }
}

// Without a mark the choice rests on how many zero bytes there are. "[S]\r\nk=v\r\n" has 10 zeros
// in 20 bytes and is read as UTF-16; "a=bcdefg" has 8 in 16 and is not. The latter is then parsed
// bytewise: the key keeps its zero, and the value is cut at its first byte, which is also zero, so
// it ends up empty.
TEST(ReadIniFile, DetectsTheEncoding) {
    const struct {
        const char* name;
        std::string bytes;
        std::string dump;
    } cases[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBFk=\xC5\xBB\n", "/k=\xC5\xBB|"},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", ""},
        {"UTF-8 without mark", "k=\xC5\xBB\n", "/k=\xC5\xBB|"},
        {"not UTF-8: the fallback decoding", "k=Caf\xE9\n", "/k=Caf\xC3\xA9|"},
        {"UTF-16LE with mark", Utf16(u"[S]\nk=\u017B\n", false, true), "S/k=\xC5\xBB|"},
        {"UTF-16BE with mark", Utf16(u"[S]\nk=\u017B\n", true, true), "S/k=\xC5\xBB|"},
        {"UTF-16LE mark alone", "\xFF\xFE", ""},
        {"UTF-16LE without mark", Utf16(u"[S]\r\nk=v\r\n", false, false), "S/k=v|"},
        {"UTF-16BE without mark", Utf16(u"[S]\r\nk=v\r\n", true, false), "S/k=v|"},
        {"too few zeros for UTF-16", Utf16(u"a=bcdefg", false, false), std::string("/a\0=|", 5)},
        {"seven bytes taken as they stand", "abc=xyz", "/abc=xyz|"},
        {"surrogate pair", Utf16(u"k=\U0001F600", false, true), "/k=\xF0\x9F\x98\x80|"},
        {"lone high surrogate", Utf16(u"k=a\xD83D", false, true), "/k=a\xEF\xBF\xBD|"},
        {"lone low surrogate", Utf16(u"k=\xDE00z", true, true), "/k=\xEF\xBF\xBDz|"},
        {"UTF-16 drops zero units", Utf16(std::u16string(u"k=a\0b", 5), false, true), "/k=ab|"},
        {"odd UTF-16 byte ignored", Utf16(u"k=v", false, true) + "x", "/k=v|"},
    };
    for (const auto& c : cases) {
        FakeSettingsServices services;
        EXPECT_EQ(Dump(Read(services, c.bytes)), c.dump) << c.name;
    }
}

TEST(ReadIniFile, LooksAtTheFirst512BytesOnly) {
    // Binary zeros after the window must not turn a UTF-8 file into UTF-16.
    std::string text = "k=v\n" + std::string(508, '#') + std::string(200, '\0');
    FakeSettingsServices services;
    EXPECT_EQ(Dump(Read(services, text)), "/k=v|");
}

TEST(ReadIniFile, ReportsNullArgumentsAndUnreadableFiles) {
    FakeSettingsServices services;
    IniDocument document;
    // The old entry makes clearing visible: an untouched document would still hold the section
    // "Old".
    document.SetString("Old", "k", L"v");
    EXPECT_FALSE(ReadIniFile(services, nullptr, &document));
    EXPECT_TRUE(document.sections.empty()) << "cleared before the path is checked";

    // Filled again, because the call above has already emptied the document and the missing file
    // needs its own proof.
    document.SetString("Old", "k", L"v");
    EXPECT_FALSE(ReadIniFile(services, L"C:\\missing.ini", &document));
    EXPECT_TRUE(document.sections.empty());
    EXPECT_FALSE(ReadIniFile(services, kPath.c_str(), nullptr));

    // The file now exists, so the failure below can come only from the read itself and not from a
    // missing path.
    services.files[kPath] = "k=v";
    services.fail_reads = true;
    EXPECT_FALSE(ReadIniFile(services, kPath.c_str(), &document));
}

TEST(ReadIniFile, SurvivesBinaryAndTruncatedInput) {
    // The fixed seed gives the same bytes on every run, so a failing input number can be
    // reproduced.
    std::mt19937 random(1234);
    std::vector<std::string> inputs = {
        "\xEF\xBB",                          // a cut byte-order mark
        std::string("\xFF\xFEk\0=", 5),     // UTF-16 cut inside a line
        "k=\xC5",                            // UTF-8 cut inside a character
        std::string(64, '\0'),               // zeros only
        std::string(1000, '['),              // one long header-like line
        std::string(100000, '\n'),           // many empty lines
    };
    // 513 lies one byte past the encoding window, and 9 stays well inside it.
    for (size_t size : {9u, 100u, 513u, 4096u, 100000u}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        inputs.push_back(bytes);
        // Random bytes alone rarely form key lines, so every seventh byte becomes a separator: a
        // line feed at 0, 21, 42 and an equals sign at 7, 14, 28. The same blob is thus tried both
        // raw and with many short lines.
        for (size_t i = 0; i < bytes.size(); i += 7) bytes[i] = i % 3 == 0 ? '\n' : '=';
        inputs.push_back(bytes);
    }
    for (size_t i = 0; i < inputs.size(); ++i) {
        FakeSettingsServices services;
        const IniDocument document = Read(services, inputs[i]);
        // The content is unpredictable, so only the rules that hold for every parsed document are
        // checked: no section without keys, no line feed in a name, and no empty or untrimmed key.
        for (const auto& [section, keys] : document.sections) {
            EXPECT_FALSE(keys.empty()) << "input " << i;
            EXPECT_EQ(section.find('\n'), std::string::npos) << "input " << i;
            for (const auto& [key, value] : keys) {
                EXPECT_FALSE(key.empty()) << "input " << i;
                EXPECT_EQ(key.find('\n'), std::string::npos) << "input " << i;
                EXPECT_EQ(key, TrimAscii(key)) << "input " << i;
            }
        }
    }
}

// Order goes by byte value, not by number or alphabet: "10" comes before "2", and "Zeta" before
// "alpha" because capitals have lower codes. The unnamed section sorts first and gets no header,
// which it needs, since keys after a header would belong to that section.
TEST(WriteIniFile, WritesSectionsAndKeysInByteOrder) {
    IniDocument document;
    document.SetString("Zeta", "k", L"\u017B");
    document.SetString("alpha", "x", L"");
    // The lookup alone creates the section. The writer keeps its header, although the reader would
    // drop it.
    document.sections["Alpha"];  // a section without keys
    document.SetString("", "2", L"c");
    document.SetString("", "10", L"b");
    document.SetString("", "1", L"a");
    // The emoji is a valid surrogate pair and becomes four bytes; the lone 0xD800 has no partner
    // and is written as U+FFFD, EF BF BD.
    document.SetString("Zeta", "e", L"\U0001F600 \xD800");

    FakeSettingsServices services;
    ASSERT_TRUE(WriteIniFile(services, kPath.c_str(), document));
    EXPECT_EQ(services.files[kPath],
              "\xEF\xBB\xBF"
              "1=a\r\n10=b\r\n2=c\r\n\r\n"
              "[Alpha]\r\n\r\n"
              "[Zeta]\r\ne=\xF0\x9F\x98\x80 \xEF\xBF\xBD\r\nk=\xC5\xBB\r\n\r\n"
              "[alpha]\r\nx=\r\n\r\n");
}

TEST(WriteIniFile, WritesOnlyTheMarkForAnEmptyDocument) {
    FakeSettingsServices services;
    ASSERT_TRUE(StoreIniFile(services, kPath.c_str(), IniDocument{}));
    EXPECT_EQ(services.files[kPath], "\xEF\xBB\xBF");
}

TEST(WriteIniFile, ReportsNullPathsAndFailedWrites) {
    FakeSettingsServices services;
    IniDocument document;
    document.SetString("S", "k", L"v");
    EXPECT_FALSE(WriteIniFile(services, nullptr, document));
    // A null path is refused before the service is asked to write anything.
    EXPECT_EQ(services.writes, 0);
    services.fail_writes = true;
    EXPECT_FALSE(WriteIniFile(services, kPath.c_str(), document));
}

TEST(WriteIniFile, CannotInjectLinesThroughValuesOrNames) {
    IniDocument document;
    // In a value each CR and each LF turns into one space, so this text stays on one line with two
    // spaces where each CR LF was.
    document.SetString("StartNew", "NewFile", L"x.mkv\r\n[General]\r\nOneWindow=true\n");
    // A name with a line break is not repaired like a value: the key is left out, and so is the
    // whole section below.
    document.SetString("StartNew", "bad\nkey", L"1");
    document.SetString("Evil]\r\n[General", "k", L"1");
    document.SetString("General", "OneWindow", L"false");

    FakeSettingsServices services;
    ASSERT_TRUE(WriteIniFile(services, kPath.c_str(), document));
    // WrittenText gives the content without the byte-order mark, unlike services.files.
    EXPECT_EQ(services.WrittenText(kPath),
              "[General]\r\nOneWindow=false\r\n\r\n"
              "[StartNew]\r\nNewFile=x.mkv  [General]  OneWindow=true \r\n\r\n");

    IniDocument read;
    ASSERT_TRUE(LoadIniFile(services, kPath.c_str(), &read));
    // The space written for the final line feed is gone again, because the reader trims values.
    EXPECT_EQ(Dump(read), "General/OneWindow=false|StartNew/NewFile=x.mkv  [General]  OneWindow=true|");
}

TEST(WriteIniFile, LeavesOutKeysThatWouldReadBackAsSectionHeaders) {
    // A damaged line: the key "[x" with the value "y]" (cut at the zero).
    FakeSettingsServices services;
    // The length of 49 covers the whole text including the zero. The line is no header because it
    // ends in "tail" when the brackets are checked; only afterwards is the value cut to "y]".
    const IniDocument read =
        Read(services, std::string("[General]\nOneWindow=true\n[x=y]\0tail\nrepeat1=true\n", 49));
    ASSERT_EQ(Dump(read), "General/OneWindow=true|General/[x=y]|General/repeat1=true|");

    IniDocument document = read;
    document.SetString("", "[Unnamed", L" too] ");
    // Stays in the file: its line starts with "[" but does not end with "]", so it reads back as a
    // key.
    document.SetString("General", "[kept", L"as a key");
    // The padding does not save this key, since the reader trims the line before it looks at the
    // brackets.
    document.SetString("General", " [padded", L"y] ");
    ASSERT_TRUE(WriteIniFile(services, kPath.c_str(), document));
    // The leading blank line is all that remains of the unnamed section, whose only key was left
    // out.
    EXPECT_EQ(services.WrittenText(kPath),
              "\r\n[General]\r\nOneWindow=true\r\n[kept=as a key\r\nrepeat1=true\r\n\r\n");
    IniDocument again;
    ASSERT_TRUE(ReadIniFile(services, kPath.c_str(), &again));
    EXPECT_EQ(Dump(again), "General/OneWindow=true|General/[kept=as a key|General/repeat1=true|");
}

TEST(WriteIniFile, RoundTripsWhatItWrites) {
    // Equality can hold only for data the file format can carry, so no name or value here has
    // outer spaces or line breaks. The separators inside "a=b;c # d" are harmless because the line
    // splits at its first equals sign.
    IniDocument document;
    document.SetString("", "C:\\Filmy\\\xC5\xBC\xC3\xB3\xC5\x82w.mkv", L"123456");
    document.SetString("General", "SelLang", L"Polski");
    document.SetString("General", "Empty", L"");
    document.SetString("General", "Equals", L"a=b;c # d");
    document.SetString("Subtitle", "Font", L"Za\u017C\u00F3\u0142\u0107 \U0001F600");

    FakeSettingsServices services;
    ASSERT_TRUE(WriteIniFile(services, kPath.c_str(), document));
    IniDocument read;
    ASSERT_TRUE(ReadIniFile(services, kPath.c_str(), &read));
    EXPECT_EQ(read, document);

    // A messy file settles after one pass: reading what was written gives
    // the same document again.
    const IniDocument messy = Read(services, "  b = 2 \n[S]\n;c\nk=1\nk= 3 \n[Empty]\n[]\na=x=y\n");
    ASSERT_TRUE(WriteIniFile(services, kPath.c_str(), messy));
    // The spaces, the comment, the overwritten k=1 and the empty section are gone, and "[]" has
    // put a beside b in the unnamed section.
    EXPECT_EQ(services.WrittenText(kPath), "a=x=y\r\nb=2\r\n\r\n[S]\r\nk=3\r\n\r\n");
    ASSERT_TRUE(ReadIniFile(services, kPath.c_str(), &read));
    EXPECT_EQ(read, messy);
}

}  // namespace
