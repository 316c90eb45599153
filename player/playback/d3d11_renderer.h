#pragma once

// The Direct3D 11 video renderer: libVLC renders each picture into the back
// VideoFrameTexture on the decode device; the render thread draws the front
// one over the main window's client area on the render device and presents.
// Every function takes the player's state object; null does nothing.

#include "player/playback/libvlc4.h"

#include <windows.h>

struct render_context;

namespace player_core {
struct CompositionParams;
}

// Start-up, UI thread, once the main window and its client size exist.
// Throws std::runtime_error when something cannot be created.
void InitializeD3DRenderer(render_context* context);
// Composes and presents one frame. Render thread, or the UI thread directly.
void RenderSwapchainFrame(render_context* context);
// Thread procedure (the parameter is the render_context*); returns 0 once
// render_stop_event is signalled.
DWORD WINAPI RenderThread(LPVOID parameter);
// Follows the window's client size. UI thread, inside the hold protocol.
void ResizeSwapChain(render_context* context);
// Writes the quad of the whole client area into video_vertices.
void BuildVideoQuad(render_context* context);
// Stores the client and output size (0 becomes 1280 x 720) and reports it
// to libVLC.
void SetVideoWindowSize(render_context* context, uint32_t width, uint32_t height);
// Publishes full screen, the zoom rectangle and the subtitle position.
void PublishRenderParams(render_context* context);
void ReleaseVideoFrames(render_context* context);
// At exit, after the render thread and libVLC's video output have ended.
void ShutdownD3DRenderer(render_context* context);

// libVLC's video output callbacks; the opaque is the render_context*. Nothing
// escapes them: a failure inside gives false (or nothing).
bool OnVideoSetup(void** opaque, const libvlc_video_setup_device_cfg_t* config,
                  libvlc_video_setup_device_info_t* out) noexcept;
void OnVideoCleanup(void* opaque) noexcept;
void OnVideoWindow(void* opaque, libvlc_video_output_resize_cb report_size,
                   libvlc_video_output_mouse_move_cb report_mouse_move,
                   libvlc_video_output_mouse_press_cb report_mouse_pressed,
                   libvlc_video_output_mouse_release_cb report_mouse_released, void* report_opaque) noexcept;
bool UpdateOutput(void* opaque, const libvlc_video_render_cfg_t* config, libvlc_video_output_cfg_t* output) noexcept;
void OnVideoSwap(void* opaque) noexcept;
bool OnVideoMakeCurrent(void* opaque, bool enter) noexcept;
bool OnVideoSelectPlane(void* opaque, size_t plane, void* output) noexcept;
void OnSubtitleComposition(void* opaque, libvlc_video_composition_region_t* region) noexcept;

// Moves and scales one subtitle region in place for the given parameters.
void ComposeSubtitleRegion(const player_core::CompositionParams& params, libvlc_video_composition_region_t* region);

// Test only: called under render_lock just before each Present, with the
// frame drawn into the back buffer. Null removes it.
using BeforePresentHook = void (*)(render_context* context, void* user);
void SetBeforePresentHook(BeforePresentHook hook, void* user);
