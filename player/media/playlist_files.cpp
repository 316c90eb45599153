/*
 * Reads .pls and .m3u playlists into rows and writes rows back as .pls text. LoadPlaylistFile
 * picks the format by extension, splits the bytes into trimmed lines and passes what it finds to
 * KeepEntry, which resolves an entry against the list's own location and drops what may not be
 * played. A list that came from a URL gets a stricter filter that does not touch the disk. File
 * tests, path tests and text conversion go through PlaylistServices. SerializePls and the .pls
 * reader must agree on numbering and on how an empty list looks.
 */
#include "player/media/playlist_files.h"

#include <cstdlib>
#include <cwctype>
#include <string_view>
#include <utility>

namespace player_core {
namespace {

// 139 extensions, each between single blanks.
constexpr wchar_t kPlaylistMediaExtensions[] =
    L" mp3 mpga mp2 mpa m2a mp1 aac adts adt m4a m4b alac flac wav wave w64 aif aiff aifc caf au snd oga ogg"
    L" opus spx mka wma ac3 a52 eac3 ec3 dts dtshd thd truehd mlp ape wv mpc mpp mpplus tta tak amr awb ra"
    L" mid midi kar rmi dsf dff 3ga aob voc oma qcp vqf xa mkv mk3d mp4 mpeg4 m4v mov qt avi webm mpeg mpg"
    L" mpe mpeg1 mpeg2 m1v m2v mp2v mpv2 m2p vob evo vro ts m2t m2ts mts mt2s tp tts tod amrec wmv wm asf"
    L" flv f4v dv dif divx 3gp 3gpp k3g 3g2 3gp2 rm rmvb ogm ogv ogx mxf 264 h264 avc 265 h265 hevc mp4v"
    L" mjpeg mjpg amv bik bk2 dav drc dvr-ms gvi gxf mtv mxg nsv nuv rec rpl skm thp txd vp6 wtv xesc ";

// Changes A to Z only, so the bytes of UTF-8 characters pass through intact.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::wstring LowerWide(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// With a start of 0, rfind can match only at the beginning and does not scan the text.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The bytes without a UTF-8 BOM, split at LF, each line trimmed.
std::vector<std::string> TrimmedLines(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    // Left in place, the mark would become part of the first line, and a leading [playlist] or
    // #EXTINF would not be recognised.
    if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        text.erase(0, 3);
    }
    std::vector<std::string> lines;
    size_t start = 0;
    // A final LF adds no empty line: "a\nb\n" gives a and b. The CR of a CRLF goes with the trim.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(TrimSpaces(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

bool SplitKeyValue(const std::string& line, std::string* key, std::string* value) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    *key = LowerAscii(TrimSpaces(line.substr(0, equals)));
    *value = TrimSpaces(line.substr(equals + 1));
    return true;
}

bool AllDigits(const std::string& text) {
    // Empty is not a number, so a bare "file" key does not count as an entry.
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A .pls without entries is a list only when it says so: what SerializePls
// writes for an empty playlist.
bool IsExplicitlyEmptyPls(const std::vector<uint8_t>& bytes) {
    bool seen_playlist = false;
    bool in_playlist = false;
    bool count_seen = false;
    for (const std::string& raw : TrimmedLines(bytes)) {
        const std::string line = LowerAscii(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Another section switches this off again, and its keys are then ignored.
            in_playlist = line == "[playlist]";
            seen_playlist = seen_playlist || in_playlist;
            continue;
        }
        std::string key;
        std::string value;
        if (!in_playlist || !SplitKeyValue(line, &key, &value)) continue;
        if (key == "numberofentries") {
            // A second count refuses the list even when it is 0, and so does a value such as 00.
            if (count_seen || value != "0") return false;
            count_seen = true;
        } else if ((StartsWith(key, "file") && AllDigits(key.substr(4))) ||
                   (StartsWith(key, "title") && AllDigits(key.substr(5)))) {
            return false;
        }
    }
    return seen_playlist && count_seen;
}

// Keeps an entry that is a URL or an existing media file; a list named by a
// URL keeps only what IsAllowedNetworkEntry lets through, before any probe.
void KeepEntry(PlaylistServices& services, const std::wstring& list_path, bool network_list,
               const std::wstring& entry, const std::wstring& title, std::vector<PlaylistRow>* out) {
    // A relative entry that cannot be resolved against a URL comes back empty and fails the
    // network test below.
    const std::wstring resolved = ResolvePlaylistEntryPath(services, list_path, entry);
    // A local path named by a network list has no "://", so it is dropped before IsFile could look
    // at the disk. In a local list a URL needs no media extension, but a file does.
    if (network_list) {
        if (!IsAllowedNetworkEntry(resolved, false)) return;
    } else if (!services.IsUrl(resolved) && !(services.IsFile(resolved) && IsMediaFileName(resolved))) {
        return;
    }
    PlaylistRow row;
    row.title = title.empty() ? FileNamePart(resolved) : title;
    row.path = resolved;
    out->push_back(std::move(row));
}

void AppendLineSafe(std::string* text, const std::string& value) {
    // A line break in a title would start a new line in the .pls, where the rest could be read as
    // another key.
    for (char c : value) text->push_back(c == '\r' || c == '\n' ? ' ' : c);
}

}  // namespace

std::string TrimSpaces(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    // Text made up of blanks ends here, so the search from the back is sure to find a character.
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::vector<PlsEntry> ParsePlsText(PlaylistServices& services, const std::vector<uint8_t>& bytes) {
    // Slot 0 is never read.
    std::vector<std::pair<std::string, std::string>> table(1);
    for (const std::string& line : TrimmedLines(bytes)) {
        std::string key;
        std::string value;
        if (!SplitKeyValue(line, &key, &value)) continue;
        bool is_file = false;
        std::string number;
        if (StartsWith(key, "file")) {
            is_file = true;
            number = key.substr(4);
        } else if (StartsWith(key, "title")) {
            number = key.substr(5);
        } else {
            continue;
        }
        // strtol gives 0 without digits and the largest long on overflow, so the range test below
        // rejects both. The upper bound also limits how far one line can grow the table.
        const long n = std::strtol(number.c_str(), nullptr, 10);
        if (n < 1 || n > 9999) continue;
        // The number is the slot, so File7 alone grows the table to 8. File and Title lines may
        // come in any order, and a repeated key replaces the earlier value.
        if (table.size() < static_cast<size_t>(n) + 1) table.resize(static_cast<size_t>(n) + 1);
        (is_file ? table[static_cast<size_t>(n)].first : table[static_cast<size_t>(n)].second) = value;
    }
    std::vector<PlsEntry> entries;
    // Entries come out by number, not by their place in the text. Gaps and titles without a file
    // are skipped.
    for (size_t n = 1; n < table.size(); ++n) {
        const std::string file = TrimSpaces(table[n].first);
        if (file.empty()) continue;
        std::string title = TrimSpaces(table[n].second);
        if (title.empty()) title = file;
        entries.push_back({services.Utf8ToWide(title.c_str()), services.Utf8ToWide(file.c_str())});
    }
    return entries;
}

bool LoadPlaylistFile(PlaylistServices& services, const std::wstring& list_path, const std::vector<uint8_t>& bytes,
                      std::vector<PlaylistRow>* out) {
    // Leaves *out as it was; later failures return with it cleared or empty.
    if (out == nullptr || bytes.empty()) return false;
    out->clear();
    const bool network_list = services.IsUrl(list_path);
    if (HasExtensionNoCase(list_path, L".pls")) {
        const std::vector<PlsEntry> entries = ParsePlsText(services, bytes);
        // Lets a saved empty playlist load as a success with no rows. A list whose entries were
        // all filtered out fails instead.
        if (entries.empty()) return IsExplicitlyEmptyPls(bytes);
        for (const PlsEntry& entry : entries) {
            KeepEntry(services, list_path, network_list, entry.path, entry.title, out);
        }
        return !out->empty();
    }
    if (!HasExtensionNoCase(list_path, L".m3u")) return false;
    std::wstring pending_title;
    for (const std::string& line : TrimmedLines(bytes)) {
        // The title starts after the first comma, so "#EXTINF:12,A, B" gives "A, B". It waits for
        // the next entry line.
        if (line.size() >= 8 && StartsWith(LowerAscii(line.substr(0, 8)), "#extinf:")) {
            const size_t comma = line.find(',');
            pending_title =
                comma == std::string::npos ? std::wstring() : services.Utf8ToWide(line.substr(comma + 1).c_str());
            continue;
        }
        // Blank lines and other comments do not use up the waiting title.
        if (line.empty() || line[0] == '#') continue;
        KeepEntry(services, list_path, network_list, services.Utf8ToWide(line.c_str()), pending_title, out);
        // Cleared even if the entry was dropped, or its title would pass to the next one.
        pending_title.clear();
    }
    return !out->empty();
}

std::vector<uint8_t> SerializePls(PlaylistServices& services, const std::vector<PlaylistRow>& rows) {
    std::string text = "[playlist]\r\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        // Counts from 1, because ParsePlsText refuses number 0.
        const std::string n = std::to_string(i + 1);
        text += "File" + n + "=";
        AppendLineSafe(&text, services.WideToUtf8(rows[i].path));
        text += "\r\nTitle" + n + "=";
        AppendLineSafe(&text, services.WideToUtf8(rows[i].title));
        text += "\r\nLength" + n + "=-1\r\n";
    }
    // With no rows this writes the count of 0 that IsExplicitlyEmptyPls looks for.
    text += "NumberOfEntries=" + std::to_string(rows.size()) + "\r\nVersion=2\r\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::wstring ResolvePlaylistEntryPath(PlaylistServices& services, const std::wstring& list_path,
                                      const std::wstring& entry) {
    // Must come first: a full URL or absolute path does not depend on where the list is.
    if (services.IsUrl(entry) || services.IsAbsolutePath(entry)) return entry;
    if (services.IsUrl(list_path)) return ResolveRelativeUrl(list_path, entry);
    // Joined with nothing between, so the separator has to come from FolderOf.
    return services.FolderOf(list_path) + entry;
}

std::wstring ResolveRelativeUrl(const std::wstring& base, const std::wstring& ref) {
    if (ref.empty() || base.size() < 3) return std::wstring();
    const size_t c = base.find(L"://");
    if (c == std::wstring::npos) return std::wstring();
    if (ref.size() >= 2 && ref.compare(0, 2, L"//") == 0) return base.substr(0, c + 1) + ref;
    const size_t host = c + 3;
    const size_t origin_end = base.find_first_of(L"/#?", host);
    const std::wstring origin = origin_end == std::wstring::npos ? base : base.substr(0, origin_end);
    if (ref[0] == L'/') return origin + ref;
    // The query goes before the search for the last slash, since it may contain slashes of its
    // own.
    const size_t cut = base.find_first_of(L"#?", host);
    const std::wstring cut_base = cut == std::wstring::npos ? base : base.substr(0, cut);
    const size_t last_slash = cut_base.rfind(L'/');
    // The last slash is part of "://", so the base has no path and the reference goes right below
    // the host.
    if (last_slash == std::wstring::npos || last_slash < host) return origin + L"/" + ref;
    const std::wstring joined = cut_base.substr(0, last_slash + 1) + ref;
    std::wstring rest = joined.substr(origin.size());
    std::wstring suffix;
    // Set aside so that ".." inside a query is not taken for a path step.
    const size_t suffix_at = rest.find_first_of(L"#?");
    if (suffix_at != std::wstring::npos) {
        suffix = rest.substr(suffix_at);
        rest.erase(suffix_at);
    }
    std::vector<std::wstring> segments;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(L'/', start);
        if (end == std::wstring::npos) end = rest.size();
        const std::wstring segment = rest.substr(start, end - start);
        if (segment == L"..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != L".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::wstring result = origin + L"/";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result += L"/";
        result += segments[i];
    }
    return result + suffix;
}

bool HasExtensionNoCase(const std::wstring& path, const std::wstring& ext) {
    std::wstring text = path;
    if (text.find(L"://") != std::wstring::npos) {
        const size_t cut = text.find_first_of(L"#?");
        if (cut != std::wstring::npos) text.erase(cut);
    }
    const size_t dot = text.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    return LowerWide(text.substr(dot)) == LowerWide(ext);
}

bool IsMediaFileName(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 == path.size()) return false;
    const std::wstring ext = path.substr(dot + 1);
    // The extension table is one string split by blanks, so "mp3 mpga" would otherwise match
    // across two entries.
    if (ext.find(L' ') != std::wstring::npos) return false;
    // The blanks on both sides force a whole match: "mp" does not pass because of mp3. New
    // extensions need a blank on each side too.
    return std::wstring_view(kPlaylistMediaExtensions).find(L" " + LowerWide(ext) + L" ") != std::wstring_view::npos;
}

std::wstring FileNamePart(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool IsAllowedNetworkEntry(const std::wstring& location, bool sub_list) {
    const size_t separator = location.find(L"://");
    if (separator == std::wstring::npos || separator == 0 || separator + 3 >= location.size()) return false;
    const std::wstring scheme = LowerWide(location.substr(0, separator));
    if (scheme == L"http" || scheme == L"https") return true;
    // The streaming schemes pass for a playable entry but not for a nested list. Others, such as
    // file, are refused in both cases.
    return !sub_list && (scheme == L"mms" || scheme == L"rtsp" || scheme == L"rtmp");
}

}  // namespace player_core
