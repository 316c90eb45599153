#pragma once

// Small pure helpers that turn playback state into what the user sees.

#include <cstdint>
#include <string>

// "hh:mm:ss" of a time in milliseconds; negative counts as 0, and the hour
// field grows past two digits.
std::wstring FormatHms(int64_t ms);
