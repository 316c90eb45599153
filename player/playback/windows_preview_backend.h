#pragma once

// The Windows side of seek-bar previews: the preview player's own Direct3D 11
// device, one small shared texture of the requested size that libVLC renders
// each picture into, and the NT handle through which the renderer opens it.
// Also the worker thread's COM apartment, clock and UTF-8 paths.
//
// Threads: the worker thread calls the platform operations; the preview
// player's video output thread calls the On* callbacks; the worker's result
// callback calls GetSharedFrame.
// Locks: the device lock guards device, context, texture, view, handle and
// texture size; the size lock the requested size and libVLC's size report;
// the callback lock the frame-arrived function. Order: callback lock ->
// worker mutex -> device lock. libVLC's size report is called after the size
// lock is released.
//
// The shared texture has no keyed mutex: the worker keeps the preview player
// paused between requests, so the picture holds still while it is shown.
// Where textures get no NT handle (Wine), a copying pair toward the reader
// device stands in (see SetReaderDevice); libVLC's start and end of
// rendering take and release its writer key.

#include "player/playback/libvlc4.h"
#include "player/playback/preview_worker.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ID3D11Device;
struct ID3D11Texture2D;
struct IDXGIKeyedMutex;

namespace player::platform::windows {

class PreviewBackend final : public player_core::PreviewPlatform {
public:
    struct State;

    PreviewBackend();
    ~PreviewBackend() override;
    PreviewBackend(const PreviewBackend&) = delete;
    PreviewBackend& operator=(const PreviewBackend&) = delete;

    bool InitializeThread() override;
    void UninitializeThread() override;
    uint64_t NowMs() override;
    bool ToUtf8Path(const std::wstring& path, std::string* out) override;
    bool EnsureDevice() override;
    void AttachPlayer(libvlc_media_player_t* player, std::function<void()> frame_arrived) override;
    void DetachPlayer() override;
    bool UseHardwareDecoding() override;
    void CancelFrameRequest() override;
    void ResetForMedia() override;
    void BeginFrameRequest() override;
    void RejectFrame() override;
    bool AcceptFrame() override;
    void ConfigureMedia(libvlc_media_t* media) override;
    // 0 stands for 320 x 180.
    void SetFrameSize(uint32_t width, uint32_t height) override;
    // Flushes the context so that the picture is submitted.
    player_core::PreviewPoll PollFrame() override;
    // `handle` receives the texture's NT handle (a HANDLE). True when the
    // texture, its handle and its size all exist.
    bool GetSharedFrame(void** handle, int32_t* width, int32_t* height) override;
    // The serial counts the textures made, from 1; 0 without one.
    bool GetSharedFrameSerial(void** handle, int32_t* width, int32_t* height, uint64_t* serial) override;

    // Where textures have no NT handle (Wine): the device that reads the
    // picture. The texture is then a copying pair toward it, whose reader
    // side GetReaderTexture hands out. Any thread.
    void SetReaderDevice(ID3D11Device* device);
    // The reader side of the copying pair, each with a reference added, and
    // its size. False (all null and 0) without one. The reader takes key 0 of
    // the mutex around each use; acquiring it brings the newest picture.
    bool GetReaderTexture(ID3D11Texture2D** texture, IDXGIKeyedMutex** mutex, int32_t* width, int32_t* height);

    // The opaque the video output callbacks are registered with.
    void* CallbackOpaque() const;

    // libVLC's video output callbacks of the preview player (Direct3D 11).
    static bool OnVideoSetup(void** opaque, const libvlc_video_setup_device_cfg_t* cfg,
                             libvlc_video_setup_device_info_t* out);
    static void OnVideoCleanup(void* opaque);
    static void OnVideoWindow(void* opaque, libvlc_video_output_resize_cb report_size_change,
                              libvlc_video_output_mouse_move_cb report_mouse_move,
                              libvlc_video_output_mouse_press_cb report_mouse_pressed,
                              libvlc_video_output_mouse_release_cb report_mouse_released, void* report_opaque);
    // A 0 size stands for 8.
    static bool OnUpdateOutput(void* opaque, const libvlc_video_render_cfg_t* cfg,
                               libvlc_video_output_cfg_t* output);
    static void OnVideoSwap(void* opaque);
    static bool OnVideoMakeCurrent(void* opaque, bool enter);
    static bool OnVideoSelectPlane(void* opaque, size_t plane, void* output);

private:
    std::unique_ptr<State> state_;
};

}  // namespace player::platform::windows
