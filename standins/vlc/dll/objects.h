#pragma once

// The DLL's own libVLC objects. Media and players are proxies of the
// helper's objects (a handle each); media exist without an instance, as in
// libVLC 4, and get their helper object when first needed.

#include "player/playback/libvlc4.h"
#include "standins/vlc/wire/serial_queue.h"
#include "standins/vlc/dll/video_output.h"
#include "standins/vlc/wire/message.h"
#include "standins/vlc/wire/shared_file.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libvlc_instance_t {
    std::atomic<int> refs{1};
    uint32_t handle = 0;
    std::mutex log_mutex;  // log_cb, log_data
    libvlc_log_cb log_cb = nullptr;
    void* log_data = nullptr;
    vlc_standin::wire::SerialQueue log_queue;
};

struct libvlc_log_t {
    std::string module;
    std::string file;
    unsigned line = 0;
};

struct MediaSlave {
    std::string uri;  // as the player gave it
    libvlc_media_slave_type_t type;
    unsigned priority;
};

struct libvlc_media_t {
    std::atomic<int> refs{1};
    std::mutex mutex;  // the fields below
    std::string location;  // UTF-8, as given (a Windows path or a URI)
    bool is_path = false;
    std::vector<std::string> options;
    uint32_t remote = 0;  // the helper's handle, 0 until created
    std::vector<MediaSlave> slaves;
    std::vector<libvlc_media_t*> subitems;  // retained; filled after a parse
    bool subitems_known = false;
};

struct libvlc_media_list_t {
    std::atomic<int> refs{1};
    std::recursive_mutex mutex;
    std::vector<libvlc_media_t*> items;  // retained
};

namespace vlc_standin::dll {

struct PlayerCore;

}  // namespace vlc_standin::dll

struct libvlc_media_player_t {
    std::shared_ptr<vlc_standin::dll::PlayerCore> core;
};
