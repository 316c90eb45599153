/*
 * Recognises camera recordings by the shape of the file name alone, without opening the file. The
 * path is cut down to its stem, upper-cased into a fixed buffer and tried against one pattern
 * after another until one fits. A pattern must cover the whole stem, so extra text before or after
 * it means no match. The helpers check length and digits before they convert or index anything.
 */
#include "player/subtitles/camera_names.h"

#include <array>
#include <string_view>

namespace player_core {
namespace {

// Accepts ASCII digits only, which Number relies on when it subtracts L'0'.
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// True for empty text, so callers fix the length first.
bool AllDigits(std::wstring_view text) {
    for (wchar_t c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// Checks nothing itself: callers pass at most four characters that AllDigits has accepted, so the
// value cannot overflow.
int Number(std::wstring_view digits) {
    int value = 0;
    for (wchar_t c : digits) value = value * 10 + (c - L'0');
    return value;
}

// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 and 2024, but
// 28 in 2100.
int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

// YYYYMMDDhhmmss, or YYYYMMDD_hhmmss (the underscore is the ninth character).
bool IsDateStamp(std::wstring_view text) {
    std::wstring_view date;
    std::wstring_view time;
    if (text.size() == 14) {
        date = text.substr(0, 8);
        time = text.substr(8);
    } else if (text.size() == 15 && text[8] == L'_') {
        date = text.substr(0, 8);
        time = text.substr(9);
    } else {
        return false;
    }
    if (!AllDigits(date) || !AllDigits(time)) return false;
    const int year = Number(date.substr(0, 4));
    const int month = Number(date.substr(4, 2));
    const int day = Number(date.substr(6, 2));
    // The month is checked before DaysInMonth uses it as an index.
    if (year < 1970 || year > 2199 || month < 1 || month > 12) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    return Number(time.substr(0, 2)) <= 23 && Number(time.substr(2, 2)) <= 59 && Number(time.substr(4, 2)) <= 59;
}

// The exact length makes substr valid and turns down longer numbers: IMG_ with four digits needs 8
// characters, and IMG_12345 has 9.
bool PrefixThenDigits(std::wstring_view stem, std::wstring_view prefix, size_t digits) {
    return stem.size() == prefix.size() + digits && stem.substr(0, prefix.size()) == prefix &&
           AllDigits(stem.substr(prefix.size()));
}

// VID_20240101_101010_00_012: a date stamp, "_", two of 0/1, "_", 3 digits.
bool IsDateStampWithClipNumber(std::wstring_view rest) {
    // 22 is 15 for the stamp plus 1 + 2 + 1 + 3, so only the form with an underscore fits. The
    // size check also guards the indexing below.
    if (rest.size() != 22 || !IsDateStamp(rest.substr(0, 15))) return false;
    const auto binary = [](wchar_t c) { return c == L'0' || c == L'1'; };
    return rest[15] == L'_' && binary(rest[16]) && binary(rest[17]) && rest[18] == L'_' && AllDigits(rest.substr(19));
}

}  // namespace

bool IsCameraRecordingName(const wchar_t* path, size_t length) {
    if (path == nullptr || length == 0) return false;
    std::wstring_view name(path, length);
    const size_t separator = name.find_last_of(L"/\\");
    // The folder goes first, or a dot in a folder name could be taken for the extension's.
    if (separator != std::wstring_view::npos) name.remove_prefix(separator + 1);
    const size_t dot = name.rfind(L'.');
    const std::wstring_view raw_stem = dot == std::wstring_view::npos ? name : name.substr(0, dot);
    // The limit equals the size of buffer below; change both together.
    if (raw_stem.empty() || raw_stem.size() > 64) return false;
    wchar_t buffer[64];
    for (size_t i = 0; i < raw_stem.size(); ++i) {
        const wchar_t c = raw_stem[i];
        // Only a to z change, independent of the locale.
        buffer[i] = c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    }
    const std::wstring_view stem(buffer, raw_stem.size());

    if (PrefixThenDigits(stem, L"C", 4) || PrefixThenDigits(stem, L"DSC", 5) || PrefixThenDigits(stem, L"GOPR", 4))
        return true;
    for (std::wstring_view prefix : {L"GX", L"GH", L"GP", L"GS", L"GL"})
        if (PrefixThenDigits(stem, prefix, 6)) return true;
    for (std::wstring_view prefix : {L"MVI_", L"IMG_", L"MOV_", L"DSC_", L"DSCN", L"DSCF", L"DJI_"})
        if (PrefixThenDigits(stem, prefix, 4)) return true;
    if (IsDateStamp(stem)) return true;
    for (std::wstring_view prefix : {L"VID_", L"MOV_", L"IMG_", L"LRV_", L"PRO_VID_"}) {
        // Needs at least one character after the prefix.
        if (stem.size() <= prefix.size() || stem.substr(0, prefix.size()) != prefix) continue;
        const std::wstring_view rest = stem.substr(prefix.size());
        if (IsDateStamp(rest) || IsDateStampWithClipNumber(rest)) return true;
    }
    return false;
}

}  // namespace player_core
