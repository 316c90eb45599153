/*
 * Exercises the file functions against real files in a fresh temporary directory per test, with
 * raw Win32 handles standing in for other programs that hold a file open. Sharing flags on those
 * handles decide which calls can succeed: write sharing admits an in-place rewrite, while a
 * replace also needs delete sharing. Tests of writing then compare the content and usually the
 * directory listing, so a leftover temporary file fails them as surely as wrong bytes.
 */
#include "player/platform/files.h"

#include "test_support/temp_dir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using namespace player::platform;
using test_support::ReadAll;
using test_support::TempDir;

// Closes its handle at scope end. Declare it after the TempDir, so that it is destroyed first and
// the file is no longer open when the directory object goes. Don't copy it: both copies would
// close the same handle.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

TEST(OpenReadFile, RefusesWhatIsNotADiskFile) {
    TempDir dir;
    EXPECT_EQ(OpenReadFile(dir.path().wstring()), nullptr) << "directory";
    EXPECT_EQ(OpenReadFile(dir.File(L"missing.bin")), nullptr) << "missing";
    // The explicit length keeps the zero inside the string; built from the literal alone, the path
    // would be just "a".
    EXPECT_EQ(OpenReadFile(std::wstring(L"a\0b", 3)), nullptr) << "embedded zero";

    const std::wstring pipe_name = L"\\\\.\\pipe\\devurorov-test-" + std::to_wstring(GetCurrentProcessId());
    Handle server;
    // The server end stays open during the check, so the name exists and a null result can't be
    // put down to a missing pipe.
    server.h = CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenReadFile(pipe_name), nullptr) << "named pipe";
}

TEST(OpenReadFile, ReadsAFileAnotherHandleKeepsOpenForWriting) {
    TempDir dir;
    const std::wstring path = dir.Write(L"movie.bin", "0123456789abcdefghij");
    Handle writer;
    // With this write handle open, a second open succeeds only if it shares writing too.
    writer.h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);

    auto file = OpenReadFile(path);
    ASSERT_NE(file, nullptr);
    FileIdentity identity;
    ASSERT_TRUE(file->GetInfo(identity));
    EXPECT_EQ(identity.size, 20u);
    EXPECT_FALSE(identity.is_directory);
    EXPECT_NE(identity.last_write_time, 0u);

    char buffer[100] = {};
    // The ten digits fill offsets 0 to 9, so offset 10 is the "a" and five bytes give "abcde".
    ASSERT_TRUE(file->Seek(10));
    ASSERT_TRUE(file->ReadExact(buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "abcde");
}

TEST(OpenReadFile, ShortReadsAndReadsPastTheEndFail) {
    TempDir dir;
    const std::wstring path = dir.Write(L"data.bin", std::string(200, 'x'));
    auto file = OpenReadFile(path);
    ASSERT_NE(file, nullptr);
    char buffer[100];

    ASSERT_TRUE(file->Seek(190));
    EXPECT_FALSE(file->ReadExact(buffer, 100)) << "only 10 bytes left";

    EXPECT_TRUE(file->Seek(1000)) << "seeking past the end is allowed";
    EXPECT_FALSE(file->ReadExact(buffer, 1));

    // The same reader must still work after two failed reads; an absolute seek makes the position
    // they left irrelevant. The zero-byte read then succeeds without moving on.
    ASSERT_TRUE(file->Seek(0));
    EXPECT_TRUE(file->ReadExact(buffer, 100));
    EXPECT_TRUE(file->ReadExact(buffer, 0));
}

TEST(GetRegularFileSize, IsZeroForAnythingButARegularFile) {
    TempDir dir;
    EXPECT_EQ(GetRegularFileSize(L""), 0u);
    EXPECT_EQ(GetRegularFileSize(dir.path().wstring()), 0u);
    EXPECT_EQ(GetRegularFileSize(dir.File(L"missing")), 0u);
    const std::wstring path = dir.Write(L"seven.bin", "1234567");
    EXPECT_EQ(GetRegularFileSize(path), 7u);
    // The part before the zero names the existing file, so a path cut at the zero would report 7
    // instead of 0.
    EXPECT_EQ(GetRegularFileSize(path + std::wstring(1, L'\0') + L"x"), 0u);
}

TEST(GetRegularFileSize, ReportsSizesBeyond4GiB) {
    TempDir dir;
    const std::wstring path = dir.File(L"big.bin");
    {
        Handle file;
        file.h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end;
        // 5 GiB is 1 in the high 32 bits and 1 GiB in the low ones; a size built from the low half
        // alone would come out as 1 GiB.
        end.QuadPart = 5LL << 30;  // sparse on the host file system
        ASSERT_TRUE(SetFilePointerEx(file.h, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file.h));
    }
    EXPECT_EQ(GetRegularFileSize(path), 5ull << 30);
}

// Only case is ignored: a trailing space or a forward slash makes paths differ, as nothing is
// normalised first. The Polish letters need case mapping beyond ASCII.
TEST(PathEqualsIgnoreCase, ComparesOrdinallyWithoutCase) {
    const struct {
        const wchar_t* a;
        const wchar_t* b;
        bool equal;
    } cases[] = {
        {L"C:\\Movies\\A.mkv", L"c:\\movies\\a.MKV", true},
        {L"C:\\Movies\\A.mkv", L"C:\\Movies\\A.mkv ", false},
        {L"C:\\Movies\\A.mkv", L"C:/Movies/A.mkv", false},
        {L"C:\\Filmy\\Żółw.avi", L"c:\\filmy\\ŻÓŁW.AVI", true},
        {L"", L"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(PathEqualsIgnoreCase(c.a, c.b), c.equal) << c.a;
}

TEST(GetFullPath, ResolvesRelativeParts) {
    EXPECT_EQ(GetFullPath(L"C:\\a\\b\\..\\c.txt"), L"C:\\a\\c.txt");
    EXPECT_EQ(GetFullPath(L"C:\\a\\.\\c.txt"), L"C:\\a\\c.txt");
}

TEST(CreateUniquePartialFile, MakesADifferentEmptyFileEveryTime) {
    TempDir dir;
    const std::wstring target = dir.File(L"radio.pls");
    const std::wstring first = CreateUniquePartialFile(target);
    // The first file still exists here, and both calls may share process id and tick, which leaves
    // the last number to tell the names apart.
    const std::wstring second = CreateUniquePartialFile(target);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);

    const std::wregex shape(L".*radio\\.pls\\.partial-" + std::to_wstring(GetCurrentProcessId()) + L"-[0-9]+-[0-9]+");
    for (const std::wstring& name : {first, second}) {
        EXPECT_TRUE(std::regex_match(name, shape));
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data));
        EXPECT_EQ(data.nFileSizeLow, 0u);
    }
    EXPECT_EQ(CreateUniquePartialFile(dir.File(L"no-such-folder\\radio.pls")), L"");
}

TEST(ReplaceFileAtomically, ReplacesTheTargetInOneStep) {
    TempDir dir;
    const std::wstring target = dir.Write(L"list.pls", "old");
    const std::wstring temporary = dir.Write(L"list.pls.tmp", "new content");
    ASSERT_TRUE(ReplaceFileAtomically(temporary, target));
    EXPECT_EQ(ReadAll(target), "new content");
    // The listing shows a move, not a copy: the temporary name is gone.
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"list.pls"});
}

TEST(ReplaceFileAtomically, FailsWhileTheTargetIsOpenWithoutDeleteSharing) {
    TempDir dir;
    const std::wstring target = dir.Write(L"list.pls", "old");
    const std::wstring temporary = dir.Write(L"list.pls.tmp", "new");
    Handle holder;
    // Sharing only reads denies the delete access that replacing the target needs.
    holder.h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ReplaceFileAtomically(temporary, target));
    EXPECT_EQ(ReadAll(temporary), "new") << "the temporary file stays for the caller";
}

TEST(WriteFileAtomically, LeavesTheNewContentAndNoTemporaryFile) {
    TempDir dir;
    const std::wstring target = dir.File(L"voice.mp3");
    const std::string first(70000, 'a');
    ASSERT_TRUE(WriteFileAtomically(target, first.data(), first.size()));
    EXPECT_EQ(ReadAll(target), first);

    // Going from 70000 bytes to one would expose any tail left from the longer content.
    ASSERT_TRUE(WriteFileAtomically(target, "b", 1));
    EXPECT_EQ(ReadAll(target), "b");

    ASSERT_TRUE(WriteFileAtomically(target, nullptr, 0));
    EXPECT_EQ(ReadAll(target), "");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"voice.mp3"});
}

TEST(WriteFileAtomically, KeepsTheOldContentWhenTheMoveFails) {
    TempDir dir;
    const std::wstring target = dir.Write(L"voice.mp3", "old content");
    Handle holder;
    // The folder stays writable, so the temporary file can be made and only the final move fails;
    // the listing below proves it was removed afterwards.
    holder.h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(WriteFileAtomically(target, "new", 3));
    CloseHandle(holder.h);
    // Resetting the field stops the destructor from closing the handle a second time.
    holder.h = INVALID_HANDLE_VALUE;
    EXPECT_EQ(ReadAll(target), "old content");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"voice.mp3"});
}

TEST(WriteFileAtomically, FailsAtOnceForAMissingFolder) {
    TempDir dir;
    EXPECT_FALSE(WriteFileAtomically(dir.File(L"missing\\x.bin"), "x", 1));
    EXPECT_TRUE(dir.Entries().empty());
}

TEST(WriteFileAtomically, WritesThePrefixFirst) {
    TempDir dir;
    const std::wstring target = dir.Write(L"a.ini", "old");
    // Starts true, so the false below proves that success writes the flag too.
    bool in_use = true;
    ASSERT_TRUE(WriteFileAtomically(target, "\xEF\xBB\xBF", "k=v", 3, &in_use));
    EXPECT_FALSE(in_use);
    // The hex escape ends at "k" because that is no hex digit; text starting with a digit or a to
    // f would be swallowed by it.
    EXPECT_EQ(ReadAll(target), "\xEF\xBB\xBFk=v");
    ASSERT_TRUE(WriteFileAtomically(target, "only", nullptr, 0));
    EXPECT_EQ(ReadAll(target), "only");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"a.ini"});
}

TEST(WriteFileAtomically, TellsWhenAnotherHandleHoldsTheTarget) {
    TempDir dir;
    const std::wstring target = dir.Write(L"a.ini", "old");
    bool in_use = false;
    {
        Handle holder;
        // Write sharing alone doesn't help: without delete sharing the replace is refused, which
        // counts as in use.
        holder.h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(WriteFileAtomically(target, "", "new", 3, &in_use));
        EXPECT_TRUE(in_use);
    }
    // The flag is still true from the call above, so this failure has to clear it.
    EXPECT_FALSE(WriteFileAtomically(dir.File(L"missing\\a.ini"), "", "new", 3, &in_use));
    EXPECT_FALSE(in_use) << "a missing folder is no busy target";
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"a.ini"});
}

TEST(OverwriteFile, RewritesInPlaceBesideAReader) {
    TempDir dir;
    const std::wstring target = dir.Write(L"a.ini", "old content");
    Handle reader;
    // The same sharing that blocks an atomic replace is enough here, since the file is rewritten
    // and not exchanged.
    reader.h = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader.h, INVALID_HANDLE_VALUE);
    // Eleven old bytes become six, so the file must be truncated as well as written.
    ASSERT_TRUE(OverwriteFile(target, "\xEF\xBB\xBF", "new", 3));
    EXPECT_EQ(ReadAll(target), "\xEF\xBB\xBFnew");
    // A missing file is created even when there is nothing to write.
    ASSERT_TRUE(OverwriteFile(dir.File(L"b.ini"), "", nullptr, 0));
    EXPECT_EQ(ReadAll(dir.File(L"b.ini")), "");
    EXPECT_FALSE(OverwriteFile(dir.File(L"missing\\b.ini"), "", "x", 1));
    EXPECT_FALSE(OverwriteFile(L"", "", "x", 1));
}

}  // namespace
