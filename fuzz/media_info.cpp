// The media information text over any values libVLC and the media may give:
// numbers at their extremes, FourCCs and titles of any units.

#include "player/playback/media_info_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

// Draws a length from 0 to 40, then that many 16-bit units. The check on remaining bytes ends the
// text early once the input is used up; without it the provider would go on returning zeros and
// pad the text with NULs.
std::wstring Text(FuzzedDataProvider& in) {
    std::wstring text;
    for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 40); n > 0 && in.remaining_bytes() > 0; --n) {
        text += static_cast<wchar_t>(in.ConsumeIntegral<uint16_t>());
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The order of the calls below decides which input bytes reach which field, so moving or
    // inserting one changes what saved inputs mean.
    FuzzedDataProvider in(data, size);
    MediaInfoFields f;
    f.audio_only = in.ConsumeBool();
    f.has_video = in.ConsumeBool();
    f.has_audio = in.ConsumeBool();
    f.time_ms = in.ConsumeIntegral<int64_t>();
    f.length_ms = in.ConsumeIntegral<int64_t>();
    f.video_width = in.ConsumeIntegral<uint32_t>();
    f.video_height = in.ConsumeIntegral<uint32_t>();
    f.video_codec = in.ConsumeIntegral<uint32_t>();
    // The provider spreads this over the finite doubles, so negative and huge rates occur, but not
    // NaN or infinity.
    f.frame_rate = in.ConsumeFloatingPoint<double>();
    f.video_bitrate = in.ConsumeIntegral<uint64_t>();
    f.file_size = in.ConsumeIntegral<uint64_t>();
    f.audio_track_count = in.ConsumeIntegral<uint64_t>();
    f.audio_codec = in.ConsumeIntegral<uint32_t>();
    f.audio_channels = in.ConsumeIntegral<uint32_t>();
    f.subtitle_track_count = in.ConsumeIntegral<uint64_t>();
    f.title = Text(in);
    f.file_name = Text(in);
    f.subtitle_text = Text(in);
    f.audio_track_count_text = Text(in);
    f.video_word = Text(in);
    // The labels from here on are fixed and use up no input.
    f.info_label = L"Info";
    f.video_label = L"Video";
    f.audio_label = L"Audio";
    f.no_audio_text = L"none";
    f.title_label = L"Title";
    f.subtitle_label = L"Subtitles";
    f.audio_word = L"audio";
    (void)BuildMediaInfoText(f);
    (void)FormatFixedWide(in.ConsumeIntegralInRange<int>(-5, 40), in.ConsumeFloatingPoint<double>());
    return 0;
}
