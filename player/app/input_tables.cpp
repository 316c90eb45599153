/*
 * Maps virtual-key codes and application-command numbers to player actions through two dense byte
 * tables built at compile time from short row lists. A lookup is a range check and one array read;
 * a slot that no row filled holds 0, which is None in both enums. FilterKeyRepeat is a separate
 * step that takes an action, not a key, so the tables hold nothing about auto-repeat.
 */
#include "player/app/input_tables.h"

#include <array>

namespace {

// These bounds are the lowest and highest keys in kKeyRows, 0x1B and 0xDD. A row outside them
// would index past the array, which fails the build because the table is a constant expression.
constexpr unsigned kFirstKey = 27;
constexpr unsigned kLastKey = 221;
constexpr unsigned kFirstCommand = 8;
constexpr unsigned kCommandCount = 43;

struct KeyRow {
    unsigned key;
    KeyAction action;
};

constexpr KeyRow kKeyRows[] = {
    {0x20, KeyAction::TogglePause},      {0x53, KeyAction::Stop},
    {0x6B, KeyAction::WindowLarger},     {0x6D, KeyAction::WindowSmaller},
    {0x68, KeyAction::VideoMoveUp},      {0x62, KeyAction::VideoMoveDown},
    {0x66, KeyAction::VideoMoveRight},   {0x64, KeyAction::VideoMoveLeft},
    {0x67, KeyAction::VideoStretchLess}, {0x61, KeyAction::VideoStretchMore},
    {0x26, KeyAction::VolumeUp},         {0x28, KeyAction::VolumeDown},
    {0x27, KeyAction::SeekForward},      {0x25, KeyAction::SeekBackward},
    {0x4D, KeyAction::ToggleMute},       {0x42, KeyAction::PreviousFile},
    {0x4E, KeyAction::NextFile},         {0x5A, KeyAction::Minimize},
    {0x4F, KeyAction::OpenFile},         {0x63, KeyAction::Aspect4x3},
    {0x69, KeyAction::Aspect16x9},       {0x6A, KeyAction::AspectOriginal},
    {0x41, KeyAction::CycleAspect},      {0x31, KeyAction::NextFrame},
    {0x46, KeyAction::ToggleFullScreen}, {0x49, KeyAction::ToggleInfo},
    {0x1B, KeyAction::LeaveFullScreen},  {0x79, KeyAction::TogglePassword},
    {0x7B, KeyAction::Snapshot},         {0xDB, KeyAction::RateDown},
    {0x52, KeyAction::ToggleRepeatFragment}, {0xDD, KeyAction::RateUp},
    {0xBC, KeyAction::SubtitleDelayPlus}, {0xBE, KeyAction::SubtitleDelayMinus},
    {0xBB, KeyAction::BrightnessUp},     {0xBD, KeyAction::BrightnessDown},
};

constexpr std::array<uint8_t, kLastKey - kFirstKey + 1> MakeKeyTable() {
    std::array<uint8_t, kLastKey - kFirstKey + 1> table{};
    // Space, 0x20, fills slot 32 - 27 = 5. If two rows named one key, the later would win
    // silently.
    for (const KeyRow& row : kKeyRows) table[row.key - kFirstKey] = static_cast<uint8_t>(row.action);
    return table;
}

constexpr std::array<uint8_t, kCommandCount> MakeCommandTable() {
    std::array<uint8_t, kCommandCount> table{};
    // Row {46, 1} puts 1, Play, in slot 46 - 8 = 38. The right-hand numbers must stay in step with
    // AppCommandAction.
    const unsigned rows[][2] = {{46, 1}, {47, 2}, {14, 3}, {13, 4}, {11, 5}, {12, 6}, {10, 7},
                                {9, 8},  {8, 9},  {49, 10}, {50, 11}, {30, 12}, {31, 13}};
    for (const auto& row : rows) table[row[0] - kFirstCommand] = static_cast<uint8_t>(row[1]);
    return table;
}

constexpr auto kKeyTable = MakeKeyTable();
constexpr auto kCommandTable = MakeCommandTable();

}  // namespace

KeyAction KeyActionForKey(unsigned virtual_key) {
    if (virtual_key < kFirstKey || virtual_key > kLastKey) return KeyAction::None;
    return static_cast<KeyAction>(kKeyTable[virtual_key - kFirstKey]);
}

KeyAction FilterKeyRepeat(KeyAction action, bool repeat) {
    if (static_cast<uint8_t>(action) > kKeyActionCount) return KeyAction::None;
    if (repeat && (action == KeyAction::PreviousFile || action == KeyAction::ToggleRepeatFragment))
        return KeyAction::None;
    return action;
}

AppCommandAction AppCommandActionFor(unsigned command) {
    // Command 50 reads slot 42, the last one; 51 would need slot 43 and gives None.
    if (command < kFirstCommand || command - kFirstCommand >= kCommandCount) return AppCommandAction::None;
    return static_cast<AppCommandAction>(kCommandTable[command - kFirstCommand]);
}
