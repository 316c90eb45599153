/*
 * Checks the subtitle search against a folder held in memory, so listing order, file contents and
 * missing files are set by each test. The fake folder keeps names in a list beside a map of
 * contents, because the order of results depends on the listing order and a map would sort it
 * away. Tests fill the folder, run the scan, then compare labels and the chosen path.
 */
#include "player/subtitles/local_subtitles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

using player_core::LocalSubtitleCandidate;

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// One folder in memory: names in listing order, each with its bytes.
class FakeFolder final : public player_core::LocalSubtitleServices {
public:
    explicit FakeFolder(std::wstring folder) : folder_(std::move(folder)) {}
    // The default content starts with a digit, so it would not pass the bracket test applied to
    // .txt files.
    void Add(const std::wstring& name, std::string bytes = "1\n00:00:01,000 --> 00:00:02,000\nHi\n") {
        names_.push_back(name);
        // The key is the lower-case full path, which makes lookups ignore case, while `names_`
        // keeps the spelling that becomes the label.
        files_[Lower(folder_ + name)] = std::move(bytes);
    }

    bool ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>* names) override {
        names->clear();
        // The folder must match with its trailing separator, the form in which the scan passes it.
        if (!SameName(folder, folder_)) return false;
        *names = names_;
        return true;
    }
    bool IsFile(const std::wstring& path) override { return files_.count(Lower(path)) != 0; }
    bool ReadFilePrefix(const std::wstring& path, uint64_t max_bytes, std::vector<uint8_t>* bytes) override {
        bytes->clear();
        reads.push_back(path);
        const auto it = files_.find(Lower(path));
        if (it == files_.end()) return false;
        // Limits the copy to what the file holds, so a short file is returned whole and still
        // counts as success.
        const size_t count = std::min<size_t>(it->second.size(), static_cast<size_t>(max_bytes));
        bytes->assign(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(count));
        return true;
    }
    bool SameName(const std::wstring& a, const std::wstring& b) override { return Lower(a) == Lower(b); }

    std::vector<std::wstring> reads;

private:
    std::wstring folder_;
    std::vector<std::wstring> names_;
    std::map<std::wstring, std::string> files_;
};

std::vector<std::wstring> Labels(const std::vector<LocalSubtitleCandidate>& list) {
    std::vector<std::wstring> labels;
    for (const auto& entry : list) labels.push_back(entry.label);
    return labels;
}

// The trailing backslash is needed: the fake and the expected paths append names directly. It must
// also stay above kMovie, which is built from it during initialization.
const std::wstring kFolder = L"D:\\Films\\";
const std::wstring kMovie = kFolder + L"Movie.mkv";

TEST(LocalSubtitles, EveryCandidateLastFoundFirstAndTheNamesakeChosen) {
    FakeFolder folder(kFolder);
    folder.Add(L"Movie.mkv", "video");
    folder.Add(L"Movie.ass");
    folder.Add(L"Movie.srt");
    folder.Add(L"Other.srt");
    std::vector<LocalSubtitleCandidate> found;
    player_core::FindLocalSubtitles(kMovie, folder, &found);
    // The .srt pass inserts Movie.srt and then Other.srt in front of it; the later .ass pass puts
    // Movie.ass first although it was listed before both.
    EXPECT_EQ(Labels(found), (std::vector<std::wstring>{L"Movie.ass", L"Other.srt", L"Movie.srt"}));
    EXPECT_EQ(found[0].path, kFolder + L"Movie.ass");
    // The choice is not the front candidate, because .srt precedes .ass in the extension table.
    EXPECT_EQ(player_core::ChooseLocalSubtitle(kMovie, found, folder), kFolder + L"Movie.srt");
}

TEST(LocalSubtitles, WithoutANamesakeTheFirstCandidateIsChosen) {
    FakeFolder folder(kFolder);
    folder.Add(L"Movie.mkv", "video");
    folder.Add(L"Other.srt");
    folder.Add(L"Extra.ass");
    std::vector<LocalSubtitleCandidate> found;
    player_core::FindLocalSubtitles(kMovie, folder, &found);
    // No file shares the movie's name, so the front entry wins, and that is the one from the later
    // .ass pass.
    EXPECT_EQ(player_core::ChooseLocalSubtitle(kMovie, found, folder), kFolder + L"Extra.ass");
    EXPECT_EQ(player_core::ChooseLocalSubtitle(kMovie, {}, folder), L"");
}

TEST(LocalSubtitles, TextFilesMustLookLikeSubtitles) {
    FakeFolder folder(kFolder);
    folder.Add(L"Movie.mkv", "video");
    // Four lines, but the first two do not open with a bracket.
    folder.Add(L"notes.txt", "shopping\nmilk\neggs\nbread\n");
    folder.Add(L"short.txt", "{1}{2}a\n{3}{4}b\n{5}{6}c");  // three lines
    // Covers an upper-case extension, CR LF line ends and a fourth line without a line feed.
    folder.Add(L"mpl2.TXT", "[10][20]a\r\n[30][40]b\r\nc\r\nd");
    // The literal is split so that a zero byte followed by a digit is not read as one octal
    // escape. The length 20 is passed because the string would otherwise end at the first zero
    // byte. It decodes to the four lines "{1", "{2", "x" and "y".
    folder.Add(L"utf16.txt", std::string("\xFF\xFE{\0" "1\0\n\0{\0" "2\0\n\0x\0\n\0y\0", 20));
    // The two empty lines count towards the four required.
    folder.Add(L"bom.txt", "\xEF\xBB\xBF{1}{2}a\n{3}{4}b\n\n\n");
    folder.Add(L"Movie.txt", "not a subtitle at all");
    std::vector<LocalSubtitleCandidate> found;
    player_core::FindLocalSubtitles(kMovie, folder, &found);
    // All three matches come from the .txt pass, so they appear in reverse listing order.
    EXPECT_EQ(Labels(found), (std::vector<std::wstring>{L"bom.txt", L"utf16.txt", L"mpl2.TXT"}));
    // The namesake is chosen without a look at its content.
    EXPECT_EQ(player_core::ChooseLocalSubtitle(kMovie, found, folder), kFolder + L"Movie.txt");
}

TEST(LocalSubtitles, NothingWithoutTheMovieOrItsFolder) {
    FakeFolder folder(kFolder);
    folder.Add(L"Movie.srt");
    // The list starts with an entry to show that a scan that finds nothing still clears it.
    std::vector<LocalSubtitleCandidate> found{{L"x", L"x"}};
    player_core::FindLocalSubtitles(kMovie, folder, &found);  // the movie is no file
    EXPECT_TRUE(found.empty());
    player_core::FindLocalSubtitles(L"Movie.mkv", folder, &found);  // no folder part
    EXPECT_TRUE(found.empty());
}

TEST(LocalSubtitles, AFileIsListedOnce) {
    FakeFolder folder(kFolder);
    std::vector<LocalSubtitleCandidate> list;
    player_core::AddLocalSubtitleCandidate(&list, kFolder + L"a.srt", L"a.srt", folder);
    // Differs from the first path only by case, so it is ignored and the label "a.srt" remains.
    player_core::AddLocalSubtitleCandidate(&list, kFolder + L"A.SRT", L"A.SRT", folder);
    player_core::AddLocalSubtitleCandidate(&list, L"", L"b.srt", folder);
    player_core::AddLocalSubtitleCandidate(&list, kFolder + L"b.srt", L"", folder);
    player_core::AddLocalSubtitleCandidate(&list, kFolder + L"c.srt", L"c.srt", folder);
    EXPECT_EQ(Labels(list), (std::vector<std::wstring>{L"c.srt", L"a.srt"}));
}

TEST(LocalSubtitles, ReplaceExtensionAndSubtitleNames) {
    struct Case {
        std::wstring path;
        const wchar_t* extension;
        std::wstring expected;
    };
    // The first case has its only dot in the folder name, so the extension is appended rather than
    // replaced.
    const Case cases[] = {
        {L"a.b\\movie", L".srt", L"a.b\\movie.srt"},
        {L"movie.avi", L".srt", L"movie.srt"},
        {L"C:/x.y/movie.part.mkv", L".txt", L"C:/x.y/movie.part.txt"},
        {L"movie.avi", nullptr, L"movie.avi"},
        {L"", L".srt", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.path, c.extension), c.expected);

    for (const wchar_t* name : {L"a.SRT", L"x\\b.ass", L"c.Txt", L"d.smi", L"e.ssa", L"f.sub", L"a.b.srt"})
        EXPECT_TRUE(IsSubtitleFileName(name)) << name;
    // These cover a last extension that is not a subtitle's, a missing dot, a lone dot, an empty
    // name, and a longer extension that merely starts with ".srt".
    for (const wchar_t* name : {L"a.srt.mkv", L"srt", L"a.", L"", L"a.srtx"}) EXPECT_FALSE(IsSubtitleFileName(name)) << name;
}

}  // namespace
