#pragma once

// Seek-bar previews: a second, silent libVLC player on the main instance,
// driven by one worker thread. Each request (a time or a position, a picture
// size and a request id) seeks the preview player, lets it decode until a
// picture of the requested time arrives, pauses it and reports the result
// through the callback. The picture stays in the platform's shared texture.
//
// Platform-free: Windows and Direct3D are reached only through
// PreviewPlatform.
//
// Threads: the public operations run on the UI thread; the worker thread
// drives the preview player; FrameArrived runs on the preview player's video
// output thread (through the platform, under its frame-callback lock).
// Lock order: platform frame-callback lock -> worker mutex -> platform
// device lock. The worker mutex is never held across a libVLC call.

#include "player/playback/libvlc4.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace player_core {

// The result handed to the callback; valid only during the call.
struct PreviewFrame {
    int32_t request_id = 0;
    int64_t time_ms = 0;    // of the accepted picture, else the requested target
    uint8_t has_frame = 0;  // a picture for this request is in the shared texture
    uint8_t cleared = 0;    // previews are unavailable for this media
    int32_t width = 0;      // the shared texture's size when a picture was polled, else 0
    int32_t height = 0;
};

// Called on the worker thread, without the worker's lock.
using PreviewFrameCallback = void (*)(void* user_data, const PreviewFrame* frame);

struct PreviewPoll {
    bool ok = false;
    bool frame_ready = false;
    int32_t width = 0;
    int32_t height = 0;
};

// The platform side of the worker. Slot order is fixed.
class PreviewPlatform {
public:
    virtual ~PreviewPlatform() = default;

    // Worker thread: first and last thing (the latter only after a true).
    virtual bool InitializeThread() = 0;
    virtual void UninitializeThread() = 0;
    // The clock of every time limit, in milliseconds.
    virtual uint64_t NowMs() = 0;
    virtual bool ToUtf8Path(const std::wstring& path, std::string* out) = 0;
    virtual bool EnsureDevice() = 0;
    // The platform calls `frame_arrived` after each picture of `player`.
    virtual void AttachPlayer(libvlc_media_player_t* player, std::function<void()> frame_arrived) = 0;
    virtual void DetachPlayer() = 0;
    virtual bool UseHardwareDecoding() = 0;
    virtual void CancelFrameRequest() = 0;
    virtual void ResetForMedia() = 0;
    virtual void BeginFrameRequest() = 0;
    virtual void RejectFrame() = 0;
    virtual bool AcceptFrame() = 0;  // false refuses the picture
    virtual void ConfigureMedia(libvlc_media_t* media) = 0;
    virtual void SetFrameSize(uint32_t width, uint32_t height) = 0;
    virtual PreviewPoll PollFrame() = 0;
    // The shared texture's handle (a HANDLE) and size; any out may be null.
    // True when a complete texture exists.
    virtual bool GetSharedFrame(void** handle, int32_t* width, int32_t* height) = 0;
    // As GetSharedFrame, with the serial of the texture (the platform counts
    // the textures it creates; a handle value can be reused). Without an
    // override the serial is 0.
    virtual bool GetSharedFrameSerial(void** handle, int32_t* width, int32_t* height, uint64_t* serial) {
        if (serial) *serial = 0;
        return GetSharedFrame(handle, width, height);
    }
};

// --- Judging one picture (pure; the worker applies the outcome) ------------

struct PreviewPictureFacts {
    bool target_known = false;
    int64_t target_ms = 0;
    int64_t current_ms = -1;  // the player's time, -1 when none
    bool start_known = false;
    int64_t start_ms = 0;
    bool last_accepted_known = false;
    int64_t last_accepted_ms = 0;
};

// False when a usable picture cannot belong to the request: more than
// 1500 ms from the target, the time from before the seek, or a repeat of the
// last accepted picture (either unless it is the target itself).
bool PreviewPictureMatches(const PreviewPictureFacts& facts);

enum class PreviewOutcome : uint8_t { Wait, Deliver, DeliverEmpty, GiveUp };

struct PreviewTiming {
    int32_t late_requests = 0;  // in and out
    bool counted_late = false;  // in and out: this request is counted
};

// Late means elapsed > 400 ms. Twelve late requests without an in-time
// picture in between give previews up; 4800 ms without a picture (or given
// up previews) end the request without one.
PreviewOutcome DecidePreviewOutcome(bool accepted, uint64_t elapsed_ms, bool preview_failed, PreviewTiming* timing);

// --- The worker -------------------------------------------------------------

class PreviewWorker {
public:
    struct Impl;

    // With the Windows backend. Throws std::system_error ("thread
    // constructor failed") when the thread cannot be started.
    static PreviewWorker* Create(libvlc_instance_t* instance, PreviewFrameCallback callback, void* user_data);
    // With the given platform.
    static PreviewWorker* Create(libvlc_instance_t* instance, PreviewFrameCallback callback, void* user_data,
                                 std::shared_ptr<PreviewPlatform> platform);
    // Stops and joins the thread (no callback after it returns), then frees.
    static void Destroy(PreviewWorker* worker);

    // Null-safe: a null worker does nothing (GetFrame: false). None of these
    // waits for libVLC.
    static void SetMedia(PreviewWorker* worker, const std::wstring& path);
    static void ClearMedia(PreviewWorker* worker);
    static void SetActive(PreviewWorker* worker, bool on);
    // A negative time counts as 0 (the position is used); the position is
    // clamped to 0..1.
    static void RequestFrame(PreviewWorker* worker, int64_t time_ms, int32_t request_id, int32_t width,
                             int32_t height, double position);
    // `shared_texture` receives a HANDLE. Any out may be null.
    // `serial` receives the texture's serial.
    static bool GetFrame(PreviewWorker* worker, void** shared_texture, int32_t* width, int32_t* height,
                         uint64_t* serial = nullptr);

    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;
    ~PreviewWorker();

private:
    PreviewWorker() = default;

    std::shared_ptr<PreviewPlatform> platform;
    std::unique_ptr<Impl> impl;
};

}  // namespace player_core
