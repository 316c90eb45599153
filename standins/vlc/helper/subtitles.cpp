/*
 * Finds one subtitle track in a media file with libavformat and turns its text into an SRT file.
 * Both entry points start with OpenTrack: SubtitleStreamIndex stops at the stream index, while
 * ExtractSubtitleTrack goes on to decode packets into cues, sort them, fill in missing end times
 * and write the result. Text that arrives as an ASS event passes through EventText, which cuts off
 * the leading fields, and then PlainSubtitleText, which drops the styling. The output path is
 * touched only after the whole SRT text has been built.
 */
#include "standins/vlc/helper/subtitles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vlc_standin::helper {
namespace {

// Owns the open input, so early returns need no cleanup of their own. A failed avformat_open_input
// leaves the pointer null, which the destructor skips.
struct Opened {
    AVFormatContext* input = nullptr;
    int stream = -1;
    ~Opened() {
        if (input) avformat_close_input(&input);
    }
};

// Sets `why` only on failure. After a failure `opened` may still hold an open input, which its
// destructor closes.
bool OpenTrack(const std::string& path, int track, Opened* opened, std::string* why) {
    if (avformat_open_input(&opened->input, path.c_str(), nullptr, nullptr) < 0) {
        *why = "cannot open " + path;
        return false;
    }
    if (avformat_find_stream_info(opened->input, nullptr) < 0) {
        *why = "cannot read " + path;
        return false;
    }
    int seen = 0;
    // Counts subtitle streams only, but stores the index among all streams: with video, audio,
    // subtitle, subtitle, track 1 gives stream 3. A negative track is taken as 0.
    for (unsigned i = 0; i < opened->input->nb_streams; ++i) {
        if (opened->input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        if (seen++ == std::max(track, 0)) {
            opened->stream = static_cast<int>(i);
            return true;
        }
    }
    *why = path + " has no subtitle track " + std::to_string(track);
    return false;
}

struct Cue {
    int64_t start_ms;
    int64_t end_ms;  // -1: until the next cue
    std::string text;
};

// SRT time stamp, with negative times raised to zero: 3723004 gives "01:02:03,004".
std::string Clock(int64_t ms) {
    ms = std::max<int64_t>(ms, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

// The text field of an ASS event as libavcodec gives it:
// "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text".
std::string EventText(const char* ass) {
    std::string s = ass ? ass : "";
    size_t at = 0;
    // Skips exactly eight commas, so commas in the text itself survive: "0,0,Default,,0,0,0,,Hi,
    // you" gives "Hi, you". With fewer than eight the result is empty.
    for (int commas = 0; commas < 8 && at != std::string::npos; ++commas) {
        at = s.find(',', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : s.substr(at);
}

}  // namespace

std::string PlainSubtitleText(const std::string& ass) {
    std::string out;
    for (size_t i = 0; i < ass.size(); ++i) {
        char c = ass[i];
        // A closed {...} block is dropped whole; a brace that is never closed stays as ordinary
        // text.
        if (c == '{') {
            size_t close = ass.find('}', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        if (c == '\\' && i + 1 < ass.size() && (ass[i + 1] == 'N' || ass[i + 1] == 'n')) {
            out += '\n';
            ++i;
        } else if (c == '\\' && i + 1 < ass.size() && ass[i + 1] == 'h') {
            out += ' ';
            // Steps over the letter after the backslash, which would otherwise be copied as text.
            ++i;
        } else if (c != '\r') {
            // Carriage returns are left out here because the SRT writer turns each newline into CR
            // LF itself.
            out += c;
        }
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

std::optional<int> SubtitleStreamIndex(const std::string& path, int track, std::string* why) {
    Opened opened;
    if (!OpenTrack(path, track, &opened, why)) return std::nullopt;
    return opened.stream;
}

JobResult ExtractSubtitleTrack(const std::string& input, int track, const std::string& output, JobContext& job) {
    std::string why;
    Opened opened;
    if (!OpenTrack(input, track, &opened, &why)) return JobResult::Fail(why);
    AVStream* stream = opened.input->streams[opened.stream];
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    // Bitmap subtitles carry no text to extract, so they are refused before a decoder is set up.
    if (!descriptor || !(descriptor->props & AV_CODEC_PROP_TEXT_SUB))
        return JobResult::Fail("subtitle track " + std::to_string(track) + " holds pictures (" +
                               (descriptor ? descriptor->name : "unknown") + "), not text");
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder) return JobResult::Fail("no decoder for the subtitle track");
    std::vector<Cue> cues;
    AVPacket* packet = av_packet_alloc();
    // pkt_timebase has to be set before the decoder is opened, hence the comma expression between
    // the two calls. A failure is only remembered here: the loop is skipped, and the error is
    // returned once packet and decoder are freed.
    bool opened_decoder = avcodec_parameters_to_context(decoder, stream->codecpar) >= 0 &&
                          (decoder->pkt_timebase = stream->time_base, avcodec_open2(decoder, codec, nullptr) >= 0);
    while (opened_decoder && av_read_frame(opened.input, packet) >= 0) {
        if (job.cancelled()) break;
        if (packet->stream_index == opened.stream) {
            AVSubtitle sub{};
            int got = 0;
            if (avcodec_decode_subtitle2(decoder, &sub, &got, packet) >= 0 && got) {
                std::string text;
                // One event can hold several rectangles; the non-empty ones become lines of a
                // single cue.
                for (unsigned i = 0; i < sub.num_rects; ++i) {
                    std::string line = sub.rects[i]->type == SUBTITLE_ASS
                                           ? PlainSubtitleText(EventText(sub.rects[i]->ass))
                                           : PlainSubtitleText(sub.rects[i]->text ? sub.rects[i]->text : "");
                    if (line.empty()) continue;
                    if (!text.empty()) text += '\n';
                    text += line;
                }
                // Falls back to the decoding time when there is no presentation time; with
                // neither, the event can't be placed and is dropped.
                int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                if (!text.empty() && pts != AV_NOPTS_VALUE) {
                    // Converts stream ticks to milliseconds: pts 180000 at a time base of 1/90000
                    // is 2000 ms, plus the decoder's own start offset.
                    int64_t start = av_rescale_q(pts, stream->time_base, AVRational{1, 1000}) + sub.start_display_time;
                    int64_t end = -1;
                    // The packet's duration wins over the decoder's display time. If neither gives
                    // an end, it stays -1 and is settled after sorting.
                    if (packet->duration > 0)
                        end = av_rescale_q(pts + packet->duration, stream->time_base, AVRational{1, 1000});
                    else if (sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
                        end = start - sub.start_display_time + sub.end_display_time;
                    cues.push_back({start, end, text});
                }
                avsubtitle_free(&sub);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    if (job.cancelled()) return JobResult::Stopped();
    if (!opened_decoder) return JobResult::Fail("cannot decode the subtitle track");
    if (cues.empty()) return JobResult::Fail("subtitle track " + std::to_string(track) + " has no text");

    // Must come before the loop below, which takes a missing end from the following cue. Being
    // stable, it keeps cues with equal starts in the order they were read.
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) { return a.start_ms < b.start_ms; });
    std::string srt;
    for (size_t i = 0; i < cues.size(); ++i) {
        int64_t end = cues[i].end_ms;
        // Catches -1 as well as an end that isn't after the start. The last cue has no successor
        // and gets three seconds: a start of 10000 ends at 13000.
        if (end <= cues[i].start_ms) end = i + 1 < cues.size() ? cues[i + 1].start_ms : cues[i].start_ms + 3000;
        srt += std::to_string(i + 1) + "\r\n" + Clock(cues[i].start_ms) + " --> " + Clock(end) + "\r\n";
        for (char c : cues[i].text) srt += c == '\n' ? std::string("\r\n") : std::string(1, c);
        srt += "\r\n\r\n";
    }
    // Written under a temporary name and renamed when complete, so a failed write doesn't leave a
    // truncated file at the output path.
    std::string partial = output + ".partial";
    FILE* f = std::fopen(partial.c_str(), "wb");
    bool written = f && std::fwrite(srt.data(), 1, srt.size(), f) == srt.size();
    // fclose flushes the buffered data and can fail itself, so its result counts too. It stands
    // first in the condition so that the file is closed even after a short write.
    if (f) written = std::fclose(f) == 0 && written;
    if (!written || std::rename(partial.c_str(), output.c_str()) != 0) {
        unlink(partial.c_str());
        return JobResult::Fail("cannot write " + output);
    }
    return JobResult::Ok(opened.stream);
}

}  // namespace vlc_standin::helper
