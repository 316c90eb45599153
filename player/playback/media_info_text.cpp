/*
 * Builds the multi-line text that describes the media being played, from a record of values and
 * ready-made labels. BuildMediaInfoText sets the order of the lines and leaves codec names,
 * numbers and the bit rate to the small helpers. Nothing is kept between calls, and an unknown
 * value is either left out or replaced by a fallback text from the record.
 */
#include "player/playback/media_info_text.h"

#include "player/state/presentation_helpers.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <limits>

namespace {

// Trailing zeros, then a trailing ".": 25.00 -> 25, 30.50 -> 30.5.
std::wstring TrimmedFrameRate(double frame_rate) {
    std::wstring text = FormatFixedWide(2, frame_rate);
    // Text without a point, such as inf or an empty result, must keep its characters: cutting
    // zeros from a bare 100 would leave 1.
    if (text.find(L'.') == std::wstring::npos) return text;
    while (!text.empty() && text.back() == L'0') text.pop_back();
    if (!text.empty() && text.back() == L'.') text.pop_back();
    return text;
}

// Bits per second: the file's average over its length when both are known,
// else libVLC's track bit rate.
uint64_t BitRate(const MediaInfoFields& r) {
    // The size is in bytes and the length in milliseconds, hence the factor 8 * 1000: 1000000
    // bytes over 8000 ms give 1000000 bits per second.
    if (r.file_size != 0 && r.length_ms >= 1) {
        const auto length = static_cast<uint64_t>(r.length_ms);
        uint64_t average = 0;
        if (r.file_size <= std::numeric_limits<uint64_t>::max() / 8000) {
            average = r.file_size * 8000 / length;
        } else {
            // A short length can make the average pass the largest bit rate: it saturates.
            const double exact = std::floor(static_cast<double>(r.file_size) * 8000.0 / length);
            // Converting a double of 2^64 or more to uint64_t is undefined, so the limit is tested
            // before the cast.
            average = exact < 0x1p64 ? static_cast<uint64_t>(exact) : std::numeric_limits<uint64_t>::max();
        }
        // An average below one bit per second truncates to 0 and falls through to the track's
        // rate.
        if (average > 0) return average;
    }
    return r.video_bitrate;
}

std::wstring VideoLine(const MediaInfoFields& r) {
    // A code of 0 makes FourccText return the fallback word.
    std::wstring line = r.video_label + L": " + FourccText(r.has_video ? r.video_codec : 0, r.video_word);
    if (r.video_width != 0 && r.video_height != 0) {
        line += L" " + std::to_wstring(r.video_width) + L"x" + std::to_wstring(r.video_height);
    }
    if (r.has_video && r.frame_rate > 0.01) line += L" " + TrimmedFrameRate(r.frame_rate) + L" fps";
    const uint64_t bit_rate = BitRate(r);
    if (bit_rate > 0) line += L" " + FormatFixedWide(1, static_cast<double>(bit_rate) / 1000000.0) + L" mb/s";
    return line;
}

std::wstring AudioCodecText(const MediaInfoFields& r) {
    return FourccText(r.audio_codec, r.audio_word) + FormatChannelCount(r.audio_channels);
}

}  // namespace

std::wstring BuildMediaInfoText(const MediaInfoFields& r) {
    std::wstring text = r.info_label + L": " + FormatHms(r.time_ms);
    if (r.length_ms >= 1) text += L"/" + FormatHms(r.length_ms);

    // Audio-only media ends here, without video or subtitle lines, and its audio line is dropped
    // when there is no audio; below, that line stays and says so.
    if (r.audio_only) {
        text += L"\r\n" + r.title_label + L": " + (r.title.empty() ? r.file_name : r.title);
        if (r.has_audio) text += L"\r\n" + r.audio_label + L": " + AudioCodecText(r);
        return text;
    }

    text += L"\r\n" + VideoLine(r);
    if (r.has_audio && r.audio_track_count != 0) {
        text += L"\r\n" + r.audio_label + L": " + AudioCodecText(r) + L" (" + r.audio_track_count_text + L")";
    } else {
        text += L"\r\n" + r.audio_label + L": " + r.no_audio_text;
    }
    text += L"\r\n" + r.subtitle_label + L": " + r.subtitle_text;
    if (r.subtitle_track_count != 0) text += L" (" + r.subtitle_track_count_text + L")";
    return text;
}

std::wstring FourccText(uint32_t fourcc, const std::wstring& fallback) {
    if (fourcc == 0) return fallback;
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first character: 0x34363268 yields h, 2, 6, 4 and so H264. One
        // unprintable byte discards the whole code.
        const uint32_t byte = (fourcc >> (8 * i)) & 0xFF;
        if (byte < 32 || byte > 126) return fallback;
        text.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(byte))));
    }
    return text;
}

std::wstring FormatFixedWide(int decimals, double value) {
    char buffer[400];  // the largest double in fixed notation with up to 20 decimals
    if (decimals < 0) decimals = 0;
    if (decimals > 20) decimals = 20;
    // std::to_chars ignores the locale, so the separator is the point TrimmedFrameRate looks for.
    // It writes no terminating null, so the string is built from the end pointer.
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return {};
    return std::wstring(buffer, result.ptr);
}

std::wstring FormatChannelCount(uint32_t channels) {
    // The leading space belongs to the result, so callers can append it directly and an unknown
    // count leaves no gap.
    if (channels == 0) return {};
    return L" " + std::to_wstring(channels) + L"ch";
}
