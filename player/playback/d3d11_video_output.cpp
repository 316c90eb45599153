// libVLC's video output callbacks: the decode device, the picture
// handshake between the back and front frames, and the subtitle regions.
// libVLC's output thread (ReleaseVideoFrames also on the UI thread at
// shutdown).
#include "player/playback/d3d11_renderer.h"

#include "player/platform/srw_lock_guard.h"
#include "player/playback/frame_texture.h"
#include "player/playback/video_output_format.h"
#include "player/state/render_context.h"

#include <d3d11.h>
#include <dxgi.h>

#include <algorithm>
#include <mutex>
#include <utility>

using player::platform::ExclusiveSrwLock;

namespace {

// The opaque pointer has to be the render_context itself; the cast cannot check it.
render_context* FromOpaque(void* opaque) { return static_cast<render_context*>(opaque); }

// libVLC calls the video output callbacks on its own threads: nothing may
// escape them. A body that throws gives `failed`.
template <typename Result, typename Body>
Result Guarded(Result failed, Body&& body) noexcept {
    // The guards inside the body unwind before the handler runs, so their locks are free again
    // when `failed` is returned.
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

// For callbacks without a result. The number of arguments picks the overload, and an exception
// just ends the callback early.
template <typename Body>
void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace

// A frame is made with both devices: libVLC draws on the decode side and the renderer reads the
// render side, each through its own texture and mutex pointers.
bool VideoFrameTexture::Create(render_context& context, VideoFrameTexture& frame, DXGI_FORMAT format,
                               uint32_t width, uint32_t height) {
    return frame_texture::CreateVideoFrame(context.render_device.device, context.decode_device.device, format, width,
                                           height, frame_texture::Sharing::Automatic, &frame);
}

void ReleaseVideoFrames(render_context* context) {
    if (context == nullptr) return;
    // Always the renderer lock before the frame lock, as in UpdateOutput and OnVideoSwap; another
    // order could deadlock. UpdateOutput calls this with both held, so both must be recursive.
    std::lock_guard renderer(context->renderer_mutex);
    std::lock_guard frames(context->video_frame_mutex);
    // The flag speaks of the back frame's mutex, so it is released while that frame still exists.
    if (context->frame_keyed_mutex_held != 0) {
        if (context->back_frame.decode_mutex != nullptr) context->back_frame.decode_mutex->ReleaseSync(0);
        context->frame_keyed_mutex_held = 0;
    }
    VideoFrameTexture::Release(context->back_frame);
    VideoFrameTexture::Release(context->front_frame);
    // With both flags cleared, a late OnVideoSwap does not exchange empty frames and the renderer
    // sees no picture.
    context->frame_ready = 0;
    context->video_frame_available = 0;
}

bool OnVideoSetup(void** opaque, const libvlc_video_setup_device_cfg_t*,
                  libvlc_video_setup_device_info_t* out) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr || *opaque == nullptr || out == nullptr) return false;
        render_context* context = FromOpaque(*opaque);
        ID3D11DeviceContext* decode_context = context->decode_device.context;
        if (decode_context == nullptr) return false;
        // This reference belongs to libVLC's use of the context and is given back in
        // OnVideoCleanup.
        decode_context->AddRef();
        out->d3d11.device_context = decode_context;
        out->d3d11.context_mutex = nullptr;
        return true;
    });
}

void OnVideoCleanup(void* opaque) noexcept {
    Guarded([&] {
        if (opaque == nullptr) return;
        // Gives back the reference taken in OnVideoSetup, so decode_device.context must still be
        // the same object here.
        ID3D11DeviceContext* decode_context = FromOpaque(opaque)->decode_device.context;
        if (decode_context != nullptr) decode_context->Release();
    });
}

void OnVideoWindow(void* opaque, libvlc_video_output_resize_cb report_size,
                   libvlc_video_output_mouse_move_cb report_mouse_move,
                   libvlc_video_output_mouse_press_cb report_mouse_pressed,
                   libvlc_video_output_mouse_release_cb report_mouse_released, void* report_opaque) noexcept {
    Guarded([&] {
        if (opaque == nullptr) return;
        render_context* context = FromOpaque(opaque);
        RECT client{};
        uint32_t width = 0;
        uint32_t height = 0;
        {
            // The report functions and their opaque pointer are replaced under one lock, so that
            // they stay a matching set. An SRW lock is not recursive: nothing called in this block
            // may take it again.
            ExclusiveSrwLock size(&context->output_size_lock);
            context->output_window_report.report_size = report_size;
            context->output_window_report.report_mouse_move = report_mouse_move;
            context->output_window_report.report_mouse_pressed = report_mouse_pressed;
            context->output_window_report.report_mouse_released = report_mouse_released;
            context->output_window_report.report_opaque = report_opaque;
            // A minimised window has an empty client area and is treated like a missing one.
            if (context->main_hwnd != nullptr && GetClientRect(context->main_hwnd, &client) &&
                client.right > client.left && client.bottom > client.top) {
                width = static_cast<uint32_t>(client.right - client.left);
                height = static_cast<uint32_t>(client.bottom - client.top);
            } else {
                const RenderDevice& device = context->render_device;
                // Width and height fall back separately. If both end up 0, SetVideoWindowSize puts
                // 1280 x 720 in their place.
                width = context->client_width != 0 ? context->client_width.load() : device.backbuffer_width;
                height = context->client_height != 0 ? context->client_height.load() : device.backbuffer_height;
            }
        }
        SetVideoWindowSize(context, width, height);
    });
}

bool UpdateOutput(void* opaque, const libvlc_video_render_cfg_t* config, libvlc_video_output_cfg_t* output) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr || config == nullptr || output == nullptr) return false;
        render_context* context = FromOpaque(opaque);
        std::lock_guard renderer(context->renderer_mutex);
        std::lock_guard frames(context->video_frame_mutex);
        const uint32_t width = config->width != 0 ? config->width : 8;
        const uint32_t height = config->height != 0 ? config->height : 8;
        // Only the back frame's size is compared. Both frames are created with the same size and
        // only ever change places, so the front one matches.
        const VideoFrameTexture& back = context->back_frame;
        const bool reuse = back.render_texture != nullptr && back.decode_texture != nullptr &&
                           back.decode_target != nullptr && back.render_view != nullptr &&
                           back.decode_mutex != nullptr &&
                           back.render_mutex != nullptr && back.width == width && back.height == height &&
                           context->front_frame.render_texture != nullptr;
        if (!reuse) {
            ReleaseVideoFrames(context);
            // If the back frame fails, the front one is not tried; either way the release below
            // leaves no half-made pair behind.
            if (!VideoFrameTexture::Create(*context, context->back_frame, DXGI_FORMAT_R8G8B8A8_UNORM, width, height) ||
                !VideoFrameTexture::Create(*context, context->front_frame, DXGI_FORMAT_R8G8B8A8_UNORM, width, height)) {
                ReleaseVideoFrames(context);
                return false;
            }
        }
        // The description is written for reused frames too, as libVLC expects it filled in
        // whenever this succeeds.
        vlc_lib::DescribeRgbaOutput(output);
        return true;
    });
}

void OnVideoSwap(void* opaque) noexcept {
    Guarded([&] {
        if (opaque == nullptr) return;
        render_context* context = FromOpaque(opaque);
        std::lock_guard renderer(context->renderer_mutex);
        // Set only by a leave call whose mutex release succeeded; without it the front frame keeps
        // the last finished picture.
        if (context->frame_ready == 0) return;
        {
            std::lock_guard frames(context->video_frame_mutex);
            context->frame_ready = 0;
            // Textures, views, mutexes and sizes move together, so each frame stays complete.
            std::swap(context->back_frame, context->front_frame);
            context->video_frame_available = 1;
        }
        // Signalled after the frame lock is free: the renderer skips a frame when it finds that
        // lock busy, and an early wake-up could cost the new picture its frame.
        if (context->frame_wake_event != nullptr) SetEvent(context->frame_wake_event);
    });
}

bool OnVideoMakeCurrent(void* opaque, bool enter) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr) return false;
        render_context* context = FromOpaque(opaque);
        if (enter) {
            // Held until the leave call: libVLC draws the picture in between.
            std::unique_lock renderer(context->renderer_mutex);
            // A picture that fails halfway must not be shown on the strength of the one before it.
            context->frame_ready = 0;
            {
                // One copy per picture keeps all its subtitle regions on the same values, even if
                // new ones are published meanwhile.
                std::lock_guard lock(context->render_params.mutex);
                context->composition_params =
                    static_cast<const player_core::CompositionParams&>(context->render_params);
            }
            // Gives up ownership without unlocking. Up to this line an exception would still
            // release the mutex.
            renderer.release();
            return true;
        }
        if (context->frame_keyed_mutex_held != 0) {
            IDXGIKeyedMutex* mutex = context->back_frame.decode_mutex;
            // The render side can only acquire the picture once the decode side has let go, so a
            // failed release leaves it unfinished.
            context->frame_ready = mutex != nullptr && mutex->ReleaseSync(0) == S_OK ? 1 : 0;
            context->frame_keyed_mutex_held = 0;
        }
        // Has to follow an enter call on the same thread, the one that owns the mutex.
        context->renderer_mutex.unlock();
        return true;
    });
}

bool OnVideoSelectPlane(void* opaque, size_t plane, void* output) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr || output == nullptr) return false;
        render_context* context = FromOpaque(opaque);
        VideoFrameTexture& back = context->back_frame;
        if (plane != 0 || back.decode_target == nullptr || back.decode_mutex == nullptr) return false;
        // A second select for the same picture skips the wait and the clear, so what was already
        // drawn stays.
        if (context->frame_keyed_mutex_held == 0) {
            // A timeout comes back as WAIT_TIMEOUT, which SUCCEEDED would accept; hence the
            // comparison with S_OK.
            if (back.decode_mutex->AcquireSync(0, 1000) != S_OK) return false;
            context->frame_keyed_mutex_held = 1;
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (context->decode_device.context != nullptr)
                context->decode_device.context->ClearRenderTargetView(back.decode_target, black);
        }
        *static_cast<ID3D11RenderTargetView**>(output) = back.decode_target;
        return true;
    });
}

void ComposeSubtitleRegion(const player_core::CompositionParams& params, libvlc_video_composition_region_t* r) {
    if (r == nullptr) return;
    // The picture sizes are unsigned, so 0 is their only empty value; a region's own size can also
    // be negative.
    if (r->width <= 0.0f || r->height <= 0.0f || r->picture_width == 0 || r->picture_height == 0) return;
    if (r->kind == 1 || r->kind == 2) {
        const float extent = r->kind == 1 ? static_cast<float>(r->picture_height) : r->vertical_extent;
        // With height 360 and margin 40, 320 is available and half is min(320, 180) = 180.
        // Position 25 gives 90, 50 gives 180, 75 gives 180 + 140 x 0.5 = 250 and 100 gives 320.
        const float available = std::max(extent - r->bottom_margin, 0.0f);
        const float half = std::min(available, extent / 2.0f);
        const float position = static_cast<float>(std::clamp(params.subtitle_position, 0, 100));
        // The branch may look at the unclamped value: anything below 0 still falls in the first
        // half and anything above 100 in the second.
        const float target = params.subtitle_position <= 50 ? half * position / 50.0f
                                                            : half + (available - half) * (position - 50.0f) / 50.0f;
        if (r->kind == 1)
            r->y += target - r->current_offset;
        else
            r->y += r->base_offset + target - r->current_offset;
    }
    const float width = params.video_window_width;
    const float height = params.video_window_height;
    // Written as a negated comparison so that a NaN size is turned away too. Kind 2 goes on to be
    // zoomed after its move.
    if (params.full_screen == 0 || !(width > 0.0f) || !(height > 0.0f) || r->kind == 1 || r->kind == 4) return;
    const float left = params.zoom_rect[0];
    const float top = params.zoom_rect[1];
    const float right = params.zoom_rect[2];
    const float bottom = params.zoom_rect[3];
    // The rectangle holds how far the edges move: from -64 to 64 over a width of 640 gives 1 + 128
    // / 640 = 1.2.
    const float sx = 1.0f + (right - left) / width;
    const float sy = 1.0f + (bottom - top) / height;
    r->width *= sx;
    r->height *= sy;
    // The edge offset is in window pixels and is converted to picture pixels. With both 640 wide,
    // x 10 becomes -64 + 1.2 x 10 = -52.
    r->x = left * static_cast<float>(r->picture_width) / width + sx * r->x;
    r->y = top * static_cast<float>(r->picture_height) / height + sy * r->y;
}

void OnSubtitleComposition(void* opaque, libvlc_video_composition_region_t* region) noexcept {
    Guarded([&] {
        if (opaque == nullptr || region == nullptr) return;
        // Uses the copy made when the picture began, not render_params, so its lock is not needed
        // here.
        ComposeSubtitleRegion(FromOpaque(opaque)->composition_params, region);
    });
}

