#pragma once

// The media information text of the info key: the playing position and the
// technical data of the media, in lines separated by "\r\n". The window
// gathers the values and the translated labels; this builds the text.

#include <cstdint>
#include <string>

struct MediaInfoFields {
    bool audio_only = false;     // no video: the title layout
    int64_t time_ms = 0;         // 0 for a negative libVLC time
    int64_t length_ms = 0;       // 0 when unknown
    std::wstring title;          // may be empty
    std::wstring file_name;      // the path after its last "\" or "/"
    uint32_t video_width = 0;    // 0 when unknown
    uint32_t video_height = 0;
    bool has_video = false;      // a video track is selected
    uint32_t video_codec = 0;    // FourCC
    double frame_rate = 0.0;
    uint64_t video_bitrate = 0;  // bits per second; 0 when libVLC gives none
    uint64_t file_size = 0;      // bytes; 0 for streams
    bool has_audio = false;      // an audio track is selected
    uint64_t audio_track_count = 0;
    uint32_t audio_codec = 0;    // FourCC
    uint32_t audio_channels = 0;
    std::wstring audio_track_count_text;
    std::wstring subtitle_text;  // the active subtitle, or the caller's "off" or "none" text
    uint64_t subtitle_track_count = 0;
    std::wstring subtitle_track_count_text;
    std::wstring info_label;
    std::wstring video_label;
    std::wstring audio_label;
    std::wstring no_audio_text;
    std::wstring title_label;
    std::wstring subtitle_label;
    std::wstring video_word;     // codec names when the FourCC is not printable
    std::wstring audio_word;
};

std::wstring BuildMediaInfoText(const MediaInfoFields& fields);
// The four characters of the FourCC, lowest byte first, upper-cased; the
// fallback for 0 or a byte outside 32..126.
std::wstring FourccText(uint32_t fourcc, const std::wstring& fallback);
// Fixed notation with that many decimals, "." as decimal point, no grouping.
std::wstring FormatFixedWide(int decimals, double value);
// "" for 0, else " <n>ch".
std::wstring FormatChannelCount(uint32_t channels);
