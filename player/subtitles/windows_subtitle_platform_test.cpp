/*
 * Exercises the Windows platform object against the real file system and the real Win32
 * conversions. Each test gets its own temporary folder and the one shared platform object. Write
 * failures are produced through the process-wide hook, which the fixture clears after each test.
 * Expected language names are asked from the system, so the tests do not depend on the language
 * Windows runs in.
 */
#include "player/subtitles/subtitle_platform.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using namespace player::core::subtitle_services;
using test_support::TempDir;

// The span only points into the text, so the text must outlive it; literals and named strings do.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class SubtitlePlatform : public ::testing::Test {
protected:
    // Also runs after an ASSERT has left a test early, so a hook cannot leak into the next one.
    void TearDown() override { SetWriteChunkHookForTesting(nullptr); }

    std::shared_ptr<const SubtitlePlatformServices> platform_ = GetSubtitlePlatform();
    TempDir dir_;
};

TEST_F(SubtitlePlatform, IsOneSharedObject) {
    EXPECT_EQ(GetSubtitlePlatform().get(), platform_.get());
    EXPECT_TRUE(platform_->CanSaveFromWorker());
}

TEST_F(SubtitlePlatform, SavesBesideTheMovieWithoutOverwriting) {
    const std::wstring movie = dir_.File(L"Film.mkv");
    std::wstring target = dir_.File(L"Film.srt");
    ASSERT_TRUE(platform_->SaveSubtitleBesideMovie(movie, target, Bytes("one")));
    EXPECT_EQ(target, dir_.File(L"Film.srt"));

    // The same bytes again: the file is reused.
    target = dir_.File(L"Film.srt");
    ASSERT_TRUE(platform_->SaveSubtitleBesideMovie(movie, target, Bytes("one")));
    EXPECT_EQ(target, dir_.File(L"Film.srt"));
    EXPECT_EQ(dir_.Entries(), std::vector<std::wstring>({L"Film.srt"}));

    // Other bytes while Film.srt and Film.1.srt exist: Film.2.srt.
    dir_.Write(L"Film.1.srt", "two");
    target = dir_.File(L"Film.srt");
    // Both existing files are three bytes long, like the new data, so the content and not the size
    // has to tell them apart.
    ASSERT_TRUE(platform_->SaveSubtitleBesideMovie(movie, target, Bytes("six")));
    EXPECT_EQ(target, dir_.File(L"Film.2.srt"));
    EXPECT_EQ(test_support::ReadAll(target), "six");

    // An existing larger file that starts with the same bytes is no match.
    dir_.Write(L"Other.srt", "sixty");
    target = dir_.File(L"Other.srt");
    // "sixty" has 5 bytes and the read limit is 3, so the comparison read is refused and the next
    // number is tried.
    ASSERT_TRUE(platform_->SaveSubtitleBesideMovie(movie, target, Bytes("six")));
    EXPECT_EQ(target, dir_.File(L"Other.1.srt"));

    // A folder that does not exist: a plain failure, no endless search.
    target = dir_.File(L"missing\\Film.srt");
    // The error here is not ERROR_FILE_EXISTS, so the search stops at the first candidate.
    EXPECT_FALSE(platform_->SaveSubtitleBesideMovie(movie, target, Bytes("x")));
}

TEST_F(SubtitlePlatform, WriteNewFileNeverOverwritesAndLeavesNothingAfterAFailedWrite) {
    const std::wstring path = dir_.File(L"a.srt");
    // With no bytes the write loop is skipped, yet the empty file is created and blocks the next
    // call.
    ASSERT_TRUE(platform_->WriteNewFile(path, Bytes("")));
    EXPECT_FALSE(platform_->WriteNewFile(path, Bytes("x")));
    // SaveSubtitleBesideMovie depends on exactly this code to move on to the next number.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    struct Case {
        const char* what;
        WriteChunkHook hook;
    };
    // Both hooks run after real bytes have reached the file, so there is something to remove. The
    // second claims success but reports 1048575 of the 1048576 bytes in the first chunk.
    const Case cases[] = {
        {"write fails", [](uint32_t, uint32_t*) { return false; }},
        {"short write", [](uint32_t, uint32_t* written) { return --*written, true; }},
    };
    // 3145733 bytes: three full chunks and one of 5 bytes.
    const std::string big(3 * 1024 * 1024 + 5, 'z');
    for (const Case& c : cases) {
        SetWriteChunkHookForTesting(c.hook);
        // Both cases use the same name, so a file left by the first would make the second fail
        // with ERROR_FILE_EXISTS.
        const std::wstring failed = dir_.File(L"failed.srt");
        EXPECT_FALSE(platform_->WriteNewFile(failed, Bytes(big))) << c.what;
        // Checked before GetFileAttributesW, which sets the last error itself.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT)) << c.what;
        EXPECT_EQ(GetFileAttributesW(failed.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    }
    SetWriteChunkHookForTesting(nullptr);
    // The same data succeeds without the hook, which shows that the failures above came from it.
    ASSERT_TRUE(platform_->WriteNewFile(dir_.File(L"big.srt"), Bytes(big)));
    EXPECT_EQ(test_support::ReadAll(dir_.File(L"big.srt")), big);
}

TEST_F(SubtitlePlatform, ReadFileUpToReadsOnlyFilesWithinTheLimit) {
    // Starts filled so that the test can see it being cleared.
    std::vector<uint8_t> out{1};
    EXPECT_FALSE(platform_->ReadFileUpTo(dir_.Write(L"empty", ""), 10, &out));
    EXPECT_TRUE(out.empty());
    const std::wstring path = dir_.Write(L"ten", "0123456789");
    // The limit is inclusive: 10 bytes pass with a limit of 10 and fail with 9.
    EXPECT_TRUE(platform_->ReadFileUpTo(path, 10, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
    EXPECT_FALSE(platform_->ReadFileUpTo(path, 9, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(platform_->ReadFileUpTo(dir_.File(L"missing"), 10, &out));
    EXPECT_FALSE(platform_->ReadFileUpTo(path, 10, nullptr));
    // 2097155 bytes need three reads, so the joins between chunks are covered too.
    const std::string big(2 * 1024 * 1024 + 3, 'q');
    EXPECT_TRUE(platform_->ReadFileUpTo(dir_.Write(L"big", big), big.size(), &out));
    EXPECT_EQ(out.size(), big.size());
}

TEST_F(SubtitlePlatform, Base64Decode) {
    std::vector<uint8_t> out{1};
    EXPECT_FALSE(platform_->Base64Decode("", &out));
    EXPECT_TRUE(out.empty());
    // Line breaks inside the text are skipped and the padding is honoured.
    ASSERT_TRUE(platform_->Base64Decode("SGVsbG8s\r\nIFdvcmxk\r\nIQ==", &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "Hello, World!");
    // The asterisk is outside the Base64 alphabet. `out` still holds the 13 bytes decoded above,
    // so the next check proves that they are cleared.
    EXPECT_FALSE(platform_->Base64Decode("SGVs*bG8=", &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(platform_->Base64Decode("SGVsbG8=", nullptr));
}

TEST_F(SubtitlePlatform, ConvertsText) {
    EXPECT_EQ(platform_->WideToUtf8(L"\x017C\x00F3\x0142w"), "\xC5\xBC\xC3\xB3\xC5\x82w");
    EXPECT_EQ(platform_->Utf8ToWide("\xC5\xBC\xC3\xB3\xC5\x82w"), L"\x017C\x00F3\x0142w");
    // The explicit length puts a real NUL inside the string; the conversion ends there and drops
    // "cd".
    EXPECT_EQ(platform_->WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(platform_->Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(platform_->WideToUtf8(L""), "");
    EXPECT_EQ(platform_->AnsiToWide(nullptr, 3), L"");
    EXPECT_EQ(platform_->AnsiToWide("abc", 0), L"");
    EXPECT_EQ(platform_->AnsiToWide("abc", 2), L"ab");
    EXPECT_TRUE(platform_->WideToAnsi(L"").empty());
    // Plain ASCII only, because the bytes for other characters depend on the machine's ANSI code
    // page.
    const std::vector<uint8_t> ansi = platform_->WideToAnsi(L"abc");
    EXPECT_EQ(std::string(ansi.begin(), ansi.end()), "abc");
}

// Repeats the system lookup of LanguageDisplayName without its fallbacks; empty means the system
// has no name for the locale.
std::wstring SystemName(const wchar_t* locale) {
    wchar_t resolved[85] = {};
    wchar_t name[128] = {};
    if (ResolveLocaleName(locale, resolved, 85) <= 1) return {};
    if (GetLocaleInfoEx(resolved, LOCALE_SLANGUAGE, name, 128) <= 1) return {};
    return name;
}

TEST_F(SubtitlePlatform, LanguageDisplayNames) {
    const std::wstring portuguese = SystemName(L"pt");
    // Without a name for "pt" there would be nothing meaningful to compare with.
    ASSERT_FALSE(portuguese.empty());
    EXPECT_EQ(platform_->LanguageDisplayName("pb", ""), portuguese);
    EXPECT_EQ(platform_->LanguageDisplayName("pl", "ignored"), SystemName(L"pl"));
    // "qqq" is expected to have no system name, so first the fallback and then the bare code must
    // appear.
    EXPECT_EQ(platform_->LanguageDisplayName("qqq", "Klingon"), L"Klingon");
    EXPECT_EQ(platform_->LanguageDisplayName("qqq", ""), L"qqq");
    EXPECT_EQ(platform_->LanguageDisplayName("", ""), L"");
}

}  // namespace
