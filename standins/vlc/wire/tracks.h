/*
 * Carries one track across the wire as a flat run of values, and picks out subtitle names by their
 * ending. WriteTrack and ReadTrack are mirror images and pass no field names, so order and integer
 * type are their whole agreement: a field added, moved or resized in one must change in the other
 * too.
 */
#pragma once

// One track as the helper reports it, in libVLC 4's terms.

#include "standins/vlc/wire/message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vlc_standin::wire {

// Subtitle files whose cues the DLL draws itself (libVLC 3 draws the rest):
// SubRip files, by the name's ending.
inline bool IsDrawnSubtitleFile(const std::string& uri_or_path) {
    // Without this, size() - 4 would wrap round to a huge offset and substr would throw.
    if (uri_or_path.size() < 4) return false;
    std::string end = uri_or_path.substr(uri_or_path.size() - 4);
    // Folds ASCII letters only, whatever the locale: "Film.SRT" ends in ".srt" and matches, while
    // "a.srt?x=1" ends in "?x=1" and does not.
    for (auto& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".srt";
}

struct TrackRecord {
    int32_t type = -1;  // 0 audio, 1 video, 2 text
    std::string id;     // "audio/1", "video/0", "spu/3", "<md5 of uri>/spu/5"
    int32_t legacy_id = -1;
    uint32_t codec = 0;
    uint32_t original_fourcc = 0;
    int32_t profile = 0;
    int32_t level = 0;
    uint32_t bitrate = 0;
    // Optional, so that an absent text stays distinct from an empty one.
    std::optional<std::string> language;
    std::optional<std::string> description;
    std::optional<std::string> name;
    bool selected = false;
    // Audio.
    uint32_t channels = 0;
    uint32_t rate = 0;
    // Video.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sar_num = 0;
    uint32_t sar_den = 0;
    uint32_t frame_rate_num = 0;
    uint32_t frame_rate_den = 0;
    // Text.
    std::optional<std::string> encoding;
};

inline void WriteTrack(Writer& w, const TrackRecord& t) {
    w.I32(t.type).Str(t.id).I32(t.legacy_id).U32(t.codec).U32(t.original_fourcc).I32(t.profile).I32(t.level);
    w.U32(t.bitrate).OptStr(t.language).OptStr(t.description).OptStr(t.name).Bool(t.selected);
    w.U32(t.channels).U32(t.rate);
    w.U32(t.width).U32(t.height).U32(t.sar_num).U32(t.sar_den).U32(t.frame_rate_num).U32(t.frame_rate_den);
    w.OptStr(t.encoding);
}

inline TrackRecord ReadTrack(Reader& r) {
    TrackRecord t;
    // One statement per field fixes the order of the reads; as arguments of a single call they
    // could run in any order.
    t.type = r.I32();
    t.id = r.Str();
    t.legacy_id = r.I32();
    t.codec = r.U32();
    t.original_fourcc = r.U32();
    t.profile = r.I32();
    t.level = r.I32();
    t.bitrate = r.U32();
    t.language = r.OptStr();
    t.description = r.OptStr();
    t.name = r.OptStr();
    t.selected = r.Bool();
    t.channels = r.U32();
    t.rate = r.U32();
    t.width = r.U32();
    t.height = r.U32();
    t.sar_num = r.U32();
    t.sar_den = r.U32();
    t.frame_rate_num = r.U32();
    t.frame_rate_den = r.U32();
    t.encoding = r.OptStr();
    return t;
}

}  // namespace vlc_standin::wire
