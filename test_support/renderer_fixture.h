#pragma once

// The renderer on a test window, as the renderer, overlay and OSD tests use
// it: a render_context with the client size, Direct3D 11 initialised, and
// the back buffer read back before each Present. With a player, libVLC's
// video output callbacks are set on it too.

#include "player/playback/d3d11_renderer.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "test_support/d3d11_pixels.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/test_window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace test_support {

// The back buffer as it was just before each Present.
struct FrameCapture {
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    int presents = 0;

    uint32_t At(uint32_t x, uint32_t y) const { return pixels.at(size_t{y} * width + x); }

    static void Hook(render_context* context, void* user) {
        auto* capture = static_cast<FrameCapture*>(user);
        ++capture->presents;
        RenderDevice& device = context->render_device;
        ReadSwapChainPixels(device.swap_chain, device.device, device.context, &capture->pixels, &capture->width,
                            &capture->height);
    }
};

class RendererFixture {
public:
    // Every overlay panel starts hidden; `window` is the window module's
    // table (may be null).
    testing::AssertionResult Start(const wchar_t* window_class, uint32_t width, uint32_t height,
                                   libvlc_media_player_t* player, const player_core::OverlayWindowFunctions* window) {
        hwnd = CreateTestWindow(window_class, static_cast<int>(width), static_cast<int>(height));
        if (hwnd == nullptr) return testing::AssertionFailure() << "no test window";
        context = std::make_unique<render_context>();
        context->main_hwnd = hwnd;
        context->client_width = width;
        context->client_height = height;
        context->media_player = player;
        context->overlay_window_functions = window;
        for (OverlayPanel& panel : context->overlay_panels) panel.visible = 0;
        try {
            InitializeD3DRenderer(context.get());
        } catch (const std::exception& error) {
            return testing::AssertionFailure() << error.what();
        }
        player_ = player;
        if (player != nullptr &&
            !vlc_lib::SetVideoOutputCallbacks(player, libvlc_video_engine_d3d11, OnVideoSetup, OnVideoCleanup,
                                              OnVideoWindow, UpdateOutput, OnVideoSwap, OnVideoMakeCurrent, nullptr,
                                              nullptr, OnVideoSelectPlane, context.get()))
            return testing::AssertionFailure() << "the video output callbacks were refused";
        SetBeforePresentHook(&FrameCapture::Hook, &capture);
        return testing::AssertionSuccess();
    }

    void Stop() {
        if (player_ != nullptr) fake_vlc::StopVideoOutput(player_);
        SetBeforePresentHook(nullptr, nullptr);
        if (context) ShutdownD3DRenderer(context.get());
        context.reset();
        if (hwnd != nullptr) DestroyWindow(hwnd);
        hwnd = nullptr;
        player_ = nullptr;
    }

    HWND hwnd = nullptr;
    std::unique_ptr<render_context> context;
    FrameCapture capture;

private:
    libvlc_media_player_t* player_ = nullptr;
};

}  // namespace test_support
