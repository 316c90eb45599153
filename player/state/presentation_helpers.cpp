#include "player/state/presentation_helpers.h"

#include <cwchar>

std::wstring FormatHms(int64_t ms) {
    const long long seconds = ms < 0 ? 0 : static_cast<long long>(ms / 1000);
    wchar_t text[32];
    std::swprintf(text, 32, L"%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Placeholder: the presentation helpers replace this with their own.
std::wstring SeekFeedbackText(int delta_ms, int64_t time_ms, int64_t length_ms, const TextLookup& lookup) {
    if (delta_ms == 0) return {};
    const std::wstring label =
        delta_ms > 0 ? lookup("SeekForward", L"Do przodu") : lookup("SeekBackward", L"Do tyłu");
    const long long magnitude = delta_ms < 0 ? -static_cast<long long>(delta_ms) : delta_ms;
    long long seconds = (magnitude + 500) / 1000;
    if (seconds < 1) seconds = 1;
    long long percent = 0;
    if (length_ms >= 1) {
        const int64_t clamped = time_ms < 0 ? 0 : (time_ms > length_ms ? length_ms : time_ms);
        percent = static_cast<long long>(static_cast<double>(clamped) * 100.0 / static_cast<double>(length_ms));
    }
    return label + L" " + std::to_wstring(seconds) + L" s (" + std::to_wstring(percent) + L"%)";
}

// Placeholder: the presentation helpers replace this with their own.
std::wstring PlaybackErrorText(bool radio_station, bool started, const TextLookup& lookup) {
    if (radio_station) return lookup("RadioStationUnavailable", L"Stacja radiowa jest niedostępna.");
    if (started) return lookup("PlaybackInterrupted", L"Odtwarzanie zostało przerwane.");
    return lookup("UrlOpenError", L"Nie można otworzyć adresu URL.");
}
