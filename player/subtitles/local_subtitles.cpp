/*
 * Scans a movie's folder for subtitle files, keeps them in a list with the latest insertion first,
 * and picks the one to load. The order of the extension table drives both halves in opposite ways:
 * the scan inserts at the front, so later extensions end up ahead, while the search for a file
 * named like the movie stops at the first extension that hits. File access goes through the
 * services object passed in, and no state is kept between calls. The choice asks the file system
 * again, so it does not depend on the scan having listed the file.
 */
#include "player/subtitles/local_subtitles.h"

#include <array>
#include <string_view>

namespace {

// Order is priority here. The entries must stay lower-case with their dot, because the scan
// compares an entry directly with L".txt".
constexpr std::array<std::wstring_view, 6> kSubtitleExtensions = {L".txt", L".sub", L".srt", L".ssa", L".smi", L".ass"};
constexpr uint64_t kTextTestBytes = 8192;

// Only A to Z change, so the result does not depend on the locale.
wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool EqualsAsciiIgnoringCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"/\\"); }

// From the last "." after the last separator; empty when there is none.
std::wstring_view ExtensionOf(std::wstring_view path) {
    const size_t separator = LastSeparator(path);
    const size_t dot = path.rfind(L'.');
    // A dot before the last separator belongs to a folder: "a.b\movie" has no extension. The
    // returned view points into the caller's string.
    if (dot == std::wstring_view::npos || (separator != std::wstring_view::npos && dot < separator)) return {};
    return path.substr(dot);
}

// MicroDVD and MPL2 lines start with "{" or "[": at least four lines, the
// first two starting so.
bool LooksLikeSubtitleText(const std::vector<uint8_t>& bytes) {
    std::wstring text;
    size_t start = 0;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // A trailing odd byte is dropped. The pair 7B 00 becomes 0x007B, which is "{".
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<wchar_t>(bytes[i] | bytes[i + 1] << 8));
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<wchar_t>(bytes[i] << 8 | bytes[i + 1]));
    } else {
        if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
        // Widening single bytes is enough for UTF-8 too, since the line feeds and brackets looked
        // for never occur inside a multi-byte sequence.
        for (size_t i = start; i < bytes.size(); ++i) text.push_back(static_cast<wchar_t>(bytes[i]));
    }
    std::array<std::wstring_view, 4> lines;
    size_t count = 0;
    std::wstring_view rest(text);
    while (count < lines.size()) {
        const size_t lf = rest.find(L'\n');
        // The rest counts as a line even when empty, so three line feeds already give four lines.
        if (lf == std::wstring_view::npos) {
            lines[count++] = rest;  // text after the last LF
            break;
        }
        std::wstring_view line = rest.substr(0, lf);
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        lines[count++] = line;
        rest.remove_prefix(lf + 1);
    }
    const auto opens = [](std::wstring_view line) { return !line.empty() && (line[0] == L'[' || line[0] == L'{'); };
    return count >= 4 && opens(lines[0]) && opens(lines[1]);
}

}  // namespace

namespace player_core {

void FindLocalSubtitles(const std::wstring& media_path, LocalSubtitleServices& services,
                        std::vector<LocalSubtitleCandidate>* out) {
    if (out == nullptr) return;
    // Cleared before the checks, so a failed scan leaves an empty list rather than the previous
    // movie's.
    out->clear();
    const size_t separator = LastSeparator(media_path);
    if (separator == std::wstring::npos || !services.IsFile(media_path)) return;
    // The separator is kept, so folder and name join by plain concatenation.
    const std::wstring folder = media_path.substr(0, separator + 1);
    std::vector<std::wstring> names;
    if (!services.ListFolderFiles(folder, &names)) return;
    std::vector<uint8_t> prefix;
    // Extensions form the outer loop: with Movie.ass listed before Movie.srt, the .srt pass still
    // runs first and Movie.ass is then inserted ahead of it.
    for (std::wstring_view extension : kSubtitleExtensions) {
        for (const std::wstring& name : names) {
            if (!EqualsAsciiIgnoringCase(ExtensionOf(name), extension)) continue;
            const std::wstring path = folder + name;
            if (!services.IsFile(path)) continue;
            // Only .txt files are opened; the other extensions are accepted by name.
            if (extension == L".txt" &&
                (!services.ReadFilePrefix(path, kTextTestBytes, &prefix) || !LooksLikeSubtitleText(prefix)))
                continue;
            AddLocalSubtitleCandidate(out, path, name, services);
        }
    }
}

void AddLocalSubtitleCandidate(std::vector<LocalSubtitleCandidate>* list, const std::wstring& path,
                               const std::wstring& name, LocalSubtitleServices& services) {
    if (list == nullptr || path.empty() || name.empty()) return;
    // A path already listed keeps its place and its label.
    for (const LocalSubtitleCandidate& entry : *list)
        if (services.SameName(entry.path, path)) return;
    list->insert(list->begin(), LocalSubtitleCandidate{path, name});
}

bool FindSubtitleBesideMedia(const std::wstring& media_path, LocalSubtitleServices& services, std::wstring* out) {
    if (out == nullptr) return false;
    out->clear();
    for (std::wstring_view extension : kSubtitleExtensions) {
        // The view is copied into a string because ReplaceExtension needs a terminated pointer;
        // the temporary lives until the call returns.
        const std::wstring candidate = ReplaceExtension(media_path, std::wstring(extension).c_str());
        if (services.IsFile(candidate)) {
            *out = candidate;
            return true;
        }
    }
    return false;
}

std::wstring ChooseLocalSubtitle(const std::wstring& media_path, const std::vector<LocalSubtitleCandidate>& candidates,
                                 LocalSubtitleServices& services) {
    std::wstring beside;
    // This can return a file absent from `candidates`, such as a .txt that failed the text test.
    if (FindSubtitleBesideMedia(media_path, services, &beside)) return beside;
    return candidates.empty() ? std::wstring() : candidates.front().path;
}

}  // namespace player_core

bool IsSubtitleFileName(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    // A dot in a folder name does no harm: the tail then contains a separator and equals no known
    // extension.
    const std::wstring_view extension = std::wstring_view(name).substr(dot);
    for (std::wstring_view known : kSubtitleExtensions)
        if (EqualsAsciiIgnoringCase(extension, known)) return true;
    return false;
}

std::wstring ReplaceExtension(const std::wstring& path, const wchar_t* extension) {
    // An empty path stays empty instead of turning into a bare ".srt".
    if (extension == nullptr || path.empty()) return path;
    const std::wstring_view current = ExtensionOf(path);
    // Only the last extension goes: "movie.part.mkv" with ".txt" becomes "movie.part.txt".
    return path.substr(0, path.size() - current.size()) + extension;
}
