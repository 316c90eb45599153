/*
 * Runs the release name parser over a table of whole paths, then tests its two helpers at their
 * limits.
 */
#include "player/subtitles/release_name.h"

#include <gtest/gtest.h>

namespace {

using namespace player::core::subtitle_services;

TEST(ParseReleaseName, ReadsTitleYearAndEpisodeTags) {
    struct Case {
        const wchar_t* path;
        const wchar_t* query;
        int32_t year, season, episode;
    };
    // The rows without a query show that the markers need full stops around them: underscores or a
    // space before the tag do not count, nor does a one-digit season. 1799 and 2100 fall outside
    // the year range, so the first stays in the title while the scan goes on to 1801.
    const Case cases[] = {
        {L"C:\\Films\\Show.Name.2019.S01E02.1080p.mkv", L"Show Name", 0, 1, 2},
        {L"Show.Name.S01E02.mkv", L"Show Name", 0, 1, 2},
        {L"D:/x/Movie.Title.2010.720p.mkv", L"Movie Title", 2010, -1, -1},
        {L"2001.A.Space.Odyssey.1968.mkv", L"2001 A Space Odyssey", 1968, -1, -1},
        {L"Movie.Title.1080p.mkv", L"", 0, -1, -1},
        {L"Old.Film.1799.1801.mkv", L"Old Film 1799", 1801, -1, -1},
        {L"Movie_Title__2010.mkv", L"", 0, -1, -1},
        {L"C:\\Films\\", L"", 0, -1, -1},
        {L"Show S01E02.mkv", L"", 0, -1, -1},
        {L"show.name.s03e10.mkv", L"show name", 0, 3, 10},
        {L"Show.S1E02.mkv", L"", 0, -1, -1},
        {L".._Movie..Title.2012.mkv", L"Movie Title", 2012, -1, -1},
        {L"Movie.Title.2012", L"Movie Title", 2012, -1, -1},
        {L"Film.2100.mkv", L"", 0, -1, -1},
    };
    for (const Case& c : cases) {
        const ReleaseQuery q = ParseReleaseName(c.path);
        // The path is printed on failure to tell which row broke.
        EXPECT_EQ(q.query, c.query) << c.path;
        EXPECT_EQ(q.year, c.year) << c.path;
        EXPECT_EQ(q.season, c.season) << c.path;
        EXPECT_EQ(q.episode, c.episode) << c.path;
    }
}

TEST(ParseReleaseName, HelpersAtTheirEdges) {
    EXPECT_EQ(ReleaseYearAt(L"a.1999", 1), 1999);
    EXPECT_EQ(ReleaseYearAt(L"a.1999x", 1), 0);
    EXPECT_EQ(ReleaseYearAt(L"a.199", 1), 0);
    // The name has 6 characters, so index 7 lies past its end.
    EXPECT_EQ(ReleaseYearAt(L"a.1999", 7), 0);
    // Digits of other scripts are no digits.
    EXPECT_EQ(ReleaseYearAt(L"a.\x0661\x0669\x0669\x0669", 1), 0);
    EXPECT_EQ(CollapseSeparators(L"\t_a .b__c. ", 100), L"a b c");
    // The count applies before collapsing: 3 leaves "a.b".
    EXPECT_EQ(CollapseSeparators(L"a.b.c", 3), L"a b");
}

}  // namespace
