#include "player/media/audio_cd.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class FakeDrives final : public player_core::AudioCdDrives {
public:
    std::set<std::wstring> cd_roots;
    std::set<std::wstring> files;
    uint32_t LogicalDrives() override { return 0; }
    bool IsCdDrive(const std::wstring& root) override { return cd_roots.count(root) != 0; }
    bool IsFile(const std::wstring& path) override { return files.count(path) != 0; }
};

TEST(AudioCdTrackTitle, NumberArtistAndLabel) {
    EXPECT_EQ(player_core::AudioCdTrackTitle(7, L"", L"", L"Utw\u00f3r"), L"07. Utw\u00f3r");
    EXPECT_EQ(player_core::AudioCdTrackTitle(100, L"", L"Song", L"Track"), L"100. Song");
    EXPECT_EQ(player_core::AudioCdTrackTitle(7, L"Artist", L"Title", L"Track"), L"07. Artist - Title");
}

TEST(IsAudioCdInDrive, ParsesTheDriveOfEveryMrlForm) {
    FakeDrives drives;
    drives.cd_roots = {L"D:\\", L"E:\\"};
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
