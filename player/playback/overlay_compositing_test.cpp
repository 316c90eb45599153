// The overlay panels: rendering from scenes, the notice bubble, the refresh
// and upload bookkeeping through a recording texture table, and the
// Direct3D 11 texture entries on a device of the test machine.
#include "player/playback/overlay_compositing.h"

#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/overlay_window_recorder.h"

#include <windows.h>
#include <d3d11.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

// A 100 x 20 panel of one colour at (40, 30) of a 300 x 200 client.
// The panel is a root object of its form, as the window's panels are.
const char kPanelForm[] = R"(object FormMain: TForm
  ClientHeight = 200
  ClientWidth = 300
  object Root: TLayout
    Size.Width = 300
    Size.Height = 200
    object Bar: TRectangle
      Position.X = 40
      Position.Y = 30
      Size.Width = 100
      Size.Height = 20
      Fill.Color = xFF2080C0
      Stroke.Kind = None
    end
  end
end
)";

// One name per process: CTest runs the cases in parallel.
std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

// Coordinates are relative to the panel's own buffer, not the client, and are not checked. With a
// pitch of 1200, pixel (90, 40) is read at byte 40 * 1200 + 90 * 4 = 48360. The bytes lie as B, G,
// R, A, so on a little-endian machine the value reads as 0xAARRGGBB.
uint32_t PixelAt(const OverlayPanel& panel, int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value, &panel.pixels[size_t(y) * panel.row_pitch + size_t(x) * 4], 4);
    return value;
}

OverlayPanel& Panel(render_context& context, OverlayLayerId id) {
    return *context.overlay_layers[static_cast<size_t>(id)].panel;
}

// Fixture with one scene, loaded from a temporary form file, and a context in which every panel
// starts hidden. A case picks its panels through Attach. The fixture keeps ownership of the scene
// and destroys it once in TearDown, however many panels point at it.
class OverlayScene : public testing::Test {
protected:
    void SetUp() override {
        path_ = TempPath(L"overlay_compositing_test.fmx");
        {
            // The inner scope closes the stream, so the form is flushed to disk before
            // load_form_scene opens it.
            std::ofstream file(path_.c_str(), std::ios::binary);
            file << kPanelForm;
        }
        scene_ = bridge::load_form_scene(path_.c_str(), "Root", 300, 200);
        ASSERT_NE(scene_, nullptr);
        context_.client_width = 300;
        context_.client_height = 200;
        context_.overlay_window_functions = &test_support::kRecordingWindowFunctions;
        for (OverlayPanel& panel : context_.overlay_panels) panel.visible = 0;
    }
    void TearDown() override {
        bridge::destroy_scene(scene_);
        DeleteFileW(path_.c_str());
    }
    OverlayPanel& Attach(OverlayLayerId id) {
        OverlayPanel& panel = Panel(context_, id);
        panel.scene = scene_;
        panel.visible = 1;
        panel.dirty = 1;
        return panel;
    }

    std::wstring path_;
    ui::fmx::Scene* scene_ = nullptr;
    render_context context_;
};

TEST_F(OverlayScene, DirtyPanelIsPaintedIntoItsBoundsAndQueuedForUpload) {
    OverlayPanel& panel = Attach(OverlayLayerId::BottomMenu);
    test_support::OverlayWindowRecorder::responsive_width = 0;
    RenderOverlayLayer(&context_, OverlayLayerId::BottomMenu, 300, 200, 1.0f);
    EXPECT_EQ(test_support::OverlayWindowRecorder::responsive_width, 300u);
    EXPECT_EQ(panel.drawn_rect.left, 0);
    EXPECT_EQ(panel.drawn_rect.top, 0);
    EXPECT_EQ(panel.drawn_rect.right, 300);
    EXPECT_EQ(panel.drawn_rect.bottom, 200);
    ASSERT_EQ(panel.row_pitch, 300u * 4);
    ASSERT_EQ(panel.pixels.size(), size_t(300) * 4 * 200);
    // The bar covers x 40 to 139 and y 30 to 49. The first three probes hit its middle, first and
    // last pixel; the next three sit one pixel to the left, to the right and below, where the
    // buffer must be fully transparent.
    EXPECT_EQ(PixelAt(panel, 90, 40), 0xFF2080C0u);
    EXPECT_EQ(PixelAt(panel, 40, 30), 0xFF2080C0u);
    EXPECT_EQ(PixelAt(panel, 139, 49), 0xFF2080C0u);
    EXPECT_EQ(PixelAt(panel, 39, 40), 0u);
    EXPECT_EQ(PixelAt(panel, 140, 40), 0u);
    EXPECT_EQ(PixelAt(panel, 90, 50), 0u);
    EXPECT_EQ(panel.dirty, 0);
    EXPECT_EQ(panel.upload_pending, 1);
}

TEST_F(OverlayScene, InvisiblePanelStaysDirtyAndIgnoredCallsChangeNothing) {
    OverlayPanel& panel = Attach(OverlayLayerId::Playlist);
    // A hidden panel must keep its dirty flag, otherwise a change made while it was hidden would
    // not be painted when it is shown again.
    panel.visible = 0;
    RenderOverlayLayer(&context_, OverlayLayerId::Playlist, 300, 200, 1.0f);
    EXPECT_EQ(panel.dirty, 1);
    EXPECT_EQ(panel.upload_pending, 0);
    EXPECT_TRUE(panel.pixels.empty());

    panel.visible = 1;
    // Each of these four calls breaks one precondition: no width, no height, an id one past the
    // last valid 13, no context. The flag can only stay 1 if all of them return before painting.
    RenderOverlayLayer(&context_, OverlayLayerId::Playlist, 0, 200, 1.0f);
    RenderOverlayLayer(&context_, OverlayLayerId::Playlist, 300, 0, 1.0f);
    RenderOverlayLayer(&context_, static_cast<OverlayLayerId>(14), 300, 200, 1.0f);
    RenderOverlayLayer(nullptr, OverlayLayerId::Playlist, 300, 200, 1.0f);
    EXPECT_EQ(panel.dirty, 1);

    panel.scene = nullptr;
    RenderOverlayLayer(&context_, OverlayLayerId::Playlist, 300, 200, 1.0f);
    EXPECT_EQ(panel.dirty, 1);
}

TEST_F(OverlayScene, FullScreenAppliesTheLayerScaleOfAtLeastOneTenth) {
    // The DPI scale is 1.0 throughout, so the scene scale shows the layer's part alone. In full
    // screen 0.05 is raised to 0.1 and 2.0 passes through; in a window the layer scale is ignored
    // and both rows give 1.0.
    const struct {
        uint8_t full_screen;
        float layer_scale;
        float expected;
    } cases[] = {{1, 0.05f, 0.1f}, {1, 2.0f, 2.0f}, {0, 2.0f, 1.0f}, {0, 0.05f, 1.0f}};
    OverlayPanel& panel = Attach(OverlayLayerId::TopMenu);
    for (const auto& c : cases) {
        context_.full_screen = c.full_screen;
        context_.overlay_layers[static_cast<size_t>(OverlayLayerId::TopMenu)].scale = c.layer_scale;
        // Each round has to start from the state before a render, since the previous one cleared
        // dirty and left an upload pending.
        panel.dirty = 1;
        panel.upload_pending = 0;
        RenderOverlayLayer(&context_, OverlayLayerId::TopMenu, 300, 200, 1.0f);
        EXPECT_FLOAT_EQ(bridge::get_scene_scale(scene_), c.expected) << int(c.full_screen) << " " << c.layer_scale;
    }
}

// Records the texture table's calls; uploads fail while `fail_upload` is set.
struct Recorder {
    std::vector<int> ensured;
    std::vector<int> uploaded;
    std::vector<int> drawn;
    std::vector<uint8_t> last_pixels;
    bool fail_ensure = false;
    bool fail_upload = false;
};
// The table holds plain function pointers, so its lambdas cannot capture and reach the recorder
// through this global. It is set only between SetUp and TearDown of OverlayRefresh; using the
// table outside that span would dereference null.
Recorder* g_recorder = nullptr;

const OverlayTextureCallbacks kRecordingTable = {
    [](render_context*, OverlayLayerId id, uint32_t, uint32_t) {
        g_recorder->ensured.push_back(static_cast<int>(id));
        return !g_recorder->fail_ensure;
    },
    [](render_context* context, OverlayLayerId id, const uint8_t* pixels, uint32_t row_pitch) {
        g_recorder->uploaded.push_back(static_cast<int>(id));
        // The callback is given no height, so the row count comes from drawn_rect: 200 rows at a
        // pitch of 1200 copy 240000 bytes. The panel's pitch, buffer and rectangle must agree, or
        // the copy reads out of bounds.
        const RECT r = context->overlay_layers[static_cast<size_t>(id)].panel->drawn_rect;
        g_recorder->last_pixels.assign(pixels, pixels + size_t(row_pitch) * (r.bottom - r.top));
        return !g_recorder->fail_upload;
    },
    [](render_context*, OverlayLayerId id) { g_recorder->drawn.push_back(static_cast<int>(id)); },
};

class OverlayRefresh : public OverlayScene {
protected:
    void SetUp() override {
        OverlayScene::SetUp();
        g_recorder = &recorder_;
    }
    void TearDown() override {
        g_recorder = nullptr;
        OverlayScene::TearDown();
    }
    Recorder recorder_;
};

TEST_F(OverlayRefresh, OnlyChangedPanelsAreRenderedAndUploaded) {
    OverlayPanel& bottom = Attach(OverlayLayerId::BottomMenu);
    OverlayPanel& top = Attach(OverlayLayerId::TopMenu);
    // Attached and visible but clean, so this panel must be passed over by both the render and the
    // upload.
    top.dirty = 0;
    test_support::OverlayWindowRecorder::animation_steps = 0;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(test_support::OverlayWindowRecorder::animation_steps, 3);
    EXPECT_EQ(recorder_.uploaded, std::vector<int>{1});
    EXPECT_EQ(recorder_.last_pixels, bottom.pixels);
    EXPECT_EQ(bottom.upload_pending, 0);

    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(recorder_.uploaded, std::vector<int>{1}) << "nothing changed";

    // A failed upload stays pending, and the panel is not rendered over it.
    recorder_.fail_upload = true;
    bottom.dirty = 1;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(bottom.upload_pending, 1);
    // Now both flags are set: newer content is wanted while older pixels still wait. The marker
    // byte written next shows whether the buffer was repainted in the meantime.
    bottom.dirty = 1;
    bottom.pixels[0] = 0x77;  // would be overwritten by a new render
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(bottom.dirty, 1);
    EXPECT_EQ(bottom.pixels[0], 0x77);
    recorder_.fail_upload = false;
    recorder_.fail_ensure = true;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(bottom.upload_pending, 1);
    recorder_.fail_ensure = false;
    // This refresh sends the old pixels and does not repaint the panel, although it is dirty,
    // because the upload was still pending when the refresh began. The new render therefore comes
    // with the following refresh.
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(bottom.upload_pending, 0);
    EXPECT_EQ(bottom.pixels[0], 0x77) << "the waiting pixels were uploaded";
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(bottom.dirty, 0) << "rendered once the upload went through";
    // The form leaves the top-left pixel transparent, so a fresh render puts 0 where the marker
    // was.
    EXPECT_NE(bottom.pixels[0], 0x77);
    EXPECT_EQ(recorder_.last_pixels, bottom.pixels);
}

TEST_F(OverlayRefresh, ThrottleAndEmptyClientRefreshNothing) {
    Attach(OverlayLayerId::BottomMenu);
    // While the window is being sized, a refresh this soon after the last resize tick stops before
    // the animation steps.
    context_.interactive_sizing = 1;
    context_.last_resize_tick = GetTickCount64();
    test_support::OverlayWindowRecorder::animation_steps = 0;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(test_support::OverlayWindowRecorder::animation_steps, 0);
    // 200 ms is long enough to pass the throttle, so from here only the zero client width holds
    // the refresh back.
    context_.last_resize_tick = GetTickCount64() - 200;
    context_.client_width = 0;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(test_support::OverlayWindowRecorder::animation_steps, 0);
    EXPECT_EQ(Panel(context_, OverlayLayerId::BottomMenu).dirty, 1);
    context_.client_width = 300;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(recorder_.uploaded, std::vector<int>{1});
}

TEST_F(OverlayRefresh, UploadsAndDrawsInTheFixedOrders) {
    // Gives each panel a single waiting pixel. The 1 x 1 rectangle, the pitch of 4 and the 4 bytes
    // agree with each other, which the recording upload needs when it works out its copy size.
    for (size_t i = 0; i < kOverlayLayerCount; ++i) {
        OverlayPanel& panel = *context_.overlay_layers[i].panel;
        panel.visible = 1;
        panel.upload_pending = 1;
        panel.drawn_rect = RECT{0, 0, 1, 1};
        panel.row_pitch = 4;
        panel.pixels.assign(4, uint8_t(i));
    }
    // OsdTime has the value 8. It is in the uploaded list but not in the drawn one: a hidden
    // panel's waiting pixels still reach its texture.
    Panel(context_, OverlayLayerId::OsdTime).visible = 0;
    RefreshOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(recorder_.uploaded, (std::vector<int>{0, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}));
    DrawOverlayLayers(&context_, &kRecordingTable);
    EXPECT_EQ(recorder_.drawn, (std::vector<int>{6, 0, 11, 1, 2, 3, 4, 5, 9, 7, 12, 13, 10}));
}

class NoticeBubble : public testing::Test {
protected:
    void SetUp() override {
        context_.client_width = 800;
        context_.client_height = 600;
        context_.overlay_window_functions = &test_support::kRecordingWindowFunctions;
        OverlayPanel& osd = Panel(context_, OverlayLayerId::OsdText);
        osd.visible = 1;
        osd.dirty = 1;
        context_.osd_text = L"Ok";
        Panel(context_, OverlayLayerId::BottomMenu).visible = 0;
    }
    OverlayPanel& Osd() { return Panel(context_, OverlayLayerId::OsdText); }
    render_context context_;
};

TEST_F(NoticeBubble, ShortTextGivesTheSmallestBubbleCentredAboveTheBottom) {
    RenderNoticeBubble(&context_, 1.0f);
    const RECT r = Osd().drawn_rect;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // 120 x 36 is the least size, however short the text. At exactly that size the bubble would
    // span x 340 to 460 and y 484 to 520.
    EXPECT_GE(w, 120);
    EXPECT_GE(h, 36);
    EXPECT_EQ(r.left, (800 - w) / 2);
    EXPECT_EQ(r.top, 600 - h - 80);
    EXPECT_EQ(Osd().row_pitch, uint32_t(w) * 4);
    ASSERT_EQ(Osd().pixels.size(), size_t(w) * h * 4);
    EXPECT_EQ(PixelAt(Osd(), 0, 0), 0xDC121212u);
    EXPECT_EQ(PixelAt(Osd(), w - 1, h - 1), 0xDC121212u);
    // A pixel that differs from the background belongs to the text, and its alpha must be 255. At
    // least one needs a blue byte above 128, which proves that light text was painted and not just
    // the alpha changed.
    bool text_drawn = false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t p = PixelAt(Osd(), x, y);
            if (p != 0xDC121212u) {
                EXPECT_EQ(p >> 24, 255u) << "GDI's cleared alpha is mended";
                text_drawn = text_drawn || (p & 0xFF) > 128;
            }
        }
    }
    EXPECT_TRUE(text_drawn);
    EXPECT_EQ(Osd().dirty, 0);
    EXPECT_EQ(Osd().upload_pending, 1);

    // At twice the scale the distance from the bottom doubles.
    Osd().dirty = 1;
    RenderNoticeBubble(&context_, 2.0f);
    EXPECT_EQ(Osd().drawn_rect.bottom, 600 - 160);
}

TEST_F(NoticeBubble, SitsAboveAVisibleBottomMenu) {
    OverlayPanel& menu = Panel(context_, OverlayLayerId::BottomMenu);
    menu.visible = 1;
    menu.drawn_rect = RECT{0, 500, 800, 600};
    RenderNoticeBubble(&context_, 1.0f);
    // The gap above the menu is 18, which gives 482; the distance of 80 applies only when no menu
    // is in the way.
    EXPECT_EQ(Osd().drawn_rect.bottom, 500 - 18);

    menu.drawn_rect = RECT{0, 500, 800, 500};  // empty: as if hidden
    Osd().dirty = 1;
    RenderNoticeBubble(&context_, 1.0f);
    EXPECT_EQ(Osd().drawn_rect.bottom, 600 - 80);
}

TEST_F(NoticeBubble, LongTextWrapsWithinTheClientLessMargins) {
    context_.osd_text.clear();
    for (int i = 0; i < 40; ++i) context_.osd_text += L"word ";
    const struct {
        uint32_t client_width;
        // The limit for the text itself; the bubble may add 36 for the space around it. 880 leaves
        // 120 pixels of a 1000 pixel client, and 280 leaves 20 of a 300 pixel one.
        int widest;
    } cases[] = {{1000, 880}, {300, 280}};
    for (const auto& c : cases) {
        context_.client_width = c.client_width;
        Osd().dirty = 1;
        RenderNoticeBubble(&context_, 1.0f);
        const RECT r = Osd().drawn_rect;
        EXPECT_LE(r.right - r.left, c.widest + 36) << c.client_width;
        EXPECT_GT(r.right - r.left, c.widest / 2) << c.client_width;
        EXPECT_GT(r.bottom - r.top, 36 + 20) << "more than one line at " << c.client_width;
    }
}

TEST_F(NoticeBubble, ExpiredHiddenOrUnchangedTextDrawsNothing) {
    context_.osd_text_until = GetTickCount64() - 1;
    RenderNoticeBubble(&context_, 1.0f);
    EXPECT_EQ(Osd().visible, 0) << "the deadline hides the panel";
    EXPECT_TRUE(Osd().pixels.empty());

    context_.osd_text_until = GetTickCount64() + 60000;
    // The expiry above cleared visible, so it is set again. With the deadline a minute away, the
    // clean flag is the only thing left to stop the bubble.
    Osd().visible = 1;
    Osd().dirty = 0;
    RenderNoticeBubble(&context_, 1.0f);
    EXPECT_TRUE(Osd().pixels.empty());

    Osd().dirty = 1;
    // An empty client ends the call early but leaves dirty set, so the text can still be painted
    // once the window has a size.
    context_.client_height = 0;
    RenderNoticeBubble(&context_, 1.0f);
    EXPECT_TRUE(Osd().pixels.empty());
    EXPECT_EQ(Osd().dirty, 1);
}

class OverlayTextures : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &context_.render_device.device, nullptr,
                                                &context_.render_device.context)));
    }
    void TearDown() override {
        // Views and textures go before the device that made them. The null checks cover cases that
        // end before a texture exists, and the pointers are cleared so the context holds nothing
        // dangling when it is destroyed.
        for (OverlayPanel& panel : context_.overlay_panels) {
            if (panel.texture_view) panel.texture_view->Release();
            if (panel.texture) panel.texture->Release();
            panel.texture_view = nullptr;
            panel.texture = nullptr;
        }
        if (context_.render_device.context) context_.render_device.context->Release();
        if (context_.render_device.device) context_.render_device.device->Release();
        context_.render_device = {};
    }
    // The texture's pixels as 32-bit values, row by row.
    std::vector<uint32_t> ReadBack(ID3D11Texture2D* texture) {
        D3D11_TEXTURE2D_DESC desc{};
        // The description is taken over for its size and format, which CopyResource needs to
        // match, and then changed to a staging texture, which the CPU can read but which allows no
        // bind flags.
        texture->GetDesc(&desc);
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        std::vector<uint32_t> out;
        if (FAILED(context_.render_device.device->CreateTexture2D(&desc, nullptr, &staging))) return out;
        context_.render_device.context->CopyResource(staging, texture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(context_.render_device.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            for (UINT y = 0; y < desc.Height; ++y) {
                // The driver may pad its rows, so each one starts at a multiple of RowPitch rather
                // than of Width * 4.
                const auto* row = static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch;
                for (UINT x = 0; x < desc.Width; ++x) {
                    uint32_t v = 0;
                    std::memcpy(&v, row + x * 4, 4);
                    out.push_back(v);
                }
            }
            context_.render_device.context->Unmap(staging, 0);
        }
        staging->Release();
        return out;
    }
    render_context context_;
};

TEST_F(OverlayTextures, UploadFillsTheTextureRowByRowAndKeepsItWhileTheSizeHolds) {
    const OverlayLayerId id = OverlayLayerId::Playlist;
    OverlayPanel& panel = Panel(context_, id);
    ASSERT_TRUE(EnsureOverlayTexture(&context_, id, 5, 3));
    ID3D11Texture2D* const first = panel.texture;
    EXPECT_EQ(panel.texture_width, 5);
    EXPECT_EQ(panel.texture_height, 3);
    ASSERT_TRUE(EnsureOverlayTexture(&context_, id, 5, 3));
    EXPECT_EQ(panel.texture, first);

    // Rows with padding: pitch 24 for 5 pixels.
    std::vector<uint8_t> pixels(24 * 3, 0xEE);
    // Each pixel encodes its place, with y in red and x in green. Pixel (3, 2) goes to byte 2 * 24
    // + 3 * 4 = 60 with the value 0xFF020340. A wrong pitch would shift the rows or bring in the
    // 0xEE padding.
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) {
            const uint32_t v = 0xFF000000u | (y << 16) | (x << 8) | 0x40;
            std::memcpy(&pixels[y * 24 + x * 4], &v, 4);
        }
    }
    ASSERT_TRUE(UploadOverlayPixels(&context_, id, pixels.data(), 24));
    const std::vector<uint32_t> got = ReadBack(panel.texture);
    ASSERT_EQ(got.size(), 15u);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 5; ++x) EXPECT_EQ(got[y * 5 + x], 0xFF000000u | (y << 16) | (x << 8) | 0x40);
    }

    EXPECT_FALSE(UploadOverlayPixels(&context_, id, nullptr, 24));
    EXPECT_FALSE(UploadOverlayPixels(&context_, id, pixels.data(), 0));
    EXPECT_FALSE(UploadOverlayPixels(&context_, static_cast<OverlayLayerId>(14), pixels.data(), 24));
    EXPECT_FALSE(EnsureOverlayTexture(&context_, static_cast<OverlayLayerId>(14), 5, 3));

    // A zero width counts as a new size: the old texture is released first and no new one is made.
    // The stored size drops to 0 and the panel is left with no texture rather than a stale one.
    EXPECT_FALSE(EnsureOverlayTexture(&context_, id, 0, 3));
    EXPECT_EQ(panel.texture, nullptr) << "a size change releases the old texture";
    EXPECT_EQ(panel.texture_view, nullptr);
    EXPECT_EQ(panel.texture_width, 0);
    EXPECT_FALSE(UploadOverlayPixels(&context_, id, pixels.data(), 24)) << "no texture";
}

}  // namespace
