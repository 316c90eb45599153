#pragma once

// The input of one voice-over job, captured on the UI thread.

#include <cstdint>
#include <map>
#include <string>

namespace player_core {

using TranslationMap = std::map<std::string, std::wstring>;

struct DadoriZIRequest {
    std::wstring language_folder;  // with its trailing separator
    std::wstring ui_language;      // SelLang
    TranslationMap translations;
    std::wstring email;
    std::wstring code;  // account code: memory only, never in a message or log
    std::string service_base_url;  // https, ends in "/ZELAI/"
    std::wstring voice_language_label;
    std::string voice_language_code;
    std::wstring voice_sample_path;
    bool use_voice_sample = false;
    bool insert_audio_track = false;
    bool play_beside_film = false;
    bool request_again = false;
    std::wstring movie_path;
    std::wstring output_folder;
    std::wstring external_subtitle_file;
    int32_t subtitle_stream_index = -1;
    int32_t embedded_subtitle_index = -1;
    uint32_t subtitle_codec = 0;
    int32_t audio_track_index = 0;
    int32_t audio_channels = 2;
    int64_t movie_time_ms = 0;
    int64_t movie_length_ms = 0;
    uint32_t video_width = 0;
    uint32_t video_height = 0;
    double narrator_volume_scale = 200.0;
    double narrator_volume = 80.0;
    std::string owned_narration_id;
    int32_t owned_audio_track = -1;
    bool has_video_movie = false;
    uint64_t generation = 0;
    std::string slave_subtitle_id;
};

// The translation of key in the map; default_text when it has none (or the
// key is null). The pointer lends the map's text: use or copy it at once.
const wchar_t* LocalizedText(const TranslationMap& translations, const char* key, const wchar_t* default_text);

}  // namespace player_core
