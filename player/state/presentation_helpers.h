#pragma once

// Small pure helpers that turn playback state into what the user sees.

#include <cstdint>
#include <functional>
#include <string>

// Given an ASCII key and the Polish default text, the text of the active
// language. Must be set.
using TextLookup = std::function<std::wstring(const char* key, const wchar_t* polish_default)>;

// What the time labels show.
struct TimeDisplay {
    int64_t time_ms = 0;       // the current time shown
    int64_t length_ms = 0;     // never negative
    int64_t remaining_ms = 0;  // length - time, never negative
};

// The OSD text for a network media that failed: the radio station, else
// an interrupted playback when it had started, else the URL.
std::wstring PlaybackErrorText(bool radio_station, bool started, const TextLookup& lookup);

// "hh:mm:ss" of a time in milliseconds; negative counts as 0, and the hour
// field grows past two digits.
std::wstring FormatHms(int64_t ms);
// Placeholder: the presentation helpers replace these (bodies in
// player/app/input_placeholders.cpp).
std::wstring AspectFeedbackText(const char* ratio, const TextLookup& lookup);
// 14 px per wheel message in its direction, within 125..420.
int32_t StepPreviewHeight(int32_t height, int delta, float aspect);

// The feedback of a relative seek: the direction's label, the step in whole
// seconds (at least 1) and the new time's percentage of the length; empty
// for a step of 0.
std::wstring SeekFeedbackText(int delta_ms, int64_t time_ms, int64_t length_ms, const TextLookup& lookup);
