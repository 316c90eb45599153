/*
 * Checks the title format and the drive test on fake drives, with no libVLC and no real disc.
 */
#include "player/media/audio_cd.h"

#include "test_support/fake_audio_cd_drives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using FakeDrives = test_support::FakeAudioCdDrives;

TEST(AudioCdTrackTitle, NumberArtistAndLabel) {
    EXPECT_EQ(player_core::AudioCdTrackTitle(7, L"", L"", L"Utw\u00f3r"), L"07. Utw\u00f3r");
    // The two digits are a minimum width, so track 100 keeps all three.
    EXPECT_EQ(player_core::AudioCdTrackTitle(100, L"", L"Song", L"Track"), L"100. Song");
    EXPECT_EQ(player_core::AudioCdTrackTitle(7, L"Artist", L"Title", L"Track"), L"07. Artist - Title");
}

TEST(IsAudioCdInDrive, ParsesTheDriveOfEveryMrlForm) {
    FakeDrives drives;
    drives.cd_roots = {L"D:\\", L"E:\\"};
    // Only D passes both checks: E is a CD drive without the track file, and F has the file but is
    // no CD drive. The MRLs for E and F therefore each fail on a different half of the test.
    drives.files = {L"D:\\Track01.cda", L"F:\\Track01.cda"};
    const struct {
        const wchar_t* mrl;
        bool in_drive;
    } cases[] = {
        {L"cdda:///d:@3", true}, {L"cdda:D:@1", true},   {L"CDDA://D:", true},  {L"CDDA://E:", false},
        {L"cdda:///F:@1", false}, {L"cdda:", false},     {L"cdda:///1:", false}, {L"file:///D:/a", false},
        {L"cdda:///", false},
    };
    for (const auto& c : cases) EXPECT_EQ(player_core::IsAudioCdInDrive(drives, c.mrl), c.in_drive) << c.mrl;
}

}  // namespace
