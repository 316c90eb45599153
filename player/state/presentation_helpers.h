#pragma once

// Small pure helpers that turn playback state into what the user sees.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Given an ASCII key and the Polish default text, the text of the active
// language. Must be set.
using TextLookup = std::function<std::wstring(const char* key, const wchar_t* polish_default)>;

// What the time labels show.
struct TimeDisplay {
    int64_t time_ms = 0;       // the current time shown
    int64_t length_ms = 0;     // never negative
    int64_t remaining_ms = 0;  // length - time, never negative
};

// The OSD text for a network media that failed: the radio station, else
// an interrupted playback when it had started, else the URL.
std::wstring PlaybackErrorText(bool radio_station, bool started, const TextLookup& lookup);

// "hh:mm:ss" of a time in milliseconds; negative counts as 0, and the hour
// field grows past two digits.
std::wstring FormatHms(int64_t ms);

// The feedback of a relative seek: the direction's label, the step in whole
// seconds (at least 1) and the new time's percentage of the length; empty
// for a step of 0.
std::wstring SeekFeedbackText(int delta_ms, int64_t time_ms, int64_t length_ms, const TextLookup& lookup);

// The codes of FeedbackMessage.
enum FeedbackType : int32_t {
    kFeedbackFullScreen = 0,
    kFeedbackWindowed,
    kFeedbackZoomIn,
    kFeedbackZoomOut,
    kFeedbackMuted,
    kFeedbackSoundOn,
    kFeedbackAutoResumeOn,
    kFeedbackAutoResumeOff,
    kFeedbackRecentCleared,
    kFeedbackVisualizationsOn,
    kFeedbackVisualizationsOff,
    kFeedbackTimeCurrentRemaining,
    kFeedbackTimeClock,
    kFeedbackTimeCurrentTotal,
    kFeedbackOsdTimeOff,
    kFeedbackOsdTimeClock,
    kFeedbackOsdTimePlayback,
    kFeedbackOsdTimeRemaining,
};

// The looked-up text of a feedback code; empty for an unknown code.
std::wstring FeedbackMessage(int32_t type, const TextLookup& lookup);
// The confirmation of a time mode, of the OSD clock or of the bottom label.
std::wstring TimeModeFeedback(int mode, bool osd_clock, const TextLookup& lookup);
// "Proporcje: 16x9"; null or "" the original, "fill" the free ratio.
std::wstring AspectFeedbackText(const char* ratio, const TextLookup& lookup);

// FormatHms, but "mm:ss" while both the time and the length are below an hour.
std::wstring FormatTimeLabel(int64_t ms, int64_t length_ms);
// 0, 1 or 2; anything else 0.
int NormalizeTimeLabelMode(int mode);
// The long and the short text of the bottom time label.
std::wstring LongTimeLabelText(int mode, const TimeDisplay& display, const std::wstring& clock);
std::wstring ShortTimeLabelText(int mode, const TimeDisplay& display);
// The OSD clock's text for the mode (1 clock, 2 time, 3 remaining).
std::wstring OsdTimeText(const TimeDisplay& display, int osd_time_mode, const std::wstring& clock);

// True without media, or for audio-only media with the visualisations off.
bool ShouldShowLogo(bool has_media, bool audio_only, bool visualisations_off);

// The seek-bar hint and its preview picture.
struct SeekHintMetrics {
    float scale = 1.0f;
    float picture_margin = 0.0f;
    float label_height = 0.0f;
    float label_bottom_margin = 0.0f;
    float picture_height = 0.0f;
    float width = 0.0f;
    float font_size = 18.0f;
};
struct SeekHintPlace {
    float left = 0.0f;
    float top = 0.0f;
    float callout_offset = 0.0f;
};
int ClampPreviewHeight(int height);
int DefaultPreviewHeight(float aspect);
int StepPreviewHeight(int height, float wheel_delta, float aspect);
SeekHintMetrics SeekPreviewHintLayout(int picture_height, float aspect);
SeekHintMetrics TimeHintLayout(float text_width);
SeekHintPlace PlaceSeekHint(float pointer_x, float menu_top, float hint_width, float hint_height, float client_width);

// A UNC path or a URL of a network scheme (a "file" URL with a remote host
// counts).
bool IsNetworkSource(const wchar_t* path, size_t length);

namespace player::settings {
struct PlayerSettings;
}
// Brightness + delta within -8..8 (a tiny result becomes 0), stored; gives
// label + ": 0.2" with "." as the decimal point. The label is never a format.
std::wstring StepBrightness(player::settings::PlayerSettings* settings, const wchar_t* label, double delta);
