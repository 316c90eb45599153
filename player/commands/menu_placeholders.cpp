// Stand-ins for calls into code the menu commands need from other parts of
// the player, each marked with what replaces it.

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_geometry.h"
#include "player/commands/audio_output_options.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/localized_text.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Placeholder: the presentation helpers replace this.
std::wstring FeedbackMessage(int32_t code, const TextLookup& lookup) {
    struct Row {
        const char* key;
        const wchar_t* polish;
    };
    static const Row kRows[] = {
        {"FullScreen", L"Pełny ekran"},
        {"Windowed", L"Tryb okienkowy"},
        {"ZoomIn", L"Powiększenie"},
        {"ZoomOut", L"Pomniejszenie"},
        {"Muted", L"Wyciszenie"},
        {"SoundOn", L"Dźwięk włączony"},
        {"AutoResumeOn", L"AutoResume włączone"},
        {"AutoResumeOff", L"AutoResume wyłączone"},
        {"RecentCleared", L"Lista ostatnio otwartych wyczyszczona"},
        {"VisualizationsOn", L"Wizualizacje włączone"},
        {"VisualizationsOff", L"Wizualizacje wyłączone"},
        {"TimeCurrentRemaining", L"Czas: aktualny / pozostały"},
        {"TimeClock", L"Czas: zegar"},
        {"TimeCurrentTotal", L"Czas: aktualny / całość"},
        {"OsdTimeOff", L"Czas OSD: wyłączony"},
        {"OsdTimeClock", L"Czas OSD: zegar"},
        {"OsdTimePlayback", L"Czas OSD: czas odtwarzania"},
        {"OsdTimeRemaining", L"Czas OSD: pozostały czas"},
    };
    if (code < 0 || static_cast<size_t>(code) >= std::size(kRows)) return {};
    return lookup(kRows[code].key, kRows[code].polish);
}

// Placeholder: the presentation helpers replace this.
std::wstring StepBrightness(player::settings::PlayerSettings* settings, const wchar_t* label, double delta) {
    if (settings == nullptr) return {};
    double value = std::clamp(settings->Brightness + delta, -8.0, 8.0);
    if (std::fabs(value) < 1e-6) value = 0.0;
    settings->Brightness = value;
    wchar_t number[32] = {};
    std::swprintf(number, std::size(number), L": %.1f", value);
    return std::wstring(label != nullptr ? label : L"") + number;
}

// Placeholder: window geometry replaces this.
const char* NextAspectRatio(const char* current) {
    static const char* const kCycle[] = {"16:10", "16:9", "4:3", "185:100", "221:100", "235:100",
                                         "239:100", "5:3", "5:4", "1:1", "fill"};
    if (current == nullptr) return kCycle[0];
    for (size_t i = 0; i + 1 < std::size(kCycle); ++i) {
        if (std::strcmp(current, kCycle[i]) == 0) return kCycle[i + 1];
    }
    return nullptr;
}

// Placeholder: window geometry replaces this.
void OffsetVideoRect(const int rect[4], int dx, int dy, int out[4]) {
    out[0] = rect[0] + dx;
    out[1] = rect[1] + dy;
    out[2] = rect[2] + dx;
    out[3] = rect[3] + dy;
}

// Placeholder: window geometry replaces this.
bool StretchVideoRect(int client_h, const int rect[4], int step, int out[4]) {
    if (client_h < 0 || out == nullptr) return false;
    if (step > 0) {
        const int m = std::max(client_h, 120);
        if (m + rect[3] - rect[1] - 2 * step < m / 3) return false;
    }
    std::copy(rect, rect + 4, out);
    out[1] = rect[1] + step;
    out[3] = rect[3] - step;
    return true;
}

// Placeholder: the side panels replace this.
void ToggleSidePanel(render_context* /*context*/, SidePanel /*panel*/) {}

// Placeholder: the side panels replace this.
void SyncPlaylistPanel(render_context* /*context*/) {}

namespace vorizu_ai {
// Placeholder: the voice-over window glue replaces this; no narration
// starts yet.
bool ToggleNarrator(render_context* /*context*/) { return true; }
}  // namespace vorizu_ai

// Placeholder: the open dialogs replace this.
void ShowOpenMediaDialog(render_context* /*context*/, int /*filter_index*/) {}
// Placeholder: the open dialogs replace this.
std::vector<std::wstring> ShowAddFilesDialog(render_context* /*context*/, int /*kind*/) { return {}; }
// Placeholder: the open dialogs replace this.
void OpenUrlFromDialog(render_context* /*context*/) {}

// Placeholder: the playlist loader replaces this.
bool StartPlaylistLoader(render_context* /*context*/, const std::vector<std::wstring>& /*paths*/, bool /*recursive*/,
                         int /*mode*/) {
    return false;
}
// Placeholder: the audio CD replaces this.
bool StartAudioCdScan(render_context* /*context*/) { return false; }

namespace player_core {
// Placeholder: the subtitle front end replaces this.
void SetSubtitleTrackChoice(PlayerState& state, const std::string& track_id) {
    state.subtitle_file.clear();
    state.subtitle_track_name = track_id;
    if (track_id == "none") state.subtitles_off = 1;
}
// Placeholders: the subtitle front end replaces these.
void SearchOpenSubtitles(PlayerState& /*state*/, SubtitleHost& /*host*/) {}
void DownloadOpenSubtitlesResult(PlayerState& /*state*/, SubtitleHost& /*host*/, size_t /*index*/) {}
void DownloadNapiProjektSubtitles(PlayerState& /*state*/, SubtitleHost& /*host*/) {}
void UploadNapiProjektSubtitles(PlayerState& /*state*/, SubtitleHost& /*host*/, bool /*report*/) {}

// Placeholder: the playlist controller replaces this; only Next.
PlaylistCommandResult PlaylistController::RunCommand(PlayerState& state, int32_t command, bool wrap) {
    PlaylistCommandResult result;
    result.handled = true;
    if (command != kPlaylistNext || state.playlist.empty()) return result;
    const int32_t start = state.playlist_playing >= 0 ? state.playlist_playing
                          : state.playlist_current >= 0 ? state.playlist_current
                                                        : -1;
    const int32_t next = start + 1;
    if (static_cast<size_t>(next) < state.playlist.size()) {
        result.action = kOpenPlaylistRow;
        result.index = next;
    } else if (wrap) {
        result.action = kOpenPlaylistRow;
        result.index = 0;
    }
    return result;
}
}  // namespace player_core

// Placeholder: the subtitle front end replaces this.
void ShowOpenSubtitleDialog(render_context* /*context*/) {}
