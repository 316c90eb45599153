#pragma once

// Requests the DLL sends to the helper and events the helper sends back.
// Their fields, in order, are written next to each op. The helper speaks
// libVLC 4's units already: times in microseconds, libVLC 4 state numbers,
// buffering as a fraction and string track ids.
//
// Handles (instance, media, player) are the helper's own non-zero numbers.

#include <cstdint>

namespace vlc_standin::wire {

constexpr uint32_t kProtocolVersion = 1;

enum Op : uint16_t {
    // -> (version u32, pid u32)
    kHello = 1,

    // (count u32, args str...) -> instance u32 (0: failed)
    kInstanceNew = 10,
    kInstanceRelease = 11,   // (instance)
    kInstanceSetAppId = 12,  // (instance, id, version, icon)
    kInstanceSetUserAgent = 13,  // (instance, name, http)
    kInstanceSetLog = 14,        // (instance, on bool): log lines arrive as kEventLog

    // (instance, mrl) -> media u32
    kMediaNewLocation = 20,
    kMediaNewPath = 21,  // (instance, path) -> media
    kMediaAddOption = 22,  // (media, option)
    kMediaRelease = 23,    // (media)
    kMediaGetMeta = 24,    // (media, meta i32) -> optstr
    // (media, flags i32 as libVLC 4, timeout_us i64) -> status i32 as libVLC 4;
    // the reply comes when the parse ends.
    kMediaParse = 25,
    kMediaParseStop = 26,  // (media)
    // (media) -> count u32, then per item: media u32 (a new handle), mrl str
    kMediaSubitems = 27,
    // (media) -> count u32, then per slave: uri str, type i32, priority u32
    kMediaSlaves = 28,

    // (instance) -> player u32
    kPlayerNew = 40,
    kPlayerRelease = 41,  // (player)
    kPlayerSetMedia = 42,  // (player, media or 0)
    kPlayerPlay = 43,      // (player) -> i32
    kPlayerStop = 44,      // (player) -> i32
    kPlayerSetPause = 45,  // (player, pause i32)
    kPlayerIsPlaying = 46,  // (player) -> bool
    kPlayerGetState = 47,   // (player) -> i32
    kPlayerGetRate = 48,    // (player) -> f32
    kPlayerSetRate = 49,    // (player, f32) -> i32
    kPlayerGetTime = 50,    // (player) -> i64 us (-1: none)
    kPlayerGetLength = 51,  // (player) -> i64 us
    kPlayerSetTime = 52,    // (player, i64 us, fast bool) -> i32
    kPlayerGetPosition = 53,  // (player) -> f64
    kPlayerSetPosition = 54,  // (player, f64, fast bool) -> i32
    kPlayerIsSeekable = 55,   // (player) -> bool
    kPlayerNextFrame = 56,    // (player)
    kPlayerSetAbLoop = 57,    // (player, a i64 us, b i64 us) -> i32
    kPlayerResetAbLoop = 58,  // (player) -> i32

    kAudioGetVolume = 60,  // (player) -> i32
    kAudioSetVolume = 61,  // (player, i32) -> i32
    kAudioSetMute = 62,    // (player, i32)
    kAudioGetMute = 63,    // (player) -> i32
    kAudioGetDelay = 64,   // (player) -> i64 us
    kAudioSetDelay = 65,   // (player, i64 us) -> i32
    kAudioSetMixMode = 66,  // (player, i32) -> i32
    kAudioOutputSet = 67,   // (player, module) -> i32
    kAudioDeviceSet = 68,   // (player, optstr id) -> i32
    kAudioDeviceGet = 69,   // (player) -> optstr
    kAudioSetTap = 70,      // (player, on bool): PCM blocks go to the ring
    kAudioMapped = 71,      // (player, generation u32): the file can lose its name

    kVideoSetAspectRatio = 80,  // (player, optstr)
    kVideoSetAdjustInt = 81,    // (player, option u32, i32)
    kVideoSetAdjustFloat = 82,  // (player, option u32, f32)
    kVideoGetSize = 83,         // (player, num u32) -> i32 result, u32 w, u32 h
    kVideoSetSpuTextScale = 84,  // (player, f32)
    kVideoSetSpuTextColor = 85,  // (player, u32 rgb)
    kVideoGetSpuDelay = 86,      // (player) -> i64 us
    kVideoSetSpuDelay = 87,      // (player, i64 us) -> i32
    kVideoMapped = 88,           // (player, generation u32): the file can lose its name

    // (player, type i32, only_selected bool) -> count u32, then tracks
    // (see WriteTrack in tracks.h)
    kTracksGet = 100,
    kTrackSelect = 101,      // (player, type i32, id str) -> bool found
    kTrackUnselectType = 102,  // (player, type i32)
    // (player, type i32, uri str, select bool, id prefix str) -> i32
    kPlayerAddSlave = 103,

    // (instance, path str, audio track i32) -> status i32 (0: done),
    // wav path str: the track decoded to 16-bit PCM in a WAV file the caller
    // deletes. Answered when the decoding ends.
    kDecodeAudio = 110,

    // Long file jobs: each answers at once with a job u32 (0: refused) and
    // runs on in the helper; the DLL polls it. Tracks are 0-based among the
    // file's tracks of that kind.
    // (instance, input str, track u32, output str); value: the track's length in µs
    kJobExtractAudio = 200,
    // (instance, source str, narration str, output str, track i32, channels u32,
    //  voice gain f32, film gain f32, film level dB f32, duck dB f32,
    //  start frame i64, frame count i64 (-1: the whole source), lead-in frames i64,
    //  language str)
    kJobMixAudio = 201,
    // (instance, count u32, per part: path str, skip frames i64, keep frames i64;
    //  output str, language str)
    kJobConcatAudio = 202,
    // (instance, film str, narration str, output str, length us i64, title str, language str)
    kJobMuxAudio = 203,
    // (path str, subtitle track i32); value: the track's stream index
    kJobSubtitleIndex = 204,
    // (path str, subtitle track i32, output str); value: the track's stream index
    kJobExtractSubtitle = 205,
    // (job) -> state i32 (0 running, 1 done, 2 failed, 3 cancelled), percent i32,
    // value i64, message str. A finished job is forgotten once reported.
    kJobPoll = 210,
    kJobCancel = 211,  // (job)
};

enum Event : uint16_t {
    // (pid u32, token str): first message of the helper
    kEventHello = 1,
    // (instance u32, level i32, module optstr, file optstr, line u32, text str)
    kEventLog = 2,

    // Player events: (player u32, ...)
    kEventMediaChanged = 20,   // media u32 (0: none or unknown)
    kEventMediaStopping = 21,  // media u32, reason i32
    kEventState = 22,          // state i32
    kEventBuffering = 23,      // fraction f32
    kEventPosition = 24,       // time i64 us, position f64, rate f64, length i64 us
    kEventLength = 25,         // length i64 us
    kEventTrackList = 26,      // action i32, type i32, id str
    kEventTrackSelection = 27,  // type i32, unselected optstr, selected optstr
    kEventAudioDevice = 28,     // optstr
    kEventSeekable = 29,        // bool

    // generation u32, path str, width u32, height u32, pitch u32, sar_num u32, sar_den u32
    kEventVideoFormat = 40,
    kEventVideoPicture = 41,  // generation u32, slot u32, sequence u64
    kEventVideoEnd = 42,      // generation u32
    // generation u32, path str, capacity u64, rate u32, channels u32
    kEventAudioFormat = 43,
    kEventAudioData = 44,  // generation u32
    kEventAudioEnd = 45,   // generation u32
};

}  // namespace vlc_standin::wire
