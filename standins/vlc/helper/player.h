#pragma once

// One libVLC 3 media player of the helper: its events translated to
// libVLC 4's, its pictures decoded into a shared-memory file, its audio
// played into memory (and, while the tap is on, into a shared PCM ring),
// and the state libVLC 3 does not keep itself (volume, device, A-B loop,
// subtitle slaves' id prefixes). The DLL draws the cues of subtitle files
// the player adds: libVLC 3 keeps them unselected while the player sees
// them selected.

#include "standins/vlc/wire/layout.h"
#include "standins/vlc/wire/peer.h"
#include "standins/vlc/wire/shared_file.h"
#include "standins/vlc/wire/tracks.h"

#include <vlc/vlc.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vlc_standin::helper {

class Player {
public:
    // Finds the helper's handle of a libVLC media (0 when it has none).
    using MediaLookup = std::function<uint32_t(libvlc_media_t*)>;
    // Runs a task on the helper's worker thread (never on a libVLC thread);
    // an empty task returns once every task deferred before it has run.
    using Defer = std::function<void(std::function<void()>)>;

    Player(uint32_t handle, libvlc_media_player_t* mp, wire::Peer& peer, MediaLookup media_lookup, Defer defer);
    ~Player();  // stops and releases the libVLC player
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    libvlc_media_player_t* vlc() const { return mp_; }
    uint32_t handle() const { return handle_; }

    void SetMedia(libvlc_media_t* media);

    // Seeks; a precise seek reports the time from before it (and shows no
    // picture) until libVLC has taken it into effect, as libVLC 4 does.
    int SetTime(int64_t us, bool fast);
    int SetPosition(double position, bool fast);
    int64_t GetTime();  // us; -1: none
    double GetPosition();

    int GetVolume();
    int SetVolume(int volume);
    void SetMute(int mute);
    int GetMute();
    int SetMixMode(int mode);
    int SetOutputModule(const std::string& module);
    int SetDevice(const std::optional<std::string>& id);
    std::optional<std::string> GetDevice();
    void SetTap(bool on) { tap_on_.store(on); }

    int SetAbLoop(int64_t a_us, int64_t b_us);
    int ResetAbLoop();
    void SetSpuTextScale(float scale);
    void SetSpuTextColor(uint32_t rgb);
    void VideoMapped(uint32_t generation);
    void AudioMapped(uint32_t generation);

    std::vector<wire::TrackRecord> GetTracks(int type, bool only_selected);
    bool SelectTrack(int type, const std::string& id);
    void UnselectType(int type);
    int AddSlave(int type, const std::string& uri, bool select, const std::string& prefix);

private:
    static void OnEvent(const libvlc_event_t* event, void* opaque);
    void HandleEvent(const libvlc_event_t* event);
    std::string TrackIdOf(int type, int es_id);
    // Runs the seek `call`; `target_us` is where it goes (-1: unknown).
    void Seek(bool fast, int64_t target_us, const std::function<void()>& call);
    // Whether a precise seek is still waiting to take effect; one waiting
    // past its limit ends here.
    bool SeekWaiting();
    // Follows libVLC's buffering for the waiting seek.
    void SeekBuffering(float level);
    // The seek has taken effect: the player hears the new time.
    void SeekTookEffect(int64_t time_us, double position);
    // The ES the player sees selected (caller holds mutex_).
    int VisibleLocked(int type);
    std::optional<std::string> VisibleIdLocked(int type);
    void NotifySelection(int type, const std::optional<std::string>& before, const std::optional<std::string>& after);
    // Turns libVLC's own drawing of a subtitle file off (not on its threads).
    void HideFromLibvlc(int es);

    static unsigned VideoSetup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                               unsigned* lines);
    static void VideoCleanup(void* opaque);
    static void* VideoLock(void* opaque, void** planes);
    static void VideoDisplay(void* opaque, void* picture);
    static int AudioSetup(void** opaque, char* format, unsigned* rate, unsigned* channels);
    static void AudioCleanup(void* opaque);
    static void AudioPlay(void* opaque, const void* samples, unsigned count, int64_t pts);

    wire::Writer Event() const;

    const uint32_t handle_;
    libvlc_media_player_t* const mp_;
    wire::Peer& peer_;
    MediaLookup media_lookup_;
    Defer defer_;

    std::mutex mutex_;  // guards the fields below
    int volume_ = 100;
    int mute_ = 0;
    int mix_mode_ = 0;
    std::optional<std::string> device_;
    int64_t loop_a_us_ = -1;
    int64_t loop_b_us_ = -1;
    bool loop_seek_pending_ = false;
    int spu_text_scale_ = 0;       // percent; 0: libVLC's default
    int64_t spu_text_color_ = -1;  // 0xRRGGBB; -1: libVLC's default
    double position_ = 0;
    int64_t length_us_ = -1;
    std::map<int, int> selected_;  // type -> ES id (-1: none), as libVLC has it
    struct PendingSlave {
        std::string prefix;
        bool select;
        bool drawn;  // by the DLL
    };
    std::deque<PendingSlave> pending_slaves_;
    std::set<int> drawn_es_;  // subtitle files' ES the DLL draws
    int drawn_spu_ = -1;      // the one of them the player has selected (-1: none)
    std::map<int, std::string> spu_prefixes_;  // ES id -> slave's id prefix
    // A precise seek not yet in effect. libVLC 3 takes a seek in when its
    // input processes it: it flushes the decoders and starts buffering
    // afresh (a buffering event below 100 %), and pictures of the new
    // position follow the 100 % that ends that buffering. Pictures shown
    // before are of the old position.
    struct PendingSeek {
        int64_t before_us = -1;  // the time reported until then
        double before_position = 0;
        int64_t target_us = -1;  // as libVLC 3 has it once asked
        double target_position = 0;
        int64_t deadline_ms = 0;  // a missed signal ends the wait here
        bool earlier_buffering = false;  // a buffering run begun before the seek is still to end
        bool buffering = false;  // the seek's own buffering run has begun
        float last_level = 1;
    };
    std::optional<PendingSeek> seek_;
    float buffering_level_ = 1;  // the latest buffering event's level (0..1)

    // Video output (libVLC's vout thread, and VideoMapped).
    std::mutex video_mutex_;
    std::unique_ptr<wire::SharedFile> video_file_;
    uint32_t video_generation_ = 0;
    uint64_t video_sequence_ = 0;
    // Pictures in the order libVLC took them for decoding: each slot's, and
    // the first one a waiting seek's flush lets through.
    std::atomic<uint64_t> picture_count_{0};
    uint64_t slot_picture_[wire::kVideoSlots] = {};
    std::atomic<uint64_t> first_new_picture_{0};
    std::vector<uint8_t> video_scratch_;

    // Audio output (libVLC's audio thread).
    std::atomic<bool> tap_on_{false};
    std::mutex audio_mutex_;  // guards the file's name against AudioMapped
    std::unique_ptr<wire::SharedFile> audio_file_;
    uint32_t audio_generation_ = 0;
    unsigned audio_channels_ = 0;
    unsigned audio_rate_ = 0;
};

}  // namespace vlc_standin::helper
