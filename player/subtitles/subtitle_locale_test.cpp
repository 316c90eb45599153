#include "player/subtitles/subtitle_platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace player::core::subtitle_services;

// CTest runs this program under LC_ALL=pl_PL.UTF-8 and de_DE.UTF-8, with
// DEVUROROV_TEST_LOCALE naming the language Wine should then report.
TEST(SubtitlePlatformLocale, SystemLanguageFollowsTheLocale) {
    const char* expected = std::getenv("DEVUROROV_TEST_LOCALE");
    ASSERT_NE(expected, nullptr) << "DEVUROROV_TEST_LOCALE is not set";
    const auto platform = GetSubtitlePlatform();
    EXPECT_EQ(platform->SystemLanguageCode(), expected);
    EXPECT_EQ(platform->IsSystemLanguagePolish(), std::string(expected) == "pl");
    if (std::string(expected) == "pl") {
        // Code page 1250.
        EXPECT_EQ(platform->AnsiToWide("\xB9", 1), L"\x0105");
        EXPECT_EQ(platform->WideToAnsi(L"\x0105"), std::vector<uint8_t>({0xB9}));
    }
}

}  // namespace
