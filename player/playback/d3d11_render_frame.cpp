// The render thread's frame: the video picture or the visualisation, the
// overlay panels and the preview picture, then the present. Render thread
// (RenderSwapchainFrame also on the UI thread, inside its hold).
#include "player/playback/d3d11_renderer.h"

#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer_internal.h"
#include "player/playback/overlay_compositing.h"
#include "player/state/render_context.h"

#include <d3d11.h>
#include <dxgi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>

using player::platform::ExclusiveSrwLock;

using namespace d3d11_renderer_detail;

namespace {

// The hook and its user pointer change together: one lock guards the pair.
// Leaf lock: nothing is taken while it is held; the hook runs after it.
struct BeforePresent {
    BeforePresentHook hook = nullptr;
    void* user = nullptr;
};
std::mutex before_present_mutex;
BeforePresent before_present;

// Returns a copy so the hook can run with the mutex free, which lets a hook call
// SetBeforePresentHook itself without deadlocking. A frame that took its copy before a change
// still calls the old hook once, so user has to outlive that frame.
BeforePresent CurrentBeforePresent() {
    std::lock_guard lock(before_present_mutex);
    return before_present;
}

// One frame of the render thread; a frame that fails is logged and skipped.
void RenderFrameGuarded(render_context* context) noexcept {
    // An exception leaving a thread procedure would end the process. Caught here, it costs one
    // frame, and unwinding has already let go of render_lock and video_frame_mutex.
    try {
        RenderSwapchainFrame(context);
    } catch (const std::exception& error) {
        char line[256];
        std::snprintf(line, sizeof line, "DEVUrorov: render frame skipped: %s\n", error.what());
        OutputDebugStringA(line);
    } catch (...) {
        OutputDebugStringA("DEVUrorov: render frame skipped\n");
    }
}

}  // namespace

void SetBeforePresentHook(BeforePresentHook hook, void* user) {
    std::lock_guard lock(before_present_mutex);
    before_present = BeforePresent{hook, user};
}

void BuildVideoQuad(render_context* context) {
    if (context == nullptr || context->render_device.video_vertices == nullptr) return;
    ID3D11DeviceContext* device_context = context->render_device.context;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // WRITE_DISCARD hands out fresh memory while the GPU may still read the old contents, so the
    // whole quad is written each time. If the map fails, the buffer keeps its earlier contents,
    // which CreatePipeline also filled from kFullQuad.
    if (FAILED(device_context->Map(context->render_device.video_vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        return;
    std::memcpy(mapped.pData, kFullQuad, sizeof kFullQuad);
    device_context->Unmap(context->render_device.video_vertices, 0);
}

void RenderSwapchainFrame(render_context* context) {
    if (context == nullptr) return;
    RenderDevice& device = context->render_device;
    const uint32_t width = context->client_width;
    const uint32_t height = context->client_height;
    if (device.swap_chain == nullptr || device.back_buffer_view == nullptr || width == 0 || height == 0) return;

    // Held until the function returns, Present included, so ResizeSwapChain cannot release the
    // back buffer view in the middle of a frame. The order is render_lock first, then
    // video_frame_mutex.
    ExclusiveSrwLock render(&context->render_lock);
    // Never waits for the frame mutex: if it is taken, this frame is dropped and the window keeps
    // the last presented picture.
    std::unique_lock frames(context->video_frame_mutex, std::try_to_lock);
    if (!frames.owns_lock()) return;
    VideoFrameTexture& front = context->front_frame;
    const bool with_video = context->video_frame_available != 0 && front.render_view != nullptr;
    // The zero timeout makes this a poll. A busy mutex returns WAIT_TIMEOUT, which SUCCEEDED would
    // accept, hence the exact comparison with S_OK.
    if (with_video && (front.render_mutex == nullptr || front.render_mutex->AcquireSync(0, 0) != S_OK)) return;
    ID3D11DeviceContext* device_context = device.context;
    SetViewport(device_context, width, height);
    // A flip-model Present unbinds the back buffer, so the target is bound again for every frame.
    device_context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device_context->ClearRenderTargetView(device.back_buffer_view, black);
    if (with_video) {
        device_context->PSSetShaderResources(0, 1, &front.render_view);
        BuildVideoQuad(context);
        device_context->DrawIndexed(kQuadIndexCount, 0, 0);
        // No view of a texture the other device may own stays bound.
        ID3D11ShaderResourceView* none = nullptr;
        device_context->PSSetShaderResources(0, 1, &none);
        front.render_mutex->ReleaseSync(0);
    }
    // Nothing below reads the front frame, so its mutex is not kept through the overlays and
    // Present.
    frames.unlock();

    const int32_t kind = context->visualization_kind;
    if (!with_video && kind != 0) {
        const AudioSpectrumSnapshot snapshot = context->audio_tap.GetSnapshot();
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        context->visualization_renderer.Draw(device_context, kind, snapshot, static_cast<float>(width),
                                             static_cast<float>(height), now);
    } else {
        context->visualization_renderer.Reset();
    }

    // No depth buffer is bound, so call order decides what covers what: picture or visualisation,
    // then panels, then preview.
    RefreshOverlayLayers(context, &kOverlayTextureCallbacks);
    DrawOverlayLayers(context, &kOverlayTextureCallbacks);
    DrawPreviewImage(context);

    const BeforePresent hook = CurrentBeforePresent();
    if (hook.hook != nullptr) hook.hook(context, hook.user);
    // After a resize, RESTART tells DXGI to drop presents still queued. The flag is cleared at
    // once, so it applies to a single Present.
    const UINT flags = context->present_restart_pending ? DXGI_PRESENT_RESTART : 0;
    context->present_restart_pending = 0;
    // Sync interval 0 does not wait for the vertical blank; the pace comes from the wait in
    // RenderThread.
    device.swap_chain->Present(0, flags);
}

DWORD WINAPI RenderThread(LPVOID parameter) {
    render_context* context = static_cast<render_context*>(parameter);
    if (context == nullptr) return 0;
    while (WaitForSingleObject(context->render_stop_event, 0) != WAIT_OBJECT_0) {
        if (context->frame_pending != 0) {
            Sleep(1);
            continue;
        }
        if (context->render_device.swap_chain == nullptr || context->render_device.back_buffer_view == nullptr) {
            Sleep(10);
            continue;
        }
        context->rendering = 1;
        // Second look, after rendering is set. If frame_pending rises between the first check and
        // that store, the thread backs off here, so whoever sets frame_pending and then sees
        // rendering at 0 knows no frame is starting.
        if (context->frame_pending != 0) {
            context->rendering = 0;
            Sleep(1);
            continue;
        }
        RenderFrameGuarded(context);
        context->rendering = 0;
        // The stop event comes first so that a count of 1 waits on it alone. It must be
        // manual-reset: this wait would consume an auto-reset signal and the loop condition would
        // miss it. Without wake-ups the 8 ms timeout allows at most about 125 frames a second.
        const HANDLE events[2] = {context->render_stop_event, context->frame_wake_event};
        WaitForMultipleObjects(context->frame_wake_event != nullptr ? 2 : 1, events, FALSE, 8);
    }
    return 0;
}
