/*
 * Turns the last part of a path into search words by finding a marker in it and keeping the text
 * before that marker. An episode tag is looked for across the whole name first, and a year only
 * when no tag turns up, so the result carries a season and episode or a year, not both. Both scans
 * begin at index 1, which leaves at least one character before the marker. A name with neither
 * marker gives the default query.
 */
#include "player/subtitles/release_name.h"

#include <algorithm>

namespace player::core::subtitle_services {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsSeparator(wchar_t c) { return c == L' ' || c == L'.' || c == L'_' || c == L'\t'; }
int32_t TwoDigits(const std::wstring& s, size_t i) { return (s[i] - L'0') * 10 + (s[i + 1] - L'0'); }

}  // namespace

int32_t ReleaseYearAt(const std::wstring& name, size_t index) {
    // The index test comes first because the unsigned subtraction after it would wrap for an index
    // past the end.
    if (index >= name.size() || name.size() - index < 5 || name[index] != L'.') return 0;
    int32_t year = 0;
    for (size_t i = index + 1; i < index + 5; ++i) {
        if (!IsDigit(name[i])) return 0;
        year = year * 10 + (name[i] - L'0');
    }
    if (index + 5 < name.size() && name[index + 5] != L'.') return 0;
    return year >= 1800 && year <= 2099 ? year : 0;
}

std::wstring CollapseSeparators(const std::wstring& name, size_t count) {
    std::wstring out;
    bool pending = false;
    for (size_t i = 0; i < std::min(count, name.size()); ++i) {
        const wchar_t c = name[i];
        if (IsSeparator(c)) {
            // A separator counts only once text has been written, which drops leading ones; a
            // trailing run stays pending and is not written.
            pending = pending || !out.empty();
            continue;
        }
        if (pending) out += L' ';
        out += c;
        pending = false;
    }
    return out;
}

ReleaseQuery ParseReleaseName(const std::wstring& media_path) {
    const size_t slash = media_path.find_last_of(L"/\\");
    const std::wstring name = slash == std::wstring::npos ? media_path : media_path.substr(slash + 1);
    const size_t length = name.size();

    if (length > 8) {
        // The tag fills p to p + 7, so the last start is length - 8; the length test above keeps
        // that from wrapping.
        for (size_t p = 1; p <= length - 8; ++p) {
            if (name[p] == L'.' && (name[p + 1] == L'S' || name[p + 1] == L's') && IsDigit(name[p + 2]) &&
                IsDigit(name[p + 3]) && (name[p + 4] == L'E' || name[p + 4] == L'e') && IsDigit(name[p + 5]) &&
                IsDigit(name[p + 6]) && name[p + 7] == L'.') {
                ReleaseQuery result;
                result.season = TwoDigits(name, p + 2);
                result.episode = TwoDigits(name, p + 5);
                // A year right before the tag is cut off with it but not reported: in
                // "Show.Name.2019.S01E02.1080p.mkv" p is 14 and the year check at 9 succeeds,
                // leaving "Show Name".
                const size_t cut = p >= 5 && ReleaseYearAt(name, p - 5) != 0 ? p - 5 : p;
                result.query = CollapseSeparators(name, cut);
                return result;
            }
        }
    }

    if (length > 1) {
        for (size_t p = 1; p + 4 < length; ++p) {
            if (const int32_t year = ReleaseYearAt(name, p)) {
                ReleaseQuery result;
                result.query = CollapseSeparators(name, p);
                result.year = year;
                return result;
            }
        }
    }
    return {};
}

}  // namespace player::core::subtitle_services
