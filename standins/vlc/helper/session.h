#pragma once

// The helper's side of the protocol: the libVLC 3 instances, media and
// players behind the handles, and one request at a time from the reader
// thread (parses answer later, when libVLC reports the end).

#include "standins/vlc/wire/serial_queue.h"
#include "standins/vlc/helper/jobs.h"
#include "standins/vlc/helper/player.h"
#include "standins/vlc/wire/peer.h"

#include <vlc/vlc.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vlc_standin::helper {

class Session {
public:
    explicit Session(wire::Peer& peer);
    ~Session();  // releases every player, media and instance
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A request (id != 0, answered) or a post (id 0).
    void Handle(uint32_t id, uint16_t op, wire::Reader& r);

private:
    struct Instance {
        libvlc_instance_t* vlc = nullptr;
        uint32_t handle = 0;
        Session* session = nullptr;
        bool log = false;
    };
    struct Media {
        libvlc_media_t* vlc = nullptr;
        bool parse_asked = false;
        std::vector<uint32_t> parse_waiters;  // request ids
    };

    void HandleInstance(uint32_t id, uint16_t op, wire::Reader& r);
    void HandleMedia(uint32_t id, uint16_t op, wire::Reader& r);
    void HandlePlayer(uint32_t id, uint16_t op, wire::Reader& r);
    void HandleJob(uint32_t id, uint16_t op, wire::Reader& r);
    void DecodeAudio(uint32_t id, libvlc_instance_t* instance, const std::string& path, int track);
    void Answer(uint32_t id, const wire::Writer& w);
    void Refuse(uint32_t id);

    uint32_t AddMedia(libvlc_media_t* media);  // takes the reference
    uint32_t MediaHandleOf(libvlc_media_t* media);
    libvlc_instance_t* InstanceOf(uint32_t handle);
    static void OnMediaParsed(const libvlc_event_t* event, void* opaque);
    static void OnLog(void* data, int level, const libvlc_log_t* ctx, const char* fmt, va_list args);

    void Defer(std::function<void()> task);

    wire::Peer& peer_;
    std::atomic<uint32_t> next_handle_{1};
    std::map<uint32_t, std::unique_ptr<Instance>> instances_;
    std::map<uint32_t, std::unique_ptr<Player>> players_;

    std::mutex media_mutex_;  // media_ is read from libVLC threads
    std::map<uint32_t, Media> media_;

    std::mutex jobs_mutex_;
    std::vector<std::thread> jobs_;  // decoding jobs, joined at the end
    std::atomic<uint32_t> next_job_{1};
    std::atomic<bool> ending_{false};

    std::unique_ptr<Jobs> file_jobs_ = std::make_unique<Jobs>();  // stopped first at the end

    // Work players hand off their libVLC threads (A-B loop seeks).
    wire::SerialQueue worker_;
};

}  // namespace vlc_standin::helper
