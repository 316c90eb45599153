/*
 * Guesses which file should play after a given one by deriving paths from its name and asking the
 * file system about them. Two of the searches raise digits in the path and test the result,
 * exactly or through a wildcard; the third takes the listing order as it comes. No state is kept
 * between calls and disk access goes through the services passed in, so the searches are
 * independent. A miss is a default candidate with an empty path, which callers must test first.
 */
#include "player/media/next_file_search.h"

#include <cstddef>

namespace player_core {

// Entries need their leading dot, since the folder search compares them with the text from a
// name's last dot onward. The bound 55 is repeated in the header, so both change together with the
// list.
const wchar_t* const kMediaExtensions[55] = {
    L".rm",  L".avi",  L".mpg",  L".mp4",  L".asf",  L".mpa", L".mpeg", L".mpe",  L".mov",  L".m2p", L".m2v",
    L".wmv", L".mkv",  L".divx", L".ogm",  L".vob",  L".qt",  L".asx",  L".flv",  L".m2ts", L".3gp", L".ifo",
    L".flh", L".tp",   L".ts",   L".k3g",  L".m4b",  L".cdk", L".amv",  L".avs",  L".3g2",  L".mts", L".7z",
    L".m4v", L".webm", L".rmvb", L".264",  L".wav",  L".mp3", L".m3u",  L".mid",  L".cda",  L".wma", L".ogg",
    L".amr", L".flac", L".wpl",  L".ape",  L".mka",  L".ajf", L".ajff", L".au",   L".aac",  L".mpc", L".ac3",
};

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t UpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Keeps the length, so a position found in the upper-cased copy is valid in the original text too;
// FindNextEpisode relies on this for the folder.
std::wstring UpperAscii(const std::wstring& text) {
    std::wstring upper = text;
    for (wchar_t& c : upper) c = UpperAscii(c);
    return upper;
}

bool EqualNoCaseAscii(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return i == a.size() && b[i] == L'\0';
}

std::wstring NamePart(const std::wstring& path) {
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

int32_t DigitsValue(const std::wstring& text, size_t at, size_t count) {
    int32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value * 10 + (text[at + i] - L'0');
    return value;
}

// Position of the first "S##E##" of an upper-cased text, npos when none.
size_t FindSeasonEpisode(const std::wstring& upper) {
    // Adding to i instead of subtracting from size() keeps a text shorter than six characters from
    // wrapping the unsigned bound.
    for (size_t i = 0; i + 6 <= upper.size(); ++i) {
        if (upper[i] == L'S' && IsDigit(upper[i + 1]) && IsDigit(upper[i + 2]) && upper[i + 3] == L'E' &&
            IsDigit(upper[i + 4]) && IsDigit(upper[i + 5])) {
            return i;
        }
    }
    return std::wstring::npos;
}

NextFileCandidate Candidate(std::wstring path, int32_t kind, int32_t number, int32_t season, wchar_t season_char) {
    NextFileCandidate candidate;
    candidate.path = std::move(path);
    candidate.kind = kind;
    candidate.number = number;
    candidate.season = season;
    candidate.season_char = season_char;
    return candidate;
}

// One pass of the numbered walk over `text`; empty when nothing was found.
NextFileCandidate NumberedPass(NextFileServices& services, const std::wstring& text) {
    // Runs from the last character to the first, so the extension and the file name's digits are
    // tried before the folders'.
    for (size_t k = text.size(); k-- > 0;) {
        const wchar_t c = text[k];
        if (IsDigit(c)) {
            // A digit followed by another is read as a pair, so "ep19" first tries 9 + 1 as
            // "ep110" and one step later 19 + 1 as "ep20".
            const size_t width = k + 1 < text.size() && IsDigit(text[k + 1]) ? 2 : 1;
            const int32_t n = DigitsValue(text, k, width) + 1;
            const std::wstring number = PadNumber(n, static_cast<int32_t>(width));
            const std::wstring head = text.substr(0, k) + number;
            const std::wstring attempt = head + text.substr(k + width);
            if (services.IsFile(attempt)) {
                // For SxxEyy, k is the first episode digit: E sits at k - 1, the season's last
                // digit at k - 2 and S at k - 4. "S01E09" thus gives "S01E10" with season
                // character '1'.
                const bool season = k >= 5 && (text[k - 1] == L'E' || text[k - 1] == L'e') &&
                                    (text[k - 4] == L'S' || text[k - 4] == L's');
                return season ? Candidate(attempt, 2, n, 0, text[k - 2]) : Candidate(attempt, 1, n, 0, L' ');
            }
            std::wstring found;
            // A digit, one other character and this digit, as in "S2E9", also allow a changed
            // tail: "S2E10*.*" finds "S2E10.x.avi".
            if (k >= 2 && IsDigit(text[k - 2]) && !IsDigit(text[k - 1]) &&
                FindFirstMatchingFile(services, head + L"*.*", &found)) {
                return Candidate(found, 2, n, 0, text[k - 2]);
            }
        } else if (c == L'A' || c == L'a') {
            std::wstring attempt = text;
            // Only the step from a to b exists, reported as part 2. The a of ".avi" takes part as
            // well, so "film1.avi" tries "film1.bvi" before "film2.avi".
            attempt[k] = L'b';
            if (services.IsFile(attempt)) return Candidate(attempt, 1, 2, 0, L' ');
        }
    }
    return {};
}

}  // namespace

std::wstring PadNumber(int32_t number, int32_t width) {
    std::wstring text = std::to_wstring(number);
    if (static_cast<int32_t>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), L'0');
    return text;
}

bool FindFirstMatchingFile(NextFileServices& services, const std::wstring& pattern, std::wstring* path) {
    if (pattern.empty()) return false;
    for (const NextFileEntry& entry : services.ListFolder(pattern)) {
        if (entry.is_directory) continue;
        if (path != nullptr) *path = services.JoinPath(services.FolderOf(pattern), entry.name);
        return true;
    }
    return false;
}

bool FindFirstMatchingFolder(NextFileServices& services, const std::wstring& pattern, std::wstring* path) {
    if (pattern.empty()) return false;
    for (const NextFileEntry& entry : services.ListFolder(pattern)) {
        if (!entry.is_directory || entry.name == L"." || entry.name == L"..") continue;
        if (path != nullptr) {
            *path = services.WithTrailingSeparator(services.JoinPath(services.FolderOf(pattern), entry.name));
        }
        return true;
    }
    return false;
}

NextFileCandidate FindNextEpisode(NextFileServices& services, const std::wstring& path) {
    if (path.empty()) return {};
    const std::wstring name = NamePart(path);
    const std::wstring folder = services.FolderOf(path);
    const size_t dot = name.rfind(L'.');
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);

    const std::wstring upper = UpperAscii(name);
    const size_t i = FindSeasonEpisode(upper);
    if (i == std::wstring::npos) return {};
    const int32_t season = DigitsValue(upper, i + 1, 2);
    const int32_t next = DigitsValue(upper, i + 4, 2) + 1;
    // Upper-cased, so the listing has to ignore case. What stood between the number and the
    // extension becomes "*": "show.s02e09.mkv" asks for "SHOW.S02E10*.mkv".
    const std::wstring file_pattern = upper.substr(0, i + 4) + PadNumber(next, 2) + L"*" + extension;

    std::wstring found;
    if (FindFirstMatchingFile(services, services.JoinPath(folder, file_pattern), &found)) {
        return Candidate(found, 3, next, season, L' ');
    }

    const size_t j = FindSeasonEpisode(UpperAscii(folder));
    if (j == std::wstring::npos) return {};
    const int32_t folder_season = DigitsValue(folder, j + 1, 2);
    const int32_t folder_next = DigitsValue(folder, j + 4, 2) + 1;
    const std::wstring partial = folder.substr(0, j + 4) + PadNumber(folder_next, 2);
    // Keeps the rest of the folder path: "Show.S01E05.1080p\" becomes "Show.S01E06.1080p\".
    const std::wstring sibling = services.WithTrailingSeparator(partial + folder.substr(j + 6));
    if (services.IsDirectory(sibling)) {
        if (FindFirstMatchingFile(services, services.JoinPath(sibling, file_pattern), &found)) {
            return Candidate(found, 3, folder_next, folder_season, L' ');
        }
        // An existing exact sibling settles the search even without the episode in it; the
        // wildcard below is for when that folder is absent.
        return {};
    }
    // `partial` ends right after the new number, so its last part plus "*" finds a folder such as
    // "Show.S01E06.720p" in the parent.
    const std::wstring parent = services.FolderOf(partial);
    std::wstring next_folder;
    if (!parent.empty() &&
        FindFirstMatchingFolder(services, services.JoinPath(parent, NamePart(partial) + L"*"), &next_folder) &&
        FindFirstMatchingFile(services, services.JoinPath(next_folder, file_pattern), &found)) {
        return Candidate(found, 3, folder_next, folder_season, L' ');
    }
    return {};
}

NextFileCandidate FindNextNumberedFile(NextFileServices& services, const std::wstring& path) {
    if (path.empty()) return {};
    const std::wstring folder = services.FolderOf(path);
    std::wstring alternative;
    // The folder ends in a separator, so its name's last character is at size() - 2: "CD1\" leads
    // to "CD2\".
    if (folder.size() >= 3 && folder[folder.size() - 2] == L'1') {
        const std::wstring sibling = services.WithTrailingSeparator(folder.substr(0, folder.size() - 2) + L"2");
        if (services.IsDirectory(sibling)) alternative = services.JoinPath(sibling, NamePart(path));
    }
    NextFileCandidate candidate = NumberedPass(services, path);
    // The path as given goes first; inside "CD2" the numbers are raised again, so "CD1\movie1.avi"
    // can lead to "CD2\movie2.avi".
    if (candidate.path.empty() && !alternative.empty()) candidate = NumberedPass(services, alternative);
    return candidate;
}

NextFileCandidate FindNextFileInFolder(NextFileServices& services, const std::wstring& path) {
    if (path.empty()) return {};
    const std::wstring folder = services.FolderOf(path);
    if (folder.empty()) return {};
    const std::wstring name = NamePart(path);
    bool current_seen = false;
    for (const NextFileEntry& entry : services.ListFolder(services.JoinPath(folder, L"*.*"))) {
        if (entry.is_directory) continue;
        // Entries up to and including the current file are passed over. If it isn't listed,
        // nothing qualifies, and there is no wrap to the start.
        if (!current_seen) {
            current_seen = services.SameName(entry.name, name);
            continue;
        }
        const size_t dot = entry.name.rfind(L'.');
        if (dot == std::wstring::npos) continue;
        const std::wstring extension = entry.name.substr(dot);
        for (const wchar_t* media : kMediaExtensions) {
            if (EqualNoCaseAscii(extension, media)) {
                return Candidate(services.JoinPath(folder, entry.name), 4, 0, 0, L' ');
            }
        }
    }
    return {};
}

}  // namespace player_core
