// The three next-file searches over an in-memory file system.
#include "player/media/next_file_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player_core {
namespace {

// ASCII letters of either case lie 32 apart; other characters pass through unchanged.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool SameText(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

// '*' any run, '?' one character, case ignored; "*.*" lists everything.
bool Matches(const wchar_t* pattern, const wchar_t* name) {
    if (*pattern == L'\0') return *name == L'\0';
    // The star either takes nothing or eats one character and stays in force, so
    // "SHOW.S02E10*.mkv" reaches "Show.S02E10.720p.mkv" by eating ".720p". The end-of-name check
    // stops the recursion.
    if (*pattern == L'*') return Matches(pattern + 1, name) || (*name != L'\0' && Matches(pattern, name + 1));
    // A '?' needs a character to stand for, so an ended name fails here before the next line steps
    // past its end.
    if (*name == L'\0') return false;
    return (*pattern == L'?' || Upper(*pattern) == Upper(*name)) && Matches(pattern + 1, name + 1);
}

// Entries are full paths; a trailing '\' marks a folder. Listings keep the
// order of the table.
class FakeNextFiles final : public NextFileServices {
public:
    // Entries must not be empty, because the lookups read back() of each one.
    explicit FakeNextFiles(std::vector<std::wstring> entries) : entries_(std::move(entries)) {}

    std::vector<NextFileEntry> ListFolder(const std::wstring& pattern) override {
        ++queries;
        std::vector<NextFileEntry> listing;
        const std::wstring folder = FolderOf(pattern);
        std::wstring spec = pattern.substr(folder.size());
        // Windows lists names without a dot for "*.*" too; matched literally, the pattern would
        // demand one.
        if (spec == L"*.*") spec = L"*";
        for (const std::wstring& entry : entries_) {
            const bool directory = entry.back() == L'\\';
            // Without its backslash a folder's FolderOf is its parent, so it is listed among the
            // parent's entries rather than as its own content.
            const std::wstring bare = directory ? entry.substr(0, entry.size() - 1) : entry;
            // Direct children only: a file deeper down has a longer folder and is skipped.
            if (!SameText(FolderOf(bare), folder)) continue;
            const std::wstring name = bare.substr(folder.size());
            if (Matches(spec.c_str(), name.c_str())) listing.push_back({name, directory});
        }
        return listing;
    }
    std::wstring FolderOf(const std::wstring& path) override {
        const size_t cut = path.find_last_of(L"\\/");
        return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    }
    std::wstring WithTrailingSeparator(const std::wstring& path) override {
        return path.empty() || path.back() == L'\\' || path.back() == L'/' ? path : path + L"\\";
    }
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override {
        return folder.empty() ? name : WithTrailingSeparator(folder) + name;
    }
    bool IsDirectory(const std::wstring& path) override {
        ++queries;
        // Works for a path with or without a separator. A folder exists only through its own table
        // entry; a file below it doesn't imply one, so cases list both.
        const std::wstring wanted = WithTrailingSeparator(path);
        for (const std::wstring& entry : entries_) {
            if (entry.back() == L'\\' && SameText(entry, wanted)) return true;
        }
        return false;
    }
    bool IsFile(const std::wstring& path) override {
        ++queries;
        for (const std::wstring& entry : entries_) {
            if (entry.back() != L'\\' && SameText(entry, path)) return true;
        }
        return false;
    }
    bool SameName(const std::wstring& a, const std::wstring& b) override { return SameText(a, b); }

    // Counts the calls that would touch the disk; the path helpers don't add to it.
    int queries = 0;

private:
    std::vector<std::wstring> entries_;
};

enum class Search { Episode, Numbered, Folder };

// Rows are filled by position. Those that expect nothing stop after `disk`, and the defaults of
// the rest equal an empty candidate, so a miss is checked in full.
struct Case {
    const char* what;
    Search search;
    std::wstring current;
    std::vector<std::wstring> disk;  // besides the current file
    std::wstring path = {};          // expected; empty: none
    int32_t kind = 0;
    int32_t number = 0;
    int32_t season = 0;
    wchar_t season_char = L' ';
};

TEST(NextFileSearch, FindsTheSuccessorTheRulesName) {
    // In "S2E9 -> S3E9" the walk tries S2E10, then S2E10*.*, and only then reaches the 2, which
    // gives number 3 and kind 1 because S, not E, precedes it. In "part09 -> part10" the single 9
    // gives "part010" first, then the pair 09 gives "part10". "only the a of .avi" finds nothing,
    // since "film.bvi" is absent and there are no digits to raise.
    const std::vector<Case> cases = {
        {"episode beside it", Search::Episode, L"D:\\tv\\Show.S02E09.mkv", {L"D:\\tv\\Show.S02E10.720p.mkv"},
         L"D:\\tv\\Show.S02E10.720p.mkv", 3, 10, 2},
        {"lower-case episode name", Search::Episode, L"D:\\tv\\show.s02e09.mkv", {L"D:\\tv\\Show.S02E10.720p.mkv"},
         L"D:\\tv\\Show.S02E10.720p.mkv", 3, 10, 2},
        {"episode keeps the extension", Search::Episode, L"D:\\tv\\Show.S01E09.mkv", {L"D:\\tv\\Show.S01E10.avi"}},
        {"episode 99 goes to 100", Search::Episode, L"D:\\tv\\Show.S01E99.mkv", {L"D:\\tv\\Show.S01E100.mkv"},
         L"D:\\tv\\Show.S01E100.mkv", 3, 100, 1},
        {"S2E9 is no episode", Search::Episode, L"D:\\tv\\Show.S2E9.mkv", {L"D:\\tv\\Show.S2E10.mkv"}},
        {"episode in the exact sibling folder", Search::Episode, L"D:\\TV\\Show.S01E05.1080p\\show.s01e05.mkv",
         {L"D:\\TV\\Show.S01E06.1080p\\", L"D:\\TV\\Show.S01E06.1080p\\show.s01e06.mkv"},
         L"D:\\TV\\Show.S01E06.1080p\\show.s01e06.mkv", 3, 6, 1},
        {"episode in a folder found by wildcard", Search::Episode, L"D:\\TV\\Show.S01E05.1080p\\show.s01e05.mkv",
         {L"D:\\TV\\Other\\", L"D:\\TV\\Show.S01E06.720p\\", L"D:\\TV\\Show.S01E06.720p\\notes.txt",
          L"D:\\TV\\Show.S01E06.720p\\Show.S01E06.720p.mkv"},
         L"D:\\TV\\Show.S01E06.720p\\Show.S01E06.720p.mkv", 3, 6, 1},
        {"no episode anywhere", Search::Episode, L"D:\\TV\\Show.S01E05\\show.s01e05.mkv", {L"D:\\TV\\Show.S01E07\\"}},

        {"S2E9 -> S2E10", Search::Numbered, L"D:\\tv\\Show.S2E9.mkv", {L"D:\\tv\\Show.S2E10.mkv"},
         L"D:\\tv\\Show.S2E10.mkv", 1, 10},
        {"S2E9 -> S2E10 by wildcard", Search::Numbered, L"D:\\tv\\Show.S2E9.mkv", {L"D:\\tv\\Show.S2E10.x.avi"},
         L"D:\\tv\\Show.S2E10.x.avi", 2, 10, 0, L'2'},
        {"S2E9 -> S3E9", Search::Numbered, L"D:\\tv\\Show.S2E9.mkv", {L"D:\\tv\\Show.S3E9.mkv"},
         L"D:\\tv\\Show.S3E9.mkv", 1, 3},
        {"S01E09.mkv -> S01E10.avi", Search::Numbered, L"D:\\tv\\Show.S01E09.mkv", {L"D:\\tv\\Show.S01E10.avi"},
         L"D:\\tv\\Show.S01E10.avi", 2, 10, 0, L'1'},
        {"S01E09 -> S01E10 same extension", Search::Numbered, L"D:\\tv\\Show.S01E09.mkv",
         {L"D:\\tv\\Show.S01E10.mkv"}, L"D:\\tv\\Show.S01E10.mkv", 2, 10, 0, L'1'},
        {"only the a of .avi", Search::Numbered, L"D:\\tv\\film.avi", {L"D:\\tv\\other.avi"}},
        {"a.avi -> b.avi", Search::Numbered, L"D:\\tv\\a.avi", {L"D:\\tv\\b.avi"}, L"D:\\tv\\b.avi", 1, 2},
        {"film1 tries .bvi first", Search::Numbered, L"D:\\tv\\film1.avi", {L"D:\\tv\\film1.bvi", L"D:\\tv\\film2.avi"},
         L"D:\\tv\\film1.bvi", 1, 2},
        {"ep19 -> ep110 first", Search::Numbered, L"D:\\tv\\ep19.avi", {L"D:\\tv\\ep110.avi", L"D:\\tv\\ep20.avi"},
         L"D:\\tv\\ep110.avi", 1, 10},
        {"ep19 -> ep20", Search::Numbered, L"D:\\tv\\ep19.avi", {L"D:\\tv\\ep20.avi"}, L"D:\\tv\\ep20.avi", 1, 20},
        {"part09 -> part10", Search::Numbered, L"D:\\tv\\part09.avi", {L"D:\\tv\\part10.avi"},
         L"D:\\tv\\part10.avi", 1, 10},
        {"CD1 -> CD2 by the folder digit", Search::Numbered, L"D:\\film\\CD1\\movie.avi",
         {L"D:\\film\\CD2\\", L"D:\\film\\CD2\\movie.avi"}, L"D:\\film\\CD2\\movie.avi", 1, 2},
        {"CD1 -> numbers inside CD2", Search::Numbered, L"D:\\film\\CD1\\movie1.avi",
         {L"D:\\film\\CD2\\", L"D:\\film\\CD2\\movie2.avi"}, L"D:\\film\\CD2\\movie2.avi", 1, 2},

        {"folder skips notes and folders", Search::Folder, L"D:\\m\\b.mkv",
         {L"D:\\m\\a.avi", L"D:\\m\\b.mkv", L"D:\\m\\notes.txt", L"D:\\m\\sub.avi\\", L"D:\\m\\c.MKV"},
         L"D:\\m\\c.MKV", 4},
        {"folder keeps the listing order", Search::Folder, L"D:\\m\\a.avi",
         {L"D:\\m\\z.avi", L"D:\\m\\a.avi", L"D:\\m\\m.mp3"}, L"D:\\m\\m.mp3", 4},
        {"whole extension must match", Search::Folder, L"D:\\m\\a.avi",
         {L"D:\\m\\a.avi", L"D:\\m\\b.mkvx", L"D:\\m\\c.tp"}, L"D:\\m\\c.tp", 4},
        {"last media file", Search::Folder, L"D:\\m\\b.mkv", {L"D:\\m\\a.avi", L"D:\\m\\b.mkv", L"D:\\m\\c.txt"}},
        {"current file not listed", Search::Folder, L"D:\\m\\x.mkv", {L"D:\\m\\a.avi", L"D:\\m\\b.mkv"}},
        {"no folder", Search::Folder, L"x.mkv", {L"y.mkv"}},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure, which otherwise gives just the line shared by all
        // rows.
        SCOPED_TRACE(c.what);
        std::vector<std::wstring> disk = c.disk;
        // Folder cases that depend on order place the current file in the table themselves;
        // otherwise it is appended last, so that nothing is listed after it.
        if (std::find(disk.begin(), disk.end(), c.current) == disk.end()) disk.push_back(c.current);
        // A new file system for each case, so no entries carry over from the one before.
        FakeNextFiles services(disk);
        const NextFileCandidate found = c.search == Search::Episode    ? FindNextEpisode(services, c.current)
                                        : c.search == Search::Numbered ? FindNextNumberedFile(services, c.current)
                                                                       : FindNextFileInFolder(services, c.current);
        // EXPECT rather than ASSERT lets the other fields and the remaining rows still be compared
        // after a mismatch. On a miss the numbers must be 0 and the season character a blank.
        EXPECT_EQ(found.path, c.path);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.number, c.number);
        EXPECT_EQ(found.season, c.season);
        EXPECT_EQ(found.season_char, c.season_char);
    }
}

TEST(NextFileSearch, EmptyPathQueriesNothing) {
    FakeNextFiles services({L"a.avi"});
    EXPECT_TRUE(FindNextEpisode(services, L"").path.empty());
    EXPECT_TRUE(FindNextNumberedFile(services, L"").path.empty());
    EXPECT_TRUE(FindNextFileInFolder(services, L"").path.empty());
    // The counter shows that the searches return before they list or test anything; an empty
    // result alone would not prove that.
    EXPECT_EQ(services.queries, 0);
}

TEST(NextFileSearch, HelpersSkipDotFoldersAndPad) {
    // The entries "." and ".." come before ".a" in the table, so the folder search has to skip
    // both by name; ".a" shows that a leading dot alone excludes nothing.
    FakeNextFiles services({L"D:\\x\\.\\", L"D:\\x\\..\\", L"D:\\x\\.a\\", L"D:\\x\\f.txt"});
    std::wstring found;
    // ASSERT, because the next line reads what this call stored.
    ASSERT_TRUE(FindFirstMatchingFolder(services, L"D:\\x\\*", &found));
    EXPECT_EQ(found, L"D:\\x\\.a\\");
    // The same pattern now passes over the three folders and stops at the file.
    ASSERT_TRUE(FindFirstMatchingFile(services, L"D:\\x\\*", &found));
    EXPECT_EQ(found, L"D:\\x\\f.txt");
    EXPECT_FALSE(FindFirstMatchingFile(services, L"", &found));
    EXPECT_EQ(PadNumber(7, 2), L"07");
    // The width is a minimum: 100 keeps its three digits, which the step from episode 99 needs.
    EXPECT_EQ(PadNumber(100, 2), L"100");
    EXPECT_EQ(PadNumber(3, 1), L"3");
    EXPECT_STREQ(kMediaExtensions[0], L".rm");
    // Pins the end of the list: with one entry fewer, the fixed size of 55 would leave a null
    // pointer here.
    EXPECT_STREQ(kMediaExtensions[54], L".ac3");
}

}  // namespace
}  // namespace player_core
