#pragma once

// The key and application-command tables of the main window.

#include <cstdint>

enum class KeyAction : uint8_t {
    None = 0,
    TogglePause = 1,
    Stop = 2,
    WindowLarger = 3,
    WindowSmaller = 4,
    VideoMoveUp = 5,
    VideoMoveDown = 6,
    VideoMoveRight = 7,
    VideoMoveLeft = 8,
    VideoStretchLess = 9,
    VideoStretchMore = 10,
    VolumeUp = 11,
    VolumeDown = 12,
    SeekForward = 13,
    SeekBackward = 14,
    ToggleMute = 15,
    PreviousFile = 16,
    NextFile = 17,
    Minimize = 18,
    OpenFile = 19,
    Aspect4x3 = 20,
    Aspect16x9 = 21,
    AspectOriginal = 22,
    CycleAspect = 23,
    NextFrame = 24,
    ToggleFullScreen = 25,
    ToggleInfo = 26,
    LeaveFullScreen = 27,
    TogglePassword = 28,
    Snapshot = 29,
    RateDown = 30,
    ToggleRepeatFragment = 31,
    RateUp = 32,
    SubtitleDelayPlus = 33,
    SubtitleDelayMinus = 34,
    BrightnessUp = 35,
    BrightnessDown = 36,
};

inline constexpr uint8_t kKeyActionCount = 36;

enum class AppCommandAction : uint8_t {
    None = 0,
    Play = 1,
    Pause = 2,
    PlayPause = 3,
    Stop = 4,
    NextTrack = 5,
    PreviousTrack = 6,
    VolumeUp = 7,
    VolumeDown = 8,
    Mute = 9,
    FastForward = 10,
    Rewind = 11,
    Open = 12,
    Close = 13,
};

// Codes outside 27..221 and unmapped codes give None.
KeyAction KeyActionForKey(unsigned virtual_key);
// Codes above 36 give None; PreviousFile and ToggleRepeatFragment give None
// on auto-repeat.
KeyAction FilterKeyRepeat(KeyAction action, bool repeat);
// The action of an application command; None outside 8..50 and unmapped.
AppCommandAction AppCommandActionFor(unsigned command);
