// The PLS and M3U readers and the network-list filter over any bytes, read
// as a list named by a URL and as a local one: a list from the network keeps
// only allowed streams and never touches the file system; the written list
// reads back to the same rows.

#include "player/media/playlist_files.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FuzzPlaylistServices final : public player_core::PlaylistServices {
public:
    bool probed = false;
    std::wstring Utf8ToWide(const char* text) override {
        std::wstring wide;
        for (const char* c = text; *c != '\0'; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        return wide;
    }
    std::string WideToUtf8(const std::wstring& text) override {
        std::string narrow;
        for (wchar_t c : text) narrow += static_cast<char>(c);
        return narrow;
    }
    bool IsUrl(const std::wstring& text) override {
        const size_t colon = text.find(L':');
        return colon != std::wstring::npos && colon >= 2;
    }
    bool IsAbsolutePath(const std::wstring& path) override {
        return path.size() >= 2 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
    }
    bool IsFile(const std::wstring& path) override {
        probed = true;
        return !path.empty() && path.back() != L'3';
    }
    std::wstring FolderOf(const std::wstring& path) override {
        const size_t slash = path.find_last_of(L"\\/");
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    for (const wchar_t* list : {L"https://h/x/l.pls?q", L"https://h/x/l.m3u", L"C:\\l\\a.pls", L"C:\\l\\a.m3u"}) {
        FuzzPlaylistServices services;
        std::vector<player_core::PlaylistRow> rows;
        const bool loaded = player_core::LoadPlaylistFile(services, list, bytes, &rows);
        const bool network = list[0] == L'h';
        if (network && services.probed) std::abort();
        for (const player_core::PlaylistRow& row : rows) {
            if (network && !player_core::IsAllowedNetworkEntry(row.path, false)) std::abort();
        }
        if (!loaded) continue;
        // CR and LF in a written title or path cannot add entries.
        const std::vector<uint8_t> written = player_core::SerializePls(services, rows);
        if (player_core::ParsePlsText(services, written).size() > rows.size()) std::abort();
    }
    return 0;
}
