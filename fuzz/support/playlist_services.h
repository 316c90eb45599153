#pragma once

// In-memory playlist text and path services for the fuzz targets: bytes as
// Latin-1, URLs by a scheme of two letters or more, no file but those not
// ending in '3'; `probed` tells whether a file was asked about.

#include "player/media/playlist_files.h"

#include <string>

namespace fuzz_support {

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

}  // namespace fuzz_support
