/*
 * Turns playback state into label texts, feedback messages and seek-hint geometry, and tells
 * network locations from local ones. The functions work from their arguments and keep nothing
 * between calls; StepBrightness alone writes back, into the settings it is given. Translated texts
 * pass through the caller's lookup with the Polish text as default. The time texts build on each
 * other: the label functions choose which time to show, FormatTimeLabel chooses the field count,
 * and FormatHms writes the long form.
 */
#include "player/state/presentation_helpers.h"

#include "player/platform/player_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <cstdlib>
#include <string_view>

std::wstring FormatHms(int64_t ms) {
    const long long seconds = ms < 0 ? 0 : static_cast<long long>(ms / 1000);
    // 32 characters are enough for INT64_MAX ms: about 2.56e12 hours is 13 digits, plus six for
    // the other fields and the terminator.
    wchar_t text[32];
    std::swprintf(text, 32, L"%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::wstring SeekFeedbackText(int delta_ms, int64_t time_ms, int64_t length_ms, const TextLookup& lookup) {
    if (delta_ms == 0) return {};
    const std::wstring label =
        delta_ms > 0 ? lookup("SeekForward", L"Do przodu") : lookup("SeekBackward", L"Do tyłu");
    // Widened before taking the magnitude, because INT_MIN has no positive int counterpart.
    const long long magnitude = std::llabs(static_cast<long long>(delta_ms));
    // Rounds half up, so 1500 ms reads 2 s; 400 ms rounds to 0 and is then raised to 1.
    long long seconds = (magnitude + 500) / 1000;
    if (seconds < 1) seconds = 1;
    long long percent = 0;
    // An unknown length leaves the percentage at 0 and avoids a division by zero.
    if (length_ms >= 1) {
        const int64_t clamped = time_ms < 0 ? 0 : (time_ms > length_ms ? length_ms : time_ms);
        // The product is formed in double so that a large time cannot overflow. The cast
        // truncates, so 59999 of 60000 ms still reads 99%.
        percent = static_cast<long long>(static_cast<double>(clamped) * 100.0 / static_cast<double>(length_ms));
    }
    return label + L" " + std::to_wstring(seconds) + L" s (" + std::to_wstring(percent) + L"%)";
}

std::wstring PlaybackErrorText(bool radio_station, bool started, const TextLookup& lookup) {
    if (radio_station) return lookup("RadioStationUnavailable", L"Stacja radiowa jest niedostępna.");
    if (started) return lookup("PlaybackInterrupted", L"Odtwarzanie zostało przerwane.");
    return lookup("UrlOpenError", L"Nie można otworzyć adresu URL.");
}

namespace {

struct FeedbackEntry {
    const char* key;
    const wchar_t* polish;
};

// The position is the feedback code, so entries must stay in step with the kFeedback constants.
// TimeModeFeedback also needs the four OSD entries to stay adjacent, at 14 to 17. A count above
// the number of entries would leave null keys at the end.
constexpr std::array<FeedbackEntry, 18> kFeedback = {{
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
}};

constexpr int64_t kHourMs = 3600000;

}  // namespace

std::wstring FeedbackMessage(int32_t type, const TextLookup& lookup) {
    // Codes outside the table give an empty text without calling the lookup.
    if (type < 0 || static_cast<size_t>(type) >= kFeedback.size()) return {};
    return lookup(kFeedback[static_cast<size_t>(type)].key, kFeedback[static_cast<size_t>(type)].polish);
}

std::wstring TimeModeFeedback(int mode, bool osd_clock, const TextLookup& lookup) {
    int32_t code = 0;
    // OSD modes are offsets from the "off" code: mode 2 gives 14 + 2 = 16, the playback time. The
    // bottom label's codes are in a different order from its modes, so they are mapped one by one,
    // with the total time for unknown modes.
    if (osd_clock)
        code = mode >= 1 && mode <= 3 ? kFeedbackOsdTimeOff + mode : kFeedbackOsdTimeOff;
    else
        code = mode == 1 ? kFeedbackTimeCurrentRemaining : mode == 2 ? kFeedbackTimeClock : kFeedbackTimeCurrentTotal;
    return FeedbackMessage(code, lookup);
}

std::wstring AspectFeedbackText(const char* ratio, const TextLookup& lookup) {
    std::wstring value;
    if (ratio == nullptr || *ratio == '\0') {
        value = lookup("AspectOriginal", L"Oryginalne");
    } else if (std::string(ratio) == "fill") {
        value = lookup("AspectCustom", L"Dowolne");
    } else {
        // "4:3" becomes "4x3". The step through unsigned char keeps bytes above 127 from being
        // sign-extended where char is signed.
        for (const char* c = ratio; *c != '\0'; ++c) value += *c == ':' ? L'x' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    }
    return lookup("AspectLabel", L"Proporcje") + L": " + value;
}

std::wstring FormatTimeLabel(int64_t ms, int64_t length_ms) {
    // The length counts too, so the label keeps its width through a long film: 3599000 of 3600000
    // ms reads "00:59:59", not "59:59".
    if (ms >= kHourMs || length_ms >= kHourMs) return FormatHms(ms);
    const long long seconds = ms < 0 ? 0 : static_cast<long long>(ms / 1000);
    wchar_t text[16];
    std::swprintf(text, 16, L"%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

int NormalizeTimeLabelMode(int mode) { return mode >= 0 && mode <= 2 ? mode : 0; }

std::wstring LongTimeLabelText(int mode, const TimeDisplay& display, const std::wstring& clock) {
    // Without a length even the clock mode shows zeros.
    if (display.length_ms <= 0) return L"00:00";
    switch (NormalizeTimeLabelMode(mode)) {
        case 1:
            return FormatTimeLabel(display.time_ms, display.length_ms) + L"/-" +
                   FormatTimeLabel(display.remaining_ms, display.length_ms);
        case 2:
            return clock;
        default:
            return FormatTimeLabel(display.time_ms, display.length_ms) + L"/" +
                   FormatTimeLabel(display.length_ms, display.length_ms);
    }
}

std::wstring ShortTimeLabelText(int mode, const TimeDisplay& display) {
    if (display.length_ms <= 0) return L"00:00";
    switch (NormalizeTimeLabelMode(mode)) {
        case 1:
            return L"-" + FormatTimeLabel(display.remaining_ms, display.length_ms);
        case 2:
            return FormatTimeLabel(display.length_ms, display.length_ms);
        default:
            return FormatTimeLabel(display.time_ms, display.length_ms);
    }
}

std::wstring OsdTimeText(const TimeDisplay& display, int osd_time_mode, const std::wstring& clock) {
    // Modes above 1 need a known length; otherwise the clock is returned, also for mode 0.
    if (display.length_ms > 0 && osd_time_mode > 1)
        return FormatHms(osd_time_mode == 3 ? display.remaining_ms : display.time_ms);
    return clock;
}

bool ShouldShowLogo(bool has_media, bool audio_only, bool visualisations_off) {
    return !has_media || (audio_only && visualisations_off);
}

int ClampPreviewHeight(int height) { return std::clamp(height, 125, 420); }

int DefaultPreviewHeight(float) { return 125; }

int StepPreviewHeight(int height, float wheel_delta, float) {
    if (wheel_delta == 0) return height;
    // Only the sign of the wheel movement counts: 185 goes to 199 for any upward delta, and 125
    // stays put on a downward one.
    return ClampPreviewHeight(wheel_delta > 0 ? height + 14 : height - 14);
}

// picture_height is the height of the whole hint; the picture gets what the margins and the label
// leave. At 185 the scale is 1 and the picture is 185 - 22 - 22 - 12 = 129 high.
SeekHintMetrics SeekPreviewHintLayout(int picture_height, float aspect) {
    const float a = aspect > 0 ? aspect : 16.0f / 9.0f;
    SeekHintMetrics m;
    const float h = static_cast<float>(picture_height);
    m.scale = h / 185.0f;
    m.picture_margin = 6 * m.scale;
    m.label_height = 22 * m.scale;
    // The 22 px floor holds up to a hint height of about 226, where 18 * scale overtakes it.
    m.label_bottom_margin = std::max(18 * m.scale, 22.0f);
    m.picture_height = std::max(h - m.label_bottom_margin - m.label_height - 2 * m.picture_margin, 1.0f);
    // Continuing the 185 example at 16:9: 129 * 16 / 9 + 12 is 241.3, rounded to 241 and then made
    // even, 242. Narrow pictures stop at 140.
    long width = std::lround(m.picture_height * a + 2 * m.picture_margin);
    width = std::max(width, 140L);
    if (width % 2 != 0) ++width;
    m.width = static_cast<float>(width);
    // Below scale 1 the label-height term is the smaller one and shrinks the font faster than the
    // hint; the floor of 8 applies below a height of about 101.
    m.font_size = std::max(std::min(18 * m.scale, 22 * m.scale - 4), 8.0f);
    return m;
}

SeekHintMetrics TimeHintLayout(float text_width) {
    SeekHintMetrics m;
    m.scale = 1;
    m.picture_margin = 0;
    m.label_height = 26;
    m.label_bottom_margin = 18;
    m.picture_height = 0;
    m.width = std::max(std::ceil(text_width + 34), 72.0f);
    m.font_size = 18;
    return m;
}

SeekHintPlace PlaceSeekHint(float pointer_x, float menu_top, float hint_width, float hint_height, float client_width) {
    SeekHintPlace place;
    // Centred on the pointer but kept 8 px from both window edges. The inner max covers a hint
    // wider than the window, which then starts at 8. For pointer 1275, width 242 and client width
    // 1280, the wanted 1154 is cut to 1030.
    place.left = std::max(std::min(pointer_x - hint_width / 2, std::max(client_width - hint_width - 8, 8.0f)), 8.0f);
    place.top = menu_top - hint_height;
    // Measured from the hint's left edge, so the callout follows the pointer after the hint has
    // stopped at an edge: 1275 - 1030 - 11.5 = 233.5.
    place.callout_offset = std::max(pointer_x - place.left - 11.5f, 0.0f);
    return place;
}

namespace {

// Folds only `text`, so `lower` must already be lower case. Folding covers A to Z alone and does
// not depend on the locale.
bool EqualsAsciiNoCase(std::wstring_view text, std::wstring_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool IsNetworkSource(const wchar_t* path, size_t length) {
    if (path == nullptr || length < 2) return false;
    const std::wstring_view text(path, length);
    if (text.starts_with(L"\\\\")) {
        // Too short to hold a device or extended prefix, so it counts as a share path.
        if (length < 4) return true;
        if (text.starts_with(L"\\\\.\\")) return false;
        if (!text.starts_with(L"\\\\?\\")) return true;
        // An extended path is remote only in its UNC form; \\?\C:\film.mkv is local.
        return length >= 8 && text.substr(4, 4) == L"UNC\\";
    }
    if (length < 3) return false;
    const size_t colon = text.find(L"://");
    // A one-letter scheme is rejected, as it could be a drive letter.
    if (colon == std::wstring_view::npos || colon < 2) return false;
    const std::wstring_view scheme = text.substr(0, colon);
    const std::wstring_view rest = text.substr(colon + 3);
    const std::wstring_view host = rest.substr(0, rest.find(L'/'));
    if (EqualsAsciiNoCase(scheme, L"file")) return !host.empty() && !EqualsAsciiNoCase(host, L"localhost");
    static constexpr std::wstring_view kSchemes[] = {
        L"http", L"https", L"icy",  L"icyx", L"unsv", L"rtsp", L"rtspt", L"rtsph", L"rtmp",
        L"rtmps", L"rtmpt", L"rtp", L"udp", L"tcp",  L"srt",  L"rist",  L"ftp",   L"ftps",
        L"sftp", L"smb",  L"smb2", L"nfs", L"mms",  L"mmsh", L"mmst",  L"satip", L"upnp"};
    for (const std::wstring_view candidate : kSchemes)
        if (EqualsAsciiNoCase(scheme, candidate)) return true;
    return false;
}

std::wstring StepBrightness(player::settings::PlayerSettings* settings, const wchar_t* label, double delta) {
    if (settings == nullptr) return {};
    double value = std::clamp(settings->Brightness + delta, -8.0, 8.0);
    // Repeated fractional steps can leave a tiny remainder around zero; it is removed before the
    // value is stored.
    if (std::fabs(value) < 1e-6) value = 0.0;
    settings->Brightness = value;
    // Tenths without the C library's locale.
    const long long tenths = std::llround(value * 10);
    const long long whole = std::llabs(tenths) / 10;
    // The sign comes from the tenths because the whole part loses it: -0.3 has whole part 0.
    std::wstring number = (tenths < 0 ? L"-" : L"") + std::to_wstring(whole) + L"." + std::to_wstring(std::llabs(tenths) % 10);
    return std::wstring(label != nullptr ? label : L"") + L": " + number;
}
