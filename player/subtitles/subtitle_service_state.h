#pragma once

// The online subtitle services' state for the current media. Every offer,
// request and result list names the media it was made for; the whole record
// is reset when another media opens. UI thread only.

#include "player/subtitles/opensubtitles_result.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace player_core {

enum class SubtitleOfferKind : int32_t {
    None = 0,
    Napisy24 = 1,
    NapiProjekt = 2,
    OpenSubtitlesResult = 3,
};

enum class NapiProjektRequest : int32_t {
    None = 0,
    Download = 1,  // the program downloads, or a check from the menu runs
    Upload = 2,
};

struct SubtitleServiceState {
    // The pending found-subtitles offer. Napisy24 and NapiProjekt offers hold
    // the subtitle bytes; an OpenSubtitles offer holds offered_result_index.
    SubtitleOfferKind offer_kind = SubtitleOfferKind::None;
    std::wstring offer_media_path;
    std::wstring offer_extension;  // of the held bytes, e.g. ".srt"
    std::vector<uint8_t> offer_data;

    uint64_t subtitles_notice_until = 0;  // tick ms; 0: no found-subtitles notice

    // Each automatic action runs at most once per media.
    bool napisy24_search_started = false;
    bool napisy24_upload_started = false;
    bool napiprojekt_search_started = false;
    bool napiprojekt_from_menu = false;
    bool napiprojekt_upload_started = false;

    // The NapiProjekt program's pending request and the media it is for.
    NapiProjektRequest napiprojekt_request = NapiProjektRequest::None;
    std::wstring napiprojekt_media_path;
    uint64_t napiprojekt_deadline = 0;  // tick ms to wait for its subtitle file; 0: not armed

    std::vector<opensubtitles::Result> opensubtitles_results;  // preferred language first
    std::wstring opensubtitles_results_media_path;
    // Saved subtitle path -> download link of the result it came from.
    std::map<std::wstring, std::wstring> downloaded_subtitle_sources;
    size_t offered_result_index = 0;

    bool opensubtitles_search_started = false;
};

}  // namespace player_core
