#pragma once

// The bodies of the helper's audio jobs. libVLC 3 decodes tracks to 16-bit
// PCM and writes Matroska audio files (stream output chains); the mixing and
// cutting is arithmetic on the PCM here; the rebuilt film is remuxed with
// libavformat, the library under libVLC's own container plugins, because
// libVLC 3's stream output cannot title a track and loses text subtitles.
//
// Every output is whole or absent: a failed or cancelled job removes it.

#include "standins/vlc/helper/jobs.h"
#include "standins/vlc/helper/pcm.h"

#include <vlc/vlc.h>

#include <string>
#include <vector>

namespace vlc_standin::helper {

// The film's audio track `track` (0-based among its audio tracks) copied into
// a Matroska audio file; the value is the track's length in µs.
JobResult ExtractAudioTrack(libvlc_instance_t* vlc, const std::string& input, unsigned track,
                            const std::string& output, JobContext& job);

// The narration mixed into the source's audio track at 48 kHz with
// `channels` channels (see MixGains), into 16-bit PCM in a Matroska audio
// file. The output starts with one frame of kMixFrame silent samples, as an
// AAC encoder's priming would, so that the chunk arithmetic of the callers
// holds (part k is cut at skip = lead-in + 1 frames).
// With frame_count < 0 the whole source is mixed; otherwise frames
// [start_frame - lead_frames', start_frame + frame_count) with lead_frames'
// = min(start_frame, lead_frames), silence past the source's end.
struct MixJob {
    std::string source, narration, output;
    int track = 0;
    unsigned channels = 2;
    MixGains gains;
    int64_t start_frame = 0;
    int64_t frame_count = -1;
    int64_t lead_frames = 0;
    std::string language;  // of the written track; may be empty
};
JobResult MixNarration(libvlc_instance_t* vlc, const MixJob& mix, JobContext& job);

// Parts joined: of each, `skip` frames left out and the next `keep` kept.
struct ChunkPart {
    std::string path;
    int64_t skip = 0;
    int64_t keep = 0;
};
JobResult ConcatChunks(libvlc_instance_t* vlc, const std::vector<ChunkPart>& parts, const std::string& output,
                       const std::string& language, JobContext& job);

// A copy of the film with one more audio track: the mixed track without its
// first (priming) frame, cut to `length_us` when that is positive, as AAC,
// titled and with the language given. The container is the film's own kind.
struct MuxJob {
    std::string film, narration, output;
    int64_t length_us = 0;
    std::string title, language;
};
JobResult MuxNarrationTrack(libvlc_instance_t* vlc, const MuxJob& mux, JobContext& job);

}  // namespace vlc_standin::helper
