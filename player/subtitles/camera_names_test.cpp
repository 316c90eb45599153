/*
 * Runs the name check over a table of names that fit a pattern and near misses, such as one digit
 * too many or a day the month does not have. Overlong and null input are tried separately after
 * the table.
 */
#include "player/subtitles/camera_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CameraCase {
    const wchar_t* path;
    bool recording;
};

TEST(CameraNames, TableOfNames) {
    // One character more than the 64 that the check accepts as a stem.
    const std::wstring long_stem(65, L'1');
    const CameraCase cases[] = {
        {L"C0001.MP4", true},
        {L"D:\\Clips\\DSC01234.JPG", true},
        {L"GOPR1234.mp4", true},
        {L"GX010123.MP4", true},
        {L"GH0101234.MP4", false},  // seven digits
        {L"IMG_1234.MOV", true},
        {L"DJI_0001.MP4", true},
        {L"DSCF0042", true},  // no extension
        {L"20230615_142530.mp4", true},
        {L"20230615142530.mp4", true},
        {L"20240229_000000.mp4", true},   // a leap day
        {L"20230229_000000.mp4", false},  // not in 2023
        {L"21000229_000000.mp4", false},  // 2100 is no leap year
        {L"20230231_120000.mp4", false},
        {L"19691231_235959.mp4", false},
        {L"20230615_246000.mp4", false},
        {L"VID_20240101_101010.mp4", true},
        {L"/sdcard/VID_20240101_101010_00_012.insv", true},
        {L"VID_20240101_101010_02_012.insv", false},
        {L"PRO_VID_20240101101010.mp4", true},
        {L"gopr1234.mp4", true},
        {L"IMG_12345.mp4", false},
        {L"Movie.2023.1080p.mkv", false},
        {L"Holiday\\.mp4", false},  // empty stem
        {L"", false},
    };
    for (const CameraCase& c : cases) {
        const std::wstring path = c.path;
        // The message narrows the path character by character, which is readable because the table
        // holds ASCII names only.
        EXPECT_EQ(player_core::IsCameraRecordingName(path.c_str(), path.size()), c.recording)
            << std::string(path.begin(), path.end());
    }
    const std::wstring over_long = long_stem + L".mp4";
    EXPECT_FALSE(player_core::IsCameraRecordingName(over_long.c_str(), over_long.size()));
    // The length is not zero here, so the null test alone must stop the call before the pointer is
    // read.
    EXPECT_FALSE(player_core::IsCameraRecordingName(nullptr, 4));
}

}  // namespace
