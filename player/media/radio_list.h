#pragma once

// What the internet-radio list loader needs of the platform. The shell's
// implementation is one stateless constant instance; every operation may
// run on the radio worker thread.

#include "player/media/playlist_files.h"
#include "player/media/playlist_row.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

class RadioServices {
public:
    virtual ~RadioServices() = default;

    // The text and path services that read the cached list.
    virtual ::player_core::PlaylistServices& PlaylistServices() = 0;
    virtual std::string WideToUtf8(const std::wstring& text) = 0;
    virtual std::wstring Utf8ToWide(const std::string& text) = 0;
    virtual bool IsUrl(const std::wstring& text) = 0;
    // folder + '\' + name; empty when either is empty or the name is no
    // plain file name of its own.
    virtual std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) = 0;
    // The text after the last separator, or the whole text.
    virtual std::wstring FileName(const std::wstring& path) = 0;
    // The folder exists or was created; an existing file gives false.
    virtual bool EnsureFolder(const std::wstring& path) = 0;
    // Last written less than 24 hours ago, and not in the future.
    virtual bool IsCacheFresh(const std::wstring& path) = 0;
    // The whole file; empty files and files over 16 MiB are refused.
    virtual bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) = 0;
    // Replaces the file crash-safely with 1 to 16 MiB bytes.
    virtual bool WriteFileAtomic(const std::wstring& path, const std::vector<uint8_t>& bytes) = 0;
    // One HTTP(S) GET of at most 16 MiB.
    virtual bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes) = 0;
};

// Placeholders: the internet radio list replaces the three below (bodies
// in media_sources.cpp); its request carries more members.
struct RadioRequest {
    std::wstring station_list;
    int32_t station = 0;
};

// What a row of the radio list opens.
struct RadioOpenRequest {
    int32_t kind = 0;    // 0 nothing, 1 load the station list `url`, 2 play the station `url`
    int32_t index = -1;  // the station's row; -1 otherwise
    std::wstring url;
    std::wstring name;   // the station's title

    // Kind 2: the request's station becomes the index, an empty list the main one.
    void ApplyTo(RadioRequest& request) const;
};

RadioOpenRequest RadioOpenRequestFromRow(const std::vector<PlaylistRow>& rows, int32_t row);

}  // namespace player_core
