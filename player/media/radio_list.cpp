/*
 * Turns a station list, either the main one or one named by URL or file name, into display rows.
 * The list is read from a cache folder, a download replaces it when one is due, and the cached
 * copy remains the fallback if the download or the save fails. The same filter runs over cached
 * and downloaded bytes before rows are built. Row 0 is a navigation row, so stations start at row
 * 1, and a chosen row becomes an open request that can be written back into the next load request.
 */
#include "player/media/radio_list.h"

#include "player/media/playlist_files.h"
#include "player/media/radio_endpoints.h"
#include "player/platform/text.h"

#include <algorithm>
#include <cwctype>

namespace player_core {

namespace {

// Counted with the extension; a name of 101 characters gets a digest name instead.
constexpr size_t kMaxPlainNameLength = 100;

// Folds A to Z only, so the answer does not depend on the locale. Sizes are compared first because
// std::equal is given no end for b.
bool EqualsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               auto lower = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// Without '?' or '#' the search gives npos and substr returns the whole text.
std::wstring CutAtQuery(const std::wstring& text) { return text.substr(0, text.find_first_of(L"?#")); }

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9, with any extension.
bool IsDeviceName(const std::wstring& name) {
    // Cut at the first dot, not the last: "nul.tar.gz" has the stem "nul" and is still a device
    // name.
    std::wstring stem = name.substr(0, name.find(L'.'));
    for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
    // The length test lets "COM10" through as an ordinary name and keeps stem[3] in range.
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           stem[3] >= L'0' && stem[3] <= L'9';
}

// The empty test must come before back(). The final-dot rule also refuses "." and "..".
bool IsPlainCacheName(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxPlainNameLength || name.back() == L'.') return false;
    for (wchar_t c : name) {
        const bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                           c == L'.' || c == L'_' || c == L'-';
        if (!plain) return false;
    }
    return !IsDeviceName(name);
}

// ".pls" from the last '.' up to the first '?' or '#'.
bool NamesStationList(const std::wstring& path) {
    // Cutting first makes "Rock.PLS?x=1" a list, while "stream?f=a.pls" stays a station.
    const std::wstring cut = CutAtQuery(path);
    const size_t dot = cut.rfind(L'.');
    return dot != std::wstring::npos && EqualsIgnoringAsciiCase(cut.substr(dot), L".pls");
}

// The entries a remote list may carry: stations and sub-lists of network schemes.
std::vector<PlsEntry> ParseAllowed(RadioServices& services, const std::vector<uint8_t>& bytes) {
    std::vector<PlsEntry> entries = ParsePlsText(services.PlaylistServices(), bytes);
    // Cached bytes pass through here too, because the cache file holds the download as received,
    // refused entries included.
    std::erase_if(entries, [](const PlsEntry& entry) {
        return !IsAllowedNetworkEntry(entry.path, NamesStationList(entry.path));
    });
    return entries;
}

}  // namespace

std::wstring RadioListFileName(RadioServices& services, const std::wstring& url) {
    const std::wstring name = services.FileName(CutAtQuery(url));
    if (name.empty()) return kRadioMainListName;
    if (IsPlainCacheName(name)) return name;
    // Hashes the whole URL with its query, so URLs that differ only there get different names.
    const std::string digest = services.Md5Hex(services.WideToUtf8(url));
    return std::wstring(digest.begin(), digest.end()) + L".pls";
}

std::string BuildRadioListUrl(const RadioRequest& request) {
    using player::platform::PercentEncode;
    const std::string language = request.ui_language.empty() ? std::string("Polski") : request.ui_language;
    return RadioServiceAddress().Url(kRadioListPath) + "?lang=" + PercentEncode(language) +
           "&syslang=" + PercentEncode(request.system_language) + "&ver=" + PercentEncode(request.version);
}

// The first bar splits the text. "7" changes the station alone, "|3" also empties the list, which
// a load takes as the main one, and a number without digits gives 0.
void ParseRadioSelection(const std::wstring& text, RadioRequest& request) {
    if (text.empty()) return;
    const size_t bar = text.find(L'|');
    const std::wstring number = bar == std::wstring::npos ? text : text.substr(bar + 1);
    if (bar != std::wstring::npos) request.station_list = text.substr(0, bar);
    request.station = static_cast<int32_t>(std::wcstol(number.c_str(), nullptr, 10));
}

RadioResult LoadRadioStations(RadioServices& services, const RadioRequest& request, const std::atomic<bool>& cancel) {
    RadioResult result;
    // These fields are filled before the first return, so failed and cancelled results also carry
    // the list name, station and serial of their request.
    result.list_name = request.station_list.empty() ? std::wstring(kRadioMainListName) : request.station_list;
    result.station = request.station;
    result.last_update_day = request.last_update_day;
    result.serial = request.serial;
    // Returns with the initial status, kRadioInvalid, before the disk or the network is touched.
    if (request.settings_folder.empty() || request.day < 1 || request.day > 31) return result;
    const std::wstring folder = services.JoinPath(request.settings_folder, L"Radio");
    if (folder.empty()) return result;
    if (cancel.load()) {
        result.status = kRadioCancelled;
        return result;
    }
    if (!services.EnsureFolder(folder)) {
        result.status = kRadioCacheError;
        return result;
    }
    const bool is_url = services.IsUrl(result.list_name);
    std::wstring cache_name = is_url ? RadioListFileName(services, result.list_name) : services.FileName(result.list_name);
    if (cache_name.empty()) cache_name = kRadioMainListName;
    const std::wstring cache = services.JoinPath(folder, cache_name);
    // Decided by the cache name, not the requested text: a URL ending in "/ruzradio.pls" is loaded
    // from the radio-list server as the main list.
    const bool main_list = EqualsIgnoringAsciiCase(cache_name, kRadioMainListName);
    // Stays empty for a local name other than the main list, which is then read from the cache
    // only.
    std::wstring url;
    if (main_list) url = services.Utf8ToWide(BuildRadioListUrl(request));
    else if (is_url) url = result.list_name;

    std::vector<uint8_t> bytes;
    const bool read_ok = !cache.empty() && services.ReadWholeFile(cache, &bytes);
    std::vector<PlsEntry> entries;
    if (read_ok) entries = ParseAllowed(services, bytes);

    // With last day 4 and today 5 even a fresh cache is renewed. The freshness check catches the
    // same day number a month later, when 5 equals 5 again.
    if (!url.empty() &&
        (entries.empty() || request.last_update_day != request.day || !services.IsCacheFresh(cache))) {
        bytes.clear();
        const bool ok = services.DownloadUrl(url, &bytes);
        // Checked before the write, so a load cancelled during the download leaves the cache file
        // as it was.
        if (cancel.load()) {
            result.status = kRadioCancelled;
            return result;
        }
        const bool had_cached = !entries.empty();
        if (ok) {
            std::vector<PlsEntry> fresh = ParseAllowed(services, bytes);
            // Written only when at least one entry survives the filter, so an empty or unusable
            // answer cannot replace a good list. The day advances only after the write; otherwise
            // the next load tries again.
            if (!fresh.empty() && !cache.empty() && services.WriteFileAtomic(cache, bytes)) {
                entries = std::move(fresh);
                result.last_update_day = request.day;
            } else if (!had_cached) {
                result.status = fresh.empty() ? kRadioEmptyList : kRadioCacheError;
                return result;
            } else {
                result.used_stale_cache = true;
            }
        } else if (!had_cached) {
            result.status = main_list ? kRadioMainListDownloadFailed : kRadioSubListDownloadFailed;
            return result;
        } else {
            result.used_stale_cache = true;
        }
    }
    // Reached without entries only when there was no URL, since the download branch has already
    // returned its own status.
    if (entries.empty()) {
        result.status = read_ok ? kRadioEmptyList : kRadioCacheUnreadable;
        return result;
    }
    if (cancel.load()) {
        result.status = kRadioCancelled;
        return result;
    }

    PlaylistRow first;
    first.radio_entry = 1;
    if (main_list) {
        first.title = L".";
    } else {
        first.title = L"..";
        first.path = kRadioMainListName;
        first.opens_root_list = 1;
    }
    result.rows.reserve(entries.size() + 1);
    result.rows.push_back(std::move(first));
    for (PlsEntry& entry : entries) {
        PlaylistRow row;
        row.radio_entry = 1;
        row.is_list = NamesStationList(entry.path) ? 1 : 0;
        // Must run before entry.path is moved away. Stations keep their own title in sub-lists
        // only; in the main list they show the file part of the URL.
        row.title = (row.is_list != 0 || main_list) ? RadioListFileName(services, entry.path) : std::move(entry.title);
        row.path = std::move(entry.path);
        result.rows.push_back(std::move(row));
    }
    result.status = kRadioReady;
    return result;
}

void RadioOpenRequest::ApplyTo(RadioRequest& request) const {
    if (kind != 2) return;
    request.station = index;
    if (request.station_list.empty()) request.station_list = kRadioMainListName;
}

RadioOpenRequest RadioOpenRequestFromRow(const std::vector<PlaylistRow>& rows, int32_t row) {
    RadioOpenRequest request;
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return request;
    const PlaylistRow& entry = rows[static_cast<size_t>(row)];
    // Tested first because the ".." row also has a path and would otherwise be taken for a
    // station.
    if (entry.opens_root_list != 0) {
        request.kind = 1;
        request.url = kRadioMainListName;
    } else if (entry.is_list != 0) {
        request.kind = 1;
        request.url = entry.path;
    } else if (!entry.path.empty()) {
        request.kind = 2;
        request.index = row;
        request.url = entry.path;
        request.name = entry.title;
    }
    return request;
}

}  // namespace player_core
