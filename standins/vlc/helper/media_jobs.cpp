/*
 * Extracts an audio track, mixes narration into a film's audio, joins audio chunks and adds
 * narration to a film as a further track. The stages hand temporary files to one another:
 * DecodeToWav turns an input into 16-bit PCM, the samples are worked on in blocks of up to
 * kMixFrame, and libVLC or libavformat writes the result. JobContext carries progress and the wish
 * to stop through the stages, and Run keeps a cancelled stage apart from a failed one. Extraction,
 * mixing and joining finish in a temporary file before the caller's path is touched; muxing writes
 * there directly and removes the file unless it ends in Done.
 */
#include "standins/vlc/helper/media_jobs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace vlc_standin::helper {
namespace {

// A file of the helper's own in /tmp, removed when it goes.
class TempFile {
public:
    // Only makes up a name; the file appears when a stage writes to it. The process id separates
    // helpers running at once, and the atomic counter separates jobs on parallel threads: process
    // 1234 gets names ending in "1234-job-1.wav", then "1234-job-2.mka".
    explicit TempFile(const std::string& suffix) {
        static std::atomic<unsigned> next{1};
        path_ = "/tmp/devurorov-vlc-" + std::to_string(getpid()) + "-job-" + std::to_string(next++) + suffix;
    }
    // Also runs after MoveInto has renamed the file away or when it was never written; unlink then
    // just fails, and that is ignored.
    ~TempFile() { unlink(path_.c_str()); }
    // Two copies would share one path, and the first to go would delete the file under the other.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A missing file counts as empty, so callers need no separate check that a stage wrote something.
bool NonEmptyFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// 16-bit PCM samples from a WAV file into a Matroska audio file, exactly
// (libVLC's WAV reading drops the last partial block).
bool WavToMka(const std::string& wav, const std::string& mka, const std::string& language) {
    auto in = WavReader::Open(wav);
    if (!in) return false;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "matroska", mka.c_str()) < 0 || !out) return false;
    bool ok = false;
    if (AVStream* s = avformat_new_stream(out, nullptr)) {
        s->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        s->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        s->codecpar->sample_rate = static_cast<int>(in->rate());
        av_channel_layout_default(&s->codecpar->ch_layout, static_cast<int>(in->channels()));
        s->codecpar->bits_per_coded_sample = 16;
        s->codecpar->block_align = static_cast<int>(2 * in->channels());
        // Only a wish: avformat_write_header may replace it with the muxer's own time base. That
        // is why the packet times below are rescaled to s->time_base instead of being given in
        // samples.
        s->time_base = AVRational{1, static_cast<int>(in->rate())};
        if (!language.empty()) av_dict_set(&s->metadata, "language", language.c_str(), 0);
        if (avio_open(&out->pb, mka.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0) {
            ok = true;
            std::vector<int16_t> block(static_cast<size_t>(kMixFrame) * in->channels());
            int64_t at = 0;
            AVPacket* packet = av_packet_alloc();
            for (size_t got; ok && (got = in->Read(block.data(), static_cast<size_t>(kMixFrame))) > 0; at += static_cast<int64_t>(got)) {
                ok = av_new_packet(packet, static_cast<int>(got * 2 * in->channels())) >= 0;
                if (!ok) break;
                std::memcpy(packet->data, block.data(), got * 2 * in->channels());
                // Times are derived from the running sample count, so rounding does not add up
                // over the file. With 48000 Hz and a stream time base of 1/1000, sample 72000 gets
                // the time 1500.
                packet->pts = packet->dts = av_rescale_q(at, AVRational{1, static_cast<int>(in->rate())}, s->time_base);
                packet->duration = av_rescale_q(static_cast<int64_t>(got), AVRational{1, static_cast<int>(in->rate())}, s->time_base);
                ok = av_write_frame(out, packet) >= 0;
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            // Once the header is written the trailer is due even after a failed packet, so the
            // call stands before "&& ok"; the other way round it would be skipped.
            ok = av_write_trailer(out) >= 0 && ok;
        }
    }
    if (out->pb) avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// A file whose first audio stream is 16-bit PCM copied into a WAV file;
// false for anything else (libVLC decodes that).
bool PcmToWav(const std::string& path, const std::string& wav) {
    AVFormatContext* c = nullptr;
    if (avformat_open_input(&c, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = false;
    int stream = avformat_find_stream_info(c, nullptr) >= 0
                     ? av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    // Checked before the WAV file is created, so an input with another codec leaves nothing behind
    // and the caller can go on to libVLC.
    if (stream >= 0 && c->streams[stream]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
        auto* par = c->streams[stream]->codecpar;
        auto out = WavWriter::Create(wav, static_cast<unsigned>(par->sample_rate),
                                     static_cast<unsigned>(std::max(par->ch_layout.nb_channels, 1)));
        ok = out.has_value();
        // Bytes of one sample across the channels, since Write counts samples per channel: stereo
        // gives 4, so a packet of 4096 bytes holds 1024. The lower bound of one channel keeps the
        // divisor from being zero.
        size_t frame_bytes = 2 * static_cast<size_t>(std::max(par->ch_layout.nb_channels, 1));
        AVPacket* packet = av_packet_alloc();
        while (ok && av_read_frame(c, packet) >= 0) {
            if (packet->stream_index == stream)
                ok = out->Write(reinterpret_cast<const int16_t*>(packet->data), static_cast<size_t>(packet->size) / frame_bytes);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        ok = ok && out->Close();
    }
    avformat_close_input(&c);
    return ok;
}

// The finished file moved onto the caller's path (copied across file systems).
bool MoveInto(const std::string& from, const std::string& to) {
    std::error_code error;
    // Within one file system this swaps the finished file in at once, replacing an old one, so no
    // reader sees half a file.
    std::filesystem::rename(from, to, error);
    if (!error) return true;
    // The source stays where it is after a copy; the caller's TempFile removes it.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) return true;
    // A copy that broke off may have left part of the file, which must not pass for a result.
    std::filesystem::remove(to, error);
    return false;
}

// How a stage ended, without a message: the calling job knows what it was trying to do and words
// the failure through Stop.
enum class Run { Done, Failed, Cancelled };

// Plays `input` with these media options (a stream output chain: as fast as
// libVLC decodes) to its end. Progress goes into [from, to).
Run RunThrough(libvlc_instance_t* vlc, const std::string& input, const std::vector<std::string>& options,
               JobContext& job, int from, int to) {
    libvlc_media_t* media = libvlc_media_new_path(vlc, input.c_str());
    if (!media) return Run::Failed;
    for (auto& option : options) libvlc_media_add_option(media, option.c_str());
    Run result = Run::Failed;
    if (auto* mp = libvlc_media_player_new_from_media(media)) {
        if (libvlc_media_player_play(mp) == 0) {
            for (;;) {
                int state = libvlc_media_player_get_state(mp);
                // Looked at before the cancel flag, so a run that has reached its end counts as
                // Done even if a cancel arrives at that moment.
                if (state == libvlc_Ended) {
                    result = Run::Done;
                    break;
                }
                if (state == libvlc_Error) break;
                if (job.cancelled()) {
                    result = Run::Cancelled;
                    break;
                }
                // libVLC gives a negative position while it has none; StageProgress limits the
                // fraction to 0 to 1, so the progress then stands at `from`.
                job.StageProgress(from, to, libvlc_media_player_get_position(mp));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Reached from each way out of the loop. Stopping tears down the stream output, so the
        // file it wrote is closed before the caller opens it.
        libvlc_media_player_stop(mp);
        libvlc_media_player_release(mp);
    }
    libvlc_media_release(media);
    return result;
}

// The media's tracks of one kind and its duration in ms; nothing when it
// cannot be opened.
struct Probe {
    int audio = 0;
    // Can be negative, as libVLC reports -1 for an unknown duration; whoever calculates with it
    // has to limit it first.
    int64_t duration_ms = 0;
};
std::optional<Probe> ProbeMedia(libvlc_instance_t* vlc, const std::string& path) {
    libvlc_media_t* media = libvlc_media_new_path(vlc, path.c_str());
    if (!media) return std::nullopt;
    std::optional<Probe> probe;
    if (libvlc_media_parse_with_options(media, libvlc_media_parse_local, 10000) == 0) {
        libvlc_media_parsed_status_t status;
        // Parsing runs in the background and the status stays 0 until it ends. The 10000 ms limit
        // given above makes it end as a timeout at the latest, so this loop needs no limit of its
        // own.
        while ((status = libvlc_media_get_parsed_status(media)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Skipped, failed and timed-out parsing leave the probe empty, which differs from a probe
        // that succeeded and counted no audio track.
        if (status == libvlc_media_parsed_status_done) {
            probe.emplace();
            libvlc_media_track_t** tracks = nullptr;
            unsigned n = libvlc_media_tracks_get(media, &tracks);
            for (unsigned i = 0; i < n; ++i)
                if (tracks[i]->i_type == libvlc_track_audio) ++probe->audio;
            if (tracks) libvlc_media_tracks_release(tracks, n);
            probe->duration_ms = libvlc_media_get_duration(media);
        }
    }
    libvlc_media_release(media);
    return probe;
}

std::vector<std::string> AudioOnly(int track) {
    // Keeps libVLC from sending the other tracks, video and subtitles into the output chain, so
    // that one audio track is left. Tracks count from 0, and a negative number selects the first.
    return {":no-sout-all", ":no-sout-video", ":no-sout-spu", ":audio-track=" + std::to_string(std::max(track, 0))};
}

// Track `track` of `input` decoded to 16-bit PCM (resampled and remixed when
// rate or channels are given), checked to hold samples.
std::optional<WavReader> DecodeToWav(libvlc_instance_t* vlc, const std::string& input, int track, unsigned rate,
                                     unsigned channels, const std::string& wav, JobContext& job, int from, int to,
                                     Run* run) {
    // The direct copy is possible only when nothing has to be converted and the first track is
    // wanted. If it does not work out, libVLC decodes into the same path.
    if (!rate && !channels && track == 0 && PcmToWav(input, wav)) {
        *run = Run::Done;
        job.StageProgress(from, to, 1.0);
        return WavReader::Open(wav);
    }
    // A rate or channel count of 0 is left out, which keeps the source's own. With 48000 and 2
    // this becomes "acodec=s16l,samplerate=48000,channels=2".
    std::string codec = "acodec=s16l";
    if (rate) codec += ",samplerate=" + std::to_string(rate);
    if (channels) codec += ",channels=" + std::to_string(channels);
    auto options = AudioOnly(track);
    // The destination is one of the helper's own temporary names. A caller's path could contain a
    // brace or comma, which libVLC would read as part of the chain.
    options.push_back(":sout=#transcode{" + codec + ",vcodec=none,scodec=none}:std{access=file,mux=wav,dst=" + wav + "}");
    *run = RunThrough(vlc, input, options, job, from, to);
    if (*run != Run::Done) return std::nullopt;
    auto reader = WavReader::Open(wav);
    // libVLC can reach the end of an input without having decoded any audio, so Ended alone does
    // not prove success; the run is turned into Failed for Stop.
    if (!reader || reader->frames() == 0) {
        *run = Run::Failed;
        return std::nullopt;
    }
    return reader;
}

// Run::Done also becomes a failure here, for callers whose stage ran to its end but left no usable
// file.
JobResult Stop(Run run, const std::string& why) { return run == Run::Cancelled ? JobResult::Stopped() : JobResult::Fail(why); }

// 16-bit PCM from a WAV file into a Matroska audio file at `output`.
JobResult EncodePcm(const std::string& wav, const std::string& output, const std::string& language,
                    JobContext& job) {
    TempFile mka(".mka");
    if (job.cancelled()) return JobResult::Stopped();
    if (!WavToMka(wav, mka.path(), language)) return JobResult::Fail("the mixed audio cannot be written");
    // By now the Matroska file is complete, so a failure further up has left the caller's path as
    // it was.
    if (!MoveInto(mka.path(), output)) return JobResult::Fail("cannot write " + output);
    return JobResult::Ok();
}

}  // namespace

JobResult ExtractAudioTrack(libvlc_instance_t* vlc, const std::string& input, unsigned track,
                            const std::string& output, JobContext& job) {
    auto probe = ProbeMedia(vlc, input);
    if (!probe) return JobResult::Fail("cannot open " + input);
    // Tracks count from 0: with two audio tracks, 0 and 1 pass and 2 is refused.
    if (static_cast<int64_t>(track) >= probe->audio)
        return JobResult::Fail(input + " has no audio track " + std::to_string(track));
    TempFile mka(".mka");
    // The track as it is; decoded to PCM when Matroska cannot take its codec.
    for (const char* codec : {"", "transcode{acodec=s16l,vcodec=none,scodec=none}:"}) {
        auto options = AudioOnly(static_cast<int>(track));
        options.push_back(std::string(":sout=#") + codec + "std{access=file,mux=mkv,dst=" + mka.path() + "}");
        // Both attempts report 0 to 90, so the percentage falls back when the second one starts.
        Run run = RunThrough(vlc, input, options, job, 0, 90);
        if (run == Run::Cancelled) return JobResult::Stopped();
        // Failure moves on to the decoding attempt, whereas a cancel has already returned above
        // and must not start another run.
        if (run != Run::Done || !NonEmptyFile(mka.path())) continue;
        auto written = ProbeMedia(vlc, mka.path());
        // The written file is opened again because a muxer can produce a file with bytes in it but
        // no track. Exactly one audio track must be found before the file may replace the
        // caller's.
        if (!written || written->audio != 1) continue;
        if (job.cancelled()) return JobResult::Stopped();
        // The job's value is the length in microseconds: 1500 ms gives 1500000, and an unknown
        // duration gives 0.
        int64_t length_us = std::max<int64_t>(written->duration_ms, 0) * 1000;
        if (!MoveInto(mka.path(), output)) return JobResult::Fail("cannot write " + output);
        return JobResult::Ok(length_us);
    }
    return JobResult::Fail("cannot copy audio track " + std::to_string(track) + " of " + input);
}

JobResult MixNarration(libvlc_instance_t* vlc, const MixJob& mix, JobContext& job) {
    if (mix.channels < 1 || mix.channels > 8) return JobResult::Fail("unsupported channel count");
    TempFile film_wav(".wav"), voice_wav(".wav"), mixed_wav(".wav");
    Run run;
    // Film and narration are brought to the same rate and channel count, so that equal sample
    // positions mean equal times and the blocks can be mixed pairwise.
    auto film = DecodeToWav(vlc, mix.source, mix.track, kMixRate, mix.channels, film_wav.path(), job, 0, 35, &run);
    if (!film) return Stop(run, "cannot decode the audio of " + mix.source);
    auto voice = DecodeToWav(vlc, mix.narration, 0, kMixRate, mix.channels, voice_wav.path(), job, 35, 55, &run);
    if (!voice) return Stop(run, "cannot decode the narration " + mix.narration);

    bool whole = mix.frame_count < 0;
    int64_t start = std::max<int64_t>(mix.start_frame, 0);
    // The lead reaches back before the start but not past the beginning of the film. Start 100
    // with lead 10 begins at frame 90; start 4 with lead 10 begins at frame 0.
    int64_t begin = whole ? 0 : (start - std::min(start, std::max<int64_t>(mix.lead_frames, 0))) * kMixFrame;
    // The lead does not move the end: start 100 and count 50 end at frame 150, so with a lead of
    // 10 there are 60 frames to mix.
    int64_t end = whole ? film->frames() : (start + mix.frame_count) * kMixFrame;
    auto out = WavWriter::Create(mixed_wav.path(), kMixRate, mix.channels);
    // One silent frame comes before the mix, so 60 mixed frames make 61 in the file. ConcatChunks
    // counts these too: a skip of 11 drops the silence and a lead of 10. Both inputs must skip the
    // same distance to stay aligned.
    if (!out || !out->WriteSilence(kMixFrame) || !film->Skip(begin) || !voice->Skip(begin))
        return JobResult::Fail("cannot write the mixed audio");
    Mixer mixer(mix.gains, mix.channels);
    std::vector<int16_t> a(static_cast<size_t>(kMixFrame) * mix.channels), b(a.size());
    for (int64_t at = begin; at < end; at += kMixFrame) {
        // The last block is shorter when the film does not end on a multiple of kMixFrame.
        size_t n = static_cast<size_t>(std::min(kMixFrame, end - at));
        // The reads below may deliver fewer samples than asked for. Clearing both blocks first
        // makes the rest silence; otherwise the end of a short narration would repeat its previous
        // block.
        std::fill(a.begin(), a.end(), int16_t{0});
        std::fill(b.begin(), b.end(), int16_t{0});
        film->Read(a.data(), n);
        voice->Read(b.data(), n);
        mixer.MixBlock(a.data(), b.data(), n);
        if (!out->Write(a.data(), n)) return JobResult::Fail("cannot write the mixed audio");
        // Cancelling and progress are looked at once in 256 blocks, starting with the first, to
        // keep the loop cheap.
        if (((at - begin) / kMixFrame) % 256 == 0) {
            if (job.cancelled()) return JobResult::Stopped();
            job.StageProgress(55, 85, double(at - begin) / double(std::max<int64_t>(end - begin, 1)));
        }
    }
    if (!out->Close()) return JobResult::Fail("cannot write the mixed audio");
    return EncodePcm(mixed_wav.path(), mix.output, mix.language, job);
}

JobResult ConcatChunks(libvlc_instance_t* vlc, const std::vector<ChunkPart>& parts, const std::string& output,
                       const std::string& language, JobContext& job) {
    if (parts.empty()) return JobResult::Fail("no parts");
    TempFile joined(".wav");
    // Stays empty until the first part is decoded, because that part decides the rate and channels
    // of the whole. The check for an empty list above ensures that it is filled after the loop.
    std::optional<WavWriter> out;
    unsigned rate = 0, channels = 0;
    std::vector<int16_t> block;
    for (size_t i = 0; i < parts.size(); ++i) {
        const ChunkPart& part = parts[i];
        if (part.skip < 0 || part.keep < 0) return JobResult::Fail("negative frame counts");
        // Lives for one round, so at most one decoded part lies on disk beside the joined file.
        TempFile wav(".wav");
        Run run;
        // Decoding shares the first 80 percent evenly, in whole numbers: three parts span 0 to 26,
        // 26 to 53 and 53 to 80.
        int from = static_cast<int>(80 * i / parts.size());
        auto in = DecodeToWav(vlc, part.path, 0, 0, 0, wav.path(), job, from,
                              static_cast<int>(80 * (i + 1) / parts.size()), &run);
        if (!in) return Stop(run, "cannot decode part " + part.path);
        if (!out) {
            rate = in->rate();
            channels = in->channels();
            auto created = WavWriter::Create(joined.path(), rate, channels);
            if (!created) return JobResult::Fail("cannot write the joined audio");
            out.emplace(std::move(*created));
            block.resize(static_cast<size_t>(kMixFrame) * channels);
        } else if (in->rate() != rate || in->channels() != channels) {
            return JobResult::Fail("part " + part.path + " differs in rate or channels");
        }
        in->Skip(part.skip * kMixFrame);
        // Counts samples per channel, not frames: a keep of 2 allows 2 * kMixFrame of them, and a
        // keep of 0 adds nothing from this part.
        for (int64_t left = part.keep * kMixFrame; left > 0;) {
            size_t got = in->Read(block.data(), static_cast<size_t>(std::min(left, kMixFrame)));
            if (got == 0) break;  // a short part keeps what it has
            if (!out->Write(block.data(), got)) return JobResult::Fail("cannot write the joined audio");
            left -= static_cast<int64_t>(got);
        }
        if (job.cancelled()) return JobResult::Stopped();
    }
    if (!out->Close()) return JobResult::Fail("cannot write the joined audio");
    return EncodePcm(joined.path(), output, language, job);
}

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

Input OpenInput(const std::string& path, std::string* why) {
    AVFormatContext* c = nullptr;
    int rc = avformat_open_input(&c, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        *why = "cannot open " + path + ": " + AvError(rc);
        return nullptr;
    }
    // Ownership starts only here, since avformat_open_input frees the context itself when it
    // fails. From here on a failure closes the input through the smart pointer.
    Input input(c);
    if ((rc = avformat_find_stream_info(c, nullptr)) < 0) {
        *why = "cannot read " + path + ": " + AvError(rc);
        return nullptr;
    }
    return input;
}

// Freeing the context does not close its file, so that comes first. `pb` is still null when Remux
// gives up before opening the output, and formats marked AVFMT_NOFILE do their own input and
// output.
struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// Film streams copied as they are (those the container cannot hold are left
// out), then the narration's first audio stream with its title and language.
JobResult Remux(const std::string& film_path, const std::string& voice_path, const MuxJob& mux, JobContext& job) {
    std::string why;
    Input film = OpenInput(film_path, &why);
    if (!film) return JobResult::Fail(why);
    Input voice = OpenInput(voice_path, &why);
    if (!voice) return JobResult::Fail(why);
    int voice_stream = av_find_best_stream(voice.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (voice_stream < 0) return JobResult::Fail("the narration has no audio");

    // The container follows the film's file name, not the output's. Matroska steps in when the
    // name tells nothing or that container cannot hold the narration's codec.
    const AVOutputFormat* format = av_guess_format(nullptr, film_path.c_str(), nullptr);
    if (!format || avformat_query_codec(format, voice->streams[voice_stream]->codecpar->codec_id,
                                        FF_COMPLIANCE_NORMAL) == 0)
        format = av_guess_format("matroska", nullptr, nullptr);
    AVFormatContext* raw = nullptr;
    int rc = avformat_alloc_output_context2(&raw, format, nullptr, mux.output.c_str());
    if (rc < 0 || !raw) return JobResult::Fail("cannot make the output: " + AvError(rc));
    std::unique_ptr<AVFormatContext, OutputCloser> out(raw);
    av_dict_copy(&out->metadata, film->metadata, 0);

    auto add = [&](AVStream* in) -> AVStream* {
        AVStream* s = avformat_new_stream(out.get(), nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, in->codecpar) < 0) return nullptr;
        // The tag belongs to the source's container and may be invalid in another one; 0 lets the
        // muxer choose its own.
        s->codecpar->codec_tag = 0;
        s->time_base = in->time_base;
        s->disposition = in->disposition;
        av_dict_copy(&s->metadata, in->metadata, 0);
        return s;
    };
    // Output index for each film stream, -1 for those left out. If the second of three streams is
    // left out, the map is 0, -1, 1 and the narration becomes stream 2.
    std::vector<int> film_map(film->nb_streams, -1);
    for (unsigned i = 0; i < film->nb_streams; ++i) {
        AVStream* in = film->streams[i];
        // Only a definite no (0) drops a stream. A negative answer means that the muxer cannot
        // tell, and the stream is then tried.
        if (avformat_query_codec(format, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0) continue;
        AVStream* s = add(in);
        if (!s) return JobResult::Fail("cannot copy stream " + std::to_string(i));
        film_map[i] = s->index;
    }
    AVStream* narration = add(voice->streams[voice_stream]);
    if (!narration) return JobResult::Fail("cannot add the narration");
    // Clears the flags copied from the narration's file, so that the new track does not present
    // itself as a default one.
    narration->disposition = 0;
    av_dict_set(&narration->metadata, "title", mux.title.c_str(), 0);
    // MP4 keeps a track's name as its handler name, while Matroska uses the title, so both are
    // set.
    av_dict_set(&narration->metadata, "handler_name", mux.title.c_str(), 0);
    if (!mux.language.empty()) av_dict_set(&narration->metadata, "language", mux.language.c_str(), 0);

    if (!(format->flags & AVFMT_NOFILE) && (rc = avio_open(&out->pb, mux.output.c_str(), AVIO_FLAG_WRITE)) < 0)
        return JobResult::Fail("cannot write " + mux.output + ": " + AvError(rc));
    if ((rc = avformat_write_header(out.get(), nullptr)) < 0)
        return JobResult::Fail("cannot write the film's header: " + AvError(rc));

    // Both inputs in time order.
    struct Source {
        AVFormatContext* input;
        AVPacket* packet;
        bool ended;
    };
    Source sources[2] = {{film.get(), av_packet_alloc(), false}, {voice.get(), av_packet_alloc(), false}};
    auto target = [&](int which, int index) {
        return which == 0 ? film_map[static_cast<size_t>(index)] : (index == voice_stream ? narration->index : -1);
    };
    // Loads the source's next packet that has a place in the output, passing over those of other
    // streams. Until `ended` is set the packet is valid, which `when` relies on.
    auto next = [&](int which) {
        Source& s = sources[which];
        while (!s.ended) {
            av_packet_unref(s.packet);
            if (av_read_frame(s.input, s.packet) < 0) {
                s.ended = true;
                break;
            }
            if (target(which, s.packet->stream_index) >= 0) break;
        }
    };
    auto when = [&](int which) {
        Source& s = sources[which];
        int64_t t = s.packet->dts != AV_NOPTS_VALUE ? s.packet->dts : s.packet->pts;
        // A packet without any time sorts before everything else, so it is written at once and
        // does not hold back its source.
        if (t == AV_NOPTS_VALUE) return INT64_MIN;
        // Microseconds make the two inputs comparable: 1500 at 1/1000 and 72000 at 1/48000 both
        // give 1500000.
        return av_rescale_q(t, s.input->streams[s.packet->stream_index]->time_base, AV_TIME_BASE_Q);
    };
    next(0);
    next(1);
    JobResult result = JobResult::Ok();
    // In microseconds like `when`. An unknown duration is a large negative number, and the lower
    // bound of 1 also rules out a division by zero.
    int64_t duration = std::max<int64_t>(film->duration, 1);
    while (!sources[0].ended || !sources[1].ended) {
        if (job.cancelled()) {
            result = JobResult::Stopped();
            break;
        }
        // The earlier packet goes first, and the film wins a tie. Once one input has ended, the
        // other is written out alone.
        int which = sources[0].ended ? 1 : sources[1].ended ? 0 : (when(1) < when(0) ? 1 : 0);
        Source& s = sources[which];
        if (which == 0) job.StageProgress(60, 99, double(when(0)) / double(duration));
        AVStream* in = s.input->streams[s.packet->stream_index];
        int index = target(which, s.packet->stream_index);
        // Uses the output stream's time base as it stands after the header was written, which may
        // differ from the one set in `add`.
        av_packet_rescale_ts(s.packet, in->time_base, out->streams[index]->time_base);
        s.packet->stream_index = index;
        // The byte position refers to the input file and means nothing in the output.
        s.packet->pos = -1;
        // Takes over the packet's data and leaves the packet blank, so `next` can refill it
        // straight away.
        if ((rc = av_interleaved_write_frame(out.get(), s.packet)) < 0) {
            result = JobResult::Fail("cannot write the film: " + AvError(rc));
            break;
        }
        next(which);
    }
    for (auto& s : sources) av_packet_free(&s.packet);
    // A cancelled or failed film gets no trailer, as MuxNarrationTrack removes the file anyway.
    if (result.state == JobState::Done && (rc = av_write_trailer(out.get())) < 0)
        result = JobResult::Fail("cannot finish the film: " + AvError(rc));
    return result;
}

JobResult MuxInto(libvlc_instance_t* vlc, const MuxJob& mux, JobContext& job) {
    TempFile voice_wav(".wav"), cut_wav(".wav"), voice_m4a(".m4a");
    Run run;
    auto voice = DecodeToWav(vlc, mux.narration, 0, 0, 0, voice_wav.path(), job, 0, 30, &run);
    if (!voice) return Stop(run, "cannot decode the narration " + mux.narration);
    {
        auto out = WavWriter::Create(cut_wav.path(), voice->rate(), voice->channels());
        // Drops the first frame of the narration, the place where MixNarration puts its silent
        // one.
        if (!out || !voice->Skip(kMixFrame)) return JobResult::Fail("cannot cut the narration");
        // Samples per channel to keep: 2500000 microseconds at 48000 Hz make 120000. Without a
        // length the total count serves as an upper limit, and the loop ends when Read has nothing
        // more.
        int64_t keep = mux.length_us > 0 ? mux.length_us * voice->rate() / 1000000 : voice->frames();
        std::vector<int16_t> block(static_cast<size_t>(kMixFrame) * voice->channels());
        for (size_t got; keep > 0 && (got = voice->Read(block.data(), static_cast<size_t>(std::min(keep, kMixFrame)))) > 0;
             keep -= static_cast<int64_t>(got))
            if (!out->Write(block.data(), got)) return JobResult::Fail("cannot cut the narration");
        if (!out->Close()) return JobResult::Fail("cannot cut the narration");
    }
    if (job.cancelled()) return JobResult::Stopped();
    run = RunThrough(vlc, cut_wav.path(),
                     {":sout=#transcode{acodec=mp4a,ab=192,vcodec=none,scodec=none}:std{access=file,mux=mp4,dst=" +
                      voice_m4a.path() + "}"},
                     job, 30, 60);
    if (run != Run::Done || !NonEmptyFile(voice_m4a.path())) return Stop(run, "cannot encode the narration");
    return Remux(mux.film, voice_m4a.path(), mux, job);
}

}  // namespace

JobResult MuxNarrationTrack(libvlc_instance_t* vlc, const MuxJob& mux, JobContext& job) {
    JobResult result = MuxInto(vlc, mux, job);
    // Remux writes to the caller's path itself, so a failed or cancelled job would leave part of a
    // film there. MuxInto has returned by now, and with it the output has been closed.
    if (result.state != JobState::Done) unlink(mux.output.c_str());
    return result;
}

}  // namespace vlc_standin::helper
