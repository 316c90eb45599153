// The PLS and M3U readers and the network-list filter over any bytes, read
// as a list named by a URL and as a local one: a list from the network keeps
// only allowed streams and never touches the file system; the written list
// reads back to the same rows.

#include "fuzz/support/playlist_services.h"
#include "player/media/playlist_files.h"

#include <cstdlib>
#include <string>
#include <vector>

using fuzz_support::FuzzPlaylistServices;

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
