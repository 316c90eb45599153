#pragma once

// What the internet-radio list loader needs of the platform. The shell's
// implementation is one stateless constant instance; every operation may
// run on the radio worker thread.

#include "player/media/playlist_files.h"
#include "player/media/playlist_row.h"

#include <atomic>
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
    // The lower-case hex MD5 of the bytes; empty when MD5 is not available.
    virtual std::string Md5Hex(const std::string& bytes) = 0;
};

// One radio list load, filled on the UI thread and moved to the worker.
struct RadioRequest {
    std::wstring settings_folder;
    std::wstring station_list;  // "RUZRadio.pls", a list URL, or empty (the main list)
    std::string ui_language;    // UTF-8, settings SelLang
    std::string system_language;  // "pl" or "en"
    std::string version = "V10.0";
    int32_t station = 0;
    int32_t last_update_day = -1;  // day of the month of the last download; -1 none
    int32_t day = 0;               // today's day of the month, local time
    int64_t serial = 0;
};

// A radio list load's result.
struct RadioResult {
    bool used_stale_cache = false;  // a download was due but failed; the cached list was used
    int32_t status = 1;             // RadioStatus
    std::vector<PlaylistRow> rows;
    std::wstring list_name;
    int32_t station = 0;
    int32_t last_update_day = -1;
    int64_t serial = 0;
};

enum RadioStatus : int32_t {
    kRadioReady = 0,
    kRadioInvalid = 1,
    kRadioCacheError = 2,
    kRadioMainListDownloadFailed = 3,
    kRadioSubListDownloadFailed = 4,
    kRadioCacheUnreadable = 5,
    kRadioEmptyList = 6,
    kRadioCancelled = 7,
};

inline constexpr wchar_t kRadioMainListName[] = L"RUZRadio.pls";

// Reads the cached list, downloads it when due, and builds the rows. Any
// thread; `cancel` is looked at before the folder is made, after a
// download and before the rows are built.
RadioResult LoadRadioStations(RadioServices& services, const RadioRequest& request, const std::atomic<bool>& cancel);
// The cache file name of a list URL: its file part when that is a plain
// ASCII name (1..100 of A-Z a-z 0-9 . _ -, no trailing '.', no device
// name), the main list's for an empty one, else the URL's hex MD5 + ".pls".
std::wstring RadioListFileName(RadioServices& services, const std::wstring& url);
// The main list's URL on the radio-list server, UTF-8.
std::string BuildRadioListUrl(const RadioRequest& request);
// "a|b": the list a and the station b; "b": the station b; "" nothing.
void ParseRadioSelection(const std::wstring& text, RadioRequest& request);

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
