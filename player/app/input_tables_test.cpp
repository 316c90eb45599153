/*
 * Checks the three lookup functions by sweeping whole ranges of codes against expected values
 * written out as plain numbers. The maps repeat the mapping instead of sharing it, so a changed
 * row or enum value in the tables shows up as a mismatch here.
 */
#include "player/app/input_tables.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(KeyActionForKey, EveryCodeAgainstTheTable) {
    const std::map<unsigned, int> table = {
        {0x20, 1},  {0x53, 2},  {0x6B, 3},  {0x6D, 4},  {0x68, 5},  {0x62, 6},  {0x66, 7},  {0x64, 8},
        {0x67, 9},  {0x61, 10}, {0x26, 11}, {0x28, 12}, {0x27, 13}, {0x25, 14}, {0x4D, 15}, {0x42, 16},
        {0x4E, 17}, {0x5A, 18}, {0x4F, 19}, {0x63, 20}, {0x69, 21}, {0x6A, 22}, {0x41, 23}, {0x31, 24},
        {0x46, 25}, {0x49, 26}, {0x1B, 27}, {0x79, 28}, {0x7B, 29}, {0xDB, 30}, {0x52, 31}, {0xDD, 32},
        {0xBC, 33}, {0xBE, 34}, {0xBB, 35}, {0xBD, 36},
    };
    ASSERT_EQ(table.size(), 36u);
    // The sweep runs past both ends of 27..221, so it also covers the range check and the gaps
    // between mapped keys.
    for (unsigned key = 0; key < 256; ++key) {
        const auto row = table.find(key);
        const int expected = row == table.end() ? 0 : row->second;
        EXPECT_EQ(static_cast<int>(KeyActionForKey(key)), expected) << "key " << key;
    }
    // The low byte equals the space key, so a lookup that narrowed its argument would wrongly give
    // TogglePause.
    EXPECT_EQ(KeyActionForKey(0x10000 + 0x20), KeyAction::None);
}

TEST(FilterKeyRepeat, OnlyPreviousAndRepeatFragmentDropRepeats) {
    // Codes 37 to 40 lie just past the last action and must become None, repeated or not.
    for (int code = 0; code <= 40; ++code) {
        const auto action = static_cast<KeyAction>(code);
        const int expected = code > 36 ? 0 : code;
        EXPECT_EQ(static_cast<int>(FilterKeyRepeat(action, false)), expected) << code;
        const int on_repeat = (code == 16 || code == 31) ? 0 : expected;
        EXPECT_EQ(static_cast<int>(FilterKeyRepeat(action, true)), on_repeat) << code;
    }
    EXPECT_EQ(FilterKeyRepeat(static_cast<KeyAction>(255), false), KeyAction::None);
}

TEST(AppCommandActionFor, TheThirteenCommands) {
    const std::map<unsigned, int> table = {{46, 1}, {47, 2}, {14, 3},  {13, 4},  {11, 5},  {12, 6}, {10, 7},
                                           {9, 8},  {8, 9},  {49, 10}, {50, 11}, {30, 12}, {31, 13}};
    for (unsigned command = 0; command < 64; ++command) {
        const auto row = table.find(command);
        const int expected = row == table.end() ? 0 : row->second;
        EXPECT_EQ(static_cast<int>(AppCommandActionFor(command)), expected) << "command " << command;
    }
    // The largest unsigned value guards against wrap-around in the subtraction of the first
    // command.
    EXPECT_EQ(AppCommandActionFor(0xFFFFFFFFu), AppCommandAction::None);
}

}  // namespace
