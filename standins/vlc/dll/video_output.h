#pragma once

// Drives the player's Direct3D 11 output callbacks with the helper's
// pictures, on a thread of its own, in the order libVLC 4 uses: window,
// setup, update_output, then per picture make_current(true), select_plane,
// drawing into the player's render target on the player's context,
// make_current(false), swap; cleanup when the output ends. Subtitle cues
// the DLL draws itself are composed on each picture inside the
// make_current bracket: the composition callback may move their region.

#include "player/playback/libvlc4.h"
#include "standins/vlc/dll/core/core_objects.h"
#include "standins/vlc/dll/subtitle_text.h"
#include "standins/vlc/wire/serial_queue.h"
#include "standins/vlc/wire/shared_file.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11Texture2D;
struct ID3D11ShaderResourceView;
struct ID3D11VertexShader;
struct ID3D11PixelShader;
struct ID3D11SamplerState;
struct ID3D11RenderTargetView;
struct ID3D11Buffer;
struct ID3D11BlendState;

namespace vlc_standin::dll {

struct VideoCallbacks {
    libvlc_video_output_setup_cb setup = nullptr;
    libvlc_video_output_cleanup_cb cleanup = nullptr;
    libvlc_video_output_set_window_cb window = nullptr;
    libvlc_video_update_output_cb update_output = nullptr;
    libvlc_video_swap_cb swap = nullptr;
    libvlc_video_makeCurrent_cb make_current = nullptr;
    libvlc_video_output_select_plane_cb select_plane = nullptr;
    void* opaque = nullptr;
};

// The cue to draw on a picture.
struct SubtitleText {
    std::string text;  // UTF-8
    float scale = 1;   // the player's text scale
};

struct CompositionCallbacks {
    libvlc_video_composition_cb composition = nullptr;
    void* composition_opaque = nullptr;
    libvlc_video_subtitle_region_cb region = nullptr;
    void* region_opaque = nullptr;
};

class VideoOutput {
public:
    // `mapped` tells the helper a picture file is mapped (it drops its name).
    explicit VideoOutput(std::function<void(uint32_t generation)> mapped);
    ~VideoOutput();

    // Null callbacks switch the output off. Returns once the previous
    // callbacks can no longer be called.
    void SetCallbacks(const VideoCallbacks& callbacks);
    void SetAspectRatio(const char* aspect);
    // Gives the player's video filter chain; its transform piece turns or
    // mirrors the picture.
    // An output inherits it when it opens; afterwards the output's own
    // "video-filter" variable counts.
    void SetTransformSource(std::function<std::string()> source);
    // Gives the cue due now, if any (asked once per picture).
    void SetSubtitleSource(std::function<std::optional<SubtitleText>()> source);
    // Returns once the previous callbacks can no longer be called.
    void SetCompositionCallbacks(const CompositionCallbacks& callbacks);
    // The open output, held once for the caller (vout_Release); null
    // without one.
    core::VoutObject* HoldVout();

    // From the helper's events (reader thread).
    void OnFormat(uint32_t generation, const std::string& path, uint32_t width, uint32_t height, uint32_t pitch,
                  uint32_t sar_num, uint32_t sar_den);
    void OnPicture(uint32_t generation, uint32_t slot, uint64_t sequence);
    void OnEnd(uint32_t generation);

    // Ends the output (cleanup) and the thread.
    void Shutdown();

    // The size-report function handed to the player.
    static void ReportSize(void* opaque, unsigned width, unsigned height);

private:
    struct Format {
        uint32_t generation = 0;
        std::string path;
        uint32_t width = 0, height = 0, pitch = 0, sar_num = 1, sar_den = 1;
    };

    void Open(const Format& format);  // all below run on queue_
    void Close();
    void Render(uint32_t generation, uint32_t slot, uint64_t sequence);
    bool UpdateOutput();
    bool UploadDirect(ID3D11RenderTargetView* target, const uint8_t* pixels, const std::optional<std::string>& aspect,
                      const std::string& transform);
    void DrawFitted(ID3D11RenderTargetView* target, const std::optional<std::string>& aspect,
                    const std::string& transform);
    bool EnsureResources();
    void ReleaseResources();
    void DrawSubtitle(ID3D11RenderTargetView* target, const SubtitleText& subtitle);
    // One textured quad over `viewport` (x, y, width, height) of the target.
    void DrawQuad(ID3D11RenderTargetView* target, const float viewport[4], ID3D11BlendState* blend,
                  ID3D11PixelShader* shader, const float orientation[4], ID3D11ShaderResourceView* view);
    struct Vout;

    std::function<void(uint32_t)> mapped_;
    wire::SerialQueue queue_;

    std::mutex mutex_;  // callbacks_, reported size, aspect
    VideoCallbacks callbacks_;
    unsigned reported_width_ = 0, reported_height_ = 0;
    bool size_changed_ = false;
    std::optional<std::string> aspect_;
    std::function<std::string()> transform_source_;
    std::function<std::optional<SubtitleText>()> subtitle_source_;
    CompositionCallbacks composition_;
    Vout* vout_ = nullptr;  // the open output's core object (one reference)

    // Owned by the queue's thread.
    VideoCallbacks active_;  // the callbacks of the open output
    bool open_ = false;
    Format pending_;  // announced, not yet shown
    Format format_;   // the open output's (or the last shown)
    std::unique_ptr<wire::SharedFile> file_;
    unsigned output_width_ = 0, output_height_ = 0;
    ID3D11DeviceContext* context_ = nullptr;
    ID3D11Device* device_ = nullptr;
    ID3D11Texture2D* texture_ = nullptr;
    uint32_t texture_width_ = 0, texture_height_ = 0;
    ID3D11ShaderResourceView* view_ = nullptr;
    ID3D11VertexShader* vertex_shader_ = nullptr;
    ID3D11PixelShader* pixel_shader_ = nullptr;
    ID3D11SamplerState* sampler_ = nullptr;
    ID3D11Buffer* orientation_ = nullptr;
    // The drawn cue: its bitmap as a texture, blended premultiplied.
    ID3D11PixelShader* region_shader_ = nullptr;
    ID3D11BlendState* premultiplied_ = nullptr;
    ID3D11Texture2D* cue_texture_ = nullptr;
    ID3D11ShaderResourceView* cue_view_ = nullptr;
    std::string cue_text_;
    int cue_font_px_ = 0, cue_max_width_ = 0;
    uint32_t cue_width_ = 0, cue_height_ = 0;
};

// "90" of "adjust:transform{type=90}"; empty without a transform.
std::string TransformOfFilterChain(const std::string& chain);

}  // namespace vlc_standin::dll
