// The internet radio list over any bytes: the first line names the list
// asked for (empty: the main list), the rest is what the server answers,
// then what the day's cache holds. A list that loads shows only allowed
// streams and sub-lists, and its cache name is a plain file name.

#include "fuzz/support/playlist_services.h"
#include "player/media/radio_list.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Two inputs drive these services: `answer` is what a download yields, whatever the address, and
// `files` is the disk, keyed by the exact path text. Both start empty, so downloads and reads fail
// until the target fills them. Text conversions and the URL test go to the shared playlist
// services.
class FuzzRadioServices final : public player_core::RadioServices {
public:
    std::vector<uint8_t> answer;
    std::map<std::wstring, std::vector<uint8_t>> files;
    bool fresh = false;
    fuzz_support::FuzzPlaylistServices playlist;

    player_core::PlaylistServices& PlaylistServices() override { return playlist; }
    std::string WideToUtf8(const std::wstring& text) override { return playlist.WideToUtf8(text); }
    std::wstring Utf8ToWide(const std::string& text) override { return playlist.Utf8ToWide(text.c_str()); }
    bool IsUrl(const std::wstring& text) override { return playlist.IsUrl(text); }
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override {
        // A name with a separator or a colon gives an empty path instead of one outside the
        // folder: "a\b" is refused, "a.txt" in "C:\X" gives "C:\X\a.txt".
        if (folder.empty() || name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) return {};
        return folder + L"\\" + name;
    }
    std::wstring FileName(const std::wstring& path) override {
        const size_t slash = path.find_last_of(L"\\/");
        return slash == std::wstring::npos ? path : path.substr(slash + 1);
    }
    bool EnsureFolder(const std::wstring&) override { return true; }
    // The flag covers the whole map, but a path that holds no file is stale even when it is set.
    bool IsCacheFresh(const std::wstring& path) override { return fresh && files.count(path) != 0; }
    bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) override {
        const auto found = files.find(path);
        // An empty file fails like an absent one, so a caller that gets true has at least one
        // byte.
        if (found == files.end() || found->second.empty()) return false;
        *bytes = found->second;
        return true;
    }
    bool WriteFileAtomic(const std::wstring& path, const std::vector<uint8_t>& bytes) override {
        if (bytes.empty()) return false;
        files[path] = bytes;
        return true;
    }
    bool DownloadUrl(const std::wstring&, std::vector<uint8_t>* bytes) override {
        if (answer.empty()) return false;
        *bytes = answer;
        return true;
    }
    std::string Md5Hex(const std::string& bytes) override {
        // Any fixed-length hex stands in for the digest here.
        static const char digits[] = "0123456789abcdef";
        std::string hex(32, '0');
        // Byte i is folded into digit i % 32, so the result keeps its 32 hex digits for any
        // length. For "a" (97), digit 0 becomes (48 + 97) % 16 = 1, giving "1" and 31 zeros.
        for (size_t i = 0; i < bytes.size(); ++i) hex[i % 32] = digits[(hex[i % 32] + static_cast<unsigned char>(bytes[i])) % 16];
        return hex;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    // Without a newline the whole input is the list name and both the answer and the cache stay
    // empty.
    const std::string list = input.substr(0, line_end);
    const std::string rest = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);
    const size_t split = rest.find('\f');
    FuzzRadioServices services;
    // A form feed ends the answer and starts the cached file: "x\nAB\fCD" gives list "x", answer
    // "AB" and cache "CD". Without one, `split` is npos and the minimum takes all of `rest`.
    services.answer.assign(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(std::min(split, rest.size())));
    player_core::RadioRequest request;
    request.settings_folder = L"C:\\Settings";
    request.station_list = services.Utf8ToWide(list);
    request.ui_language = "Polski";
    request.system_language = "pl";
    request.day = 5;
    // With a cached file the last update falls on the request's own day; -1 matches no day.
    request.last_update_day = split == std::string::npos ? -1 : 5;
    const std::wstring name = player_core::RadioListFileName(services, request.station_list);
    if (name.find_first_of(L"\\/:") != std::wstring::npos) std::abort();
    if (split != std::string::npos) {
        services.fresh = true;
        // The key has to be spelt as JoinPath builds it, one backslash between parts, or the
        // lookup misses. An input ending at the form feed stores an empty file, which then fails
        // to read.
        services.files[L"C:\\Settings\\Radio\\" + (name.empty() ? std::wstring(player_core::kRadioMainListName) : name)] =
            std::vector<uint8_t>(rest.begin() + static_cast<ptrdiff_t>(split) + 1, rest.end());
    }
    const std::atomic<bool> cancel{false};
    const player_core::RadioResult result = player_core::LoadRadioStations(services, request, cancel);
    if (result.status == player_core::kRadioReady) {
        for (const player_core::PlaylistRow& row : result.rows) {
            // These rows hold no address of a stream or sub-list, so the check below does not
            // apply to them.
            if (row.opens_root_list || row.path.empty() || row.path == L".") continue;
            if (!player_core::IsAllowedNetworkEntry(row.path, row.is_list != 0)) std::abort();
        }
    }
    (void)player_core::BuildRadioListUrl(request);
    // Parsing writes into a separate request, and its result is not checked: this step only has to
    // finish for any list text.
    player_core::RadioRequest selection;
    player_core::ParseRadioSelection(request.station_list, selection);
    return 0;
}
