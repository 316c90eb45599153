#pragma once

// The record through which a voice-over job reaches the UI thread.

#include <cstdint>
#include <string>

namespace player_core {

// Values outside the list are ignored where updates are applied.
enum class DadoriZIUpdateKind : uint32_t {
    SetText = 0,
    SetValue = 1,
    SetEnabled = 2,
    SetVisible = 3,
    SetColour = 4,
    SetChecked = 5,
    PlayNarration = 6,
    OpenNarratedMovie = 7,
    OwnedNarrationFound = 8,
    ShowMessage = 9,
    AccountConfirmed = 10,  // flag: the account check answered "OK" for the movie
};

struct DadoriZIUpdate {
    DadoriZIUpdateKind kind = DadoriZIUpdateKind::SetText;
    std::string control;       // settings form control (kinds 0-5)
    std::wstring text;         // text, or a file path (PlayNarration, OpenNarratedMovie)
    std::wstring movie_path;   // stamped by DadoriZIJob::PostUpdate
    uint64_t generation = 0;   // stamped by DadoriZIJob::PostUpdate
    double value = 0.0;        // SetValue; PlayNarration: narrator volume 0..200
    bool follow_loudness = false;  // PlayNarration: the level below is known
    double level = -20.0;      // PlayNarration: narration loudness, dB
    bool flag = false;         // state; PlayNarration: temporary file; ShowMessage: show; OwnedNarrationFound: found
    uint32_t colour = 0;       // SetColour, ARGB
    int64_t position = 0;      // OpenNarratedMovie, ms
    int32_t audio_track = -1;  // PlayNarration, OwnedNarrationFound; -1 keeps the current one
};

inline constexpr uint32_t kStatusColourInfo = 0xFFC0C0C0u;
inline constexpr uint32_t kStatusColourError = 0xFFFF0000u;
inline constexpr uint32_t kStatusColourSuccess = 0xFF008000u;

}  // namespace player_core
