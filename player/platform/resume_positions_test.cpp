/*
 * Checks the clamping of positions, their lookup and the separate saving of the history against
 * fake services that hold file texts by path. The fixture sets up the paths first; the tests then
 * seed or save files, and read them back through the INI reader or compare the raw text. Positions
 * are saved through the full settings save, so its conditions for recording are covered too.
 * Setting fail_reads makes an existing file unreadable.
 */
#include "player/platform/resume_positions.h"

#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/player_settings.h"
#include "test_support/fake_secret_protector.h"
#include "test_support/fake_settings_services.h"

#include <gtest/gtest.h>

namespace {

using player::settings::IniDocument;
using player::settings::PlayerSettings;
namespace settings = player::settings;

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The paths start empty, and with an empty resume_file RecordResumePosition returns
        // without storing anything.
        ASSERT_TRUE(settings::InitSettingsPaths(services, &model));
        // Off by default, and no position is recorded while it is off.
        model.AutoResume = true;
    }

    // The result tells only whether the settings file was written; the fate of the resume file has
    // to be checked separately.
    bool SavePlaying(const wchar_t* media, int64_t position, int64_t length, bool playing = true) {
        return settings::WriteSettingsModel(services, &model, media, position, length, playing, &secrets);
    }

    IniDocument Read(const std::wstring& path) {
        IniDocument document;
        EXPECT_TRUE(settings::ReadIniFile(services, path.c_str(), &document));
        return document;
    }

    int64_t Lookup(const wchar_t* media) {
        // Starting at -1 makes an expected 0 prove that the lookup itself reset the output.
        int64_t position = -1;
        settings::GetResumePosition(services, &model, media, &position);
        return position;
    }

    test_support::FakeSettingsServices services;
    test_support::FakeSecretProtector secrets;
    PlayerSettings model;
};

TEST(StoredResumePosition, StaysFiveSecondsBeforeTheEnd) {
    // The rows hold length, position and expected result. For 60000 the limit is 55000, which also
    // catches a position past the end, 90000. Lengths up to 5000 have no limit, and 5001 is the
    // shortest that has one, at 1. The row with -5 covers the floor at 0.
    const struct {
        int64_t length;
        int64_t position;
        int64_t stored;
    } cases[] = {
        {60000, 58000, 55000}, {60000, 55000, 55000}, {60000, 54999, 54999}, {60000, 30000, 30000},
        {60000, 90000, 55000}, {4000, 3900, 3900},    {5000, 4999, 4999},    {5001, 1, 1},
        {0, -5, 0},            {0, 1234, 1234},       {-1, 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::StoredResumePosition(c.position, c.length), c.stored)
            << c.position << " of " << c.length;
    }
}

TEST_F(ResumeTest, SaveRecordsThePositionUnderTheMediaPath) {
    ASSERT_TRUE(SavePlaying(L"C:\\m\\Film.mkv", 58000, 60000));
    ASSERT_TRUE(SavePlaying(L"C:\\m\\film.mkv", 1000, 60000));
    // A length of 0 skips the clamp, so 2000 is stored as it is.
    ASSERT_TRUE(SavePlaying(L"C:\\m\\żółw.mp4", 2000, 0));
    const IniDocument document = Read(model.resume_file);
    ASSERT_EQ(document.sections.size(), 1u) << "only the unnamed section";
    EXPECT_EQ(document.GetString("", "C:\\m\\Film.mkv", nullptr), L"55000");
    EXPECT_EQ(document.GetString("", "C:\\m\\film.mkv", nullptr), L"1000") << "letter case makes another entry";
    EXPECT_EQ(document.GetString("", "C:\\m\\\xC5\xBC\xC3\xB3\xC5\x82w.mp4", nullptr), L"2000") << "UTF-8 keys";
    EXPECT_EQ(model.AutoResumePos, 2000) << "the settings keep the position as passed";
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this entry.
    EXPECT_EQ(services.WrittenText(model.resume_file).rfind("C:\\m\\Film.mkv=55000\r\n", 0), 0u)
        << "no header for the unnamed section";
}

TEST_F(ResumeTest, NothingIsRecordedUnlessPlayingWithAutoResume) {
    ASSERT_TRUE(SavePlaying(L"C:\\m\\film.mkv", 1000, 60000, false));
    ASSERT_TRUE(SavePlaying(L"", 1000, 60000));
    ASSERT_TRUE(SavePlaying(nullptr, 1000, 60000));
    // The path and the playing flag are valid again in the save below, so AutoResume alone has to
    // prevent the entry.
    model.AutoResume = false;
    ASSERT_TRUE(SavePlaying(L"C:\\m\\film.mkv", 1000, 60000));
    EXPECT_FALSE(services.IsFile(model.resume_file));
}

TEST_F(ResumeTest, AnUnreadableResumeFileIsLeftAlone) {
    services.files[model.resume_file] = "C:\\m\\a.mkv=1000\r\nC:\\m\\b.mkv=2000\r\n";
    const std::string before = services.files[model.resume_file];
    // The settings file is new, so only the resume file is read.
    services.fail_reads = true;
    // Still true, because the settings file was written; RecordResumePosition gives up silently.
    EXPECT_TRUE(SavePlaying(L"C:\\m\\c.mkv", 3000, 60000));
    EXPECT_EQ(services.files[model.resume_file], before) << "the other positions survive";
    services.fail_reads = false;
    ASSERT_TRUE(SavePlaying(L"C:\\m\\c.mkv", 3000, 60000));
    const IniDocument document = Read(model.resume_file);
    // Two seeded entries plus the new one, now that the file can be read and merged.
    EXPECT_EQ(document.FindSection("")->size(), 3u);
}

TEST_F(ResumeTest, FindsThePositionOrFallsBackToTheLastMedium) {
    // One usable position, one 0 and one value that is not a number. The fallback set below names
    // only the second medium, in other letter case.
    services.files[model.resume_file] = "C:\\m\\a.mkv=1000\r\nC:\\m\\zero.mkv=0\r\nC:\\m\\bad.mkv=x\r\n";
    model.AutoResumeFile = L"C:\\M\\ZERO.MKV";
    model.AutoResumePos = 777;
    EXPECT_EQ(Lookup(L"C:\\m\\a.mkv"), 1000);
    EXPECT_EQ(Lookup(L"C:\\m\\zero.mkv"), 777) << "a stored 0 falls back, ignoring case";
    // The stored key differs in case and AutoResumeFile names another medium, so both steps of the
    // lookup miss.
    EXPECT_EQ(Lookup(L"C:\\m\\A.MKV"), 0) << "entries are byte for byte";
    EXPECT_EQ(Lookup(L"C:\\m\\bad.mkv"), 0);
    EXPECT_EQ(Lookup(L""), 0);

    int64_t position = -1;
    EXPECT_TRUE(settings::GetResumePosition(services, &model, L"C:\\m\\a.mkv", &position));
    EXPECT_FALSE(settings::GetResumePosition(services, &model, L"C:\\m\\none.mkv", &position));
    // The successful lookup above left 1000 here, so 0 shows that a failed one clears the output.
    EXPECT_EQ(position, 0);
    EXPECT_FALSE(settings::GetResumePosition(services, &model, L"C:\\m\\a.mkv", nullptr));
    EXPECT_FALSE(settings::GetResumePosition(services, nullptr, L"C:\\m\\a.mkv", &position));
    EXPECT_FALSE(settings::GetResumePosition(services, &model, nullptr, &position));

    // The fallback needs a position of at least 1, so with 0 neither source has an answer.
    model.AutoResumePos = 0;
    EXPECT_FALSE(settings::GetResumePosition(services, &model, L"C:\\m\\zero.mkv", &position));
    services.files.erase(model.resume_file);
    model.AutoResumePos = 5;
    EXPECT_EQ(Lookup(L"c:\\m\\zero.mkv"), 5) << "no resume file at all";
}

TEST_F(ResumeTest, PlaybackHistoryIsStoredOnItsOwn) {
    // Two entries more than are stored; the last two must be dropped.
    model.playback_history = {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11", L"12"};
    ASSERT_TRUE(settings::SavePlaybackHistory(services, &model));
    IniDocument document = Read(model.settings_file);
    ASSERT_EQ(document.sections.size(), 1u) << "a new file holds only the history";
    const settings::IniSection& keys = *document.FindSection("PlaybackHistory");
    ASSERT_EQ(keys.size(), 10u);
    EXPECT_EQ(keys.at("10"), L"10");

    // Key 12 lies beyond the ten keys a save writes, so it disappears only if the whole section is
    // cleared instead of being overwritten key by key.
    services.files[model.settings_file] = "[General]\r\nVolume=90\r\n[PlaybackHistory]\r\n1=old\r\n12=old\r\n";
    model.playback_history = {L"new"};
    ASSERT_TRUE(settings::SavePlaybackHistory(services, &model));
    document = Read(model.settings_file);
    EXPECT_EQ(document.GetString("General", "Volume", nullptr), L"90");
    EXPECT_EQ(document.FindSection("PlaybackHistory")->size(), 1u);
    EXPECT_EQ(document.GetString("PlaybackHistory", "1", nullptr), L"new");

    model.playback_history.clear();
    ASSERT_TRUE(settings::SavePlaybackHistory(services, &model));
    // The header followed directly by a blank line shows that the section has no keys left.
    EXPECT_NE(services.WrittenText(model.settings_file).find("[PlaybackHistory]\r\n\r\n"), std::string::npos)
        << "kept, empty";
}

TEST_F(ResumeTest, PlaybackHistoryIsNotWrittenOverAnUnreadableFile) {
    services.files[model.settings_file] = "[General]\r\nVolume=90\r\n";
    // Comparing the count afterwards shows that nothing was written at all, which the false result
    // alone would not prove.
    const int writes = services.writes;
    services.fail_reads = true;
    EXPECT_FALSE(settings::SavePlaybackHistory(services, &model));
    EXPECT_EQ(services.writes, writes);
    EXPECT_FALSE(settings::SavePlaybackHistory(services, nullptr));
    // InitSettingsPaths never ran for this model, so its settings_file is empty and the save stops
    // before any file access.
    PlayerSettings unset;
    EXPECT_FALSE(settings::SavePlaybackHistory(services, &unset));
}

}  // namespace
