#include "player/state/presentation_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(PresentationHelpers, FormatHms) {
    struct Case {
        int64_t ms;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"00:00:00"},          {-5, L"00:00:00"},       {999, L"00:00:00"},
        {62000, L"00:01:02"},      {4000000, L"01:06:40"},  {360000000, L"100:00:00"},
        {86399999, L"23:59:59"},   {INT64_MIN, L"00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatHms(c.ms), c.text) << c.ms;
}

}  // namespace
