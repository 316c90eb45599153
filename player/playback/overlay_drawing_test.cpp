// The overlay panels and the preview picture drawn through the renderer's
// quad pipeline, read back from the swap chain just before it presents.
#include "player/playback/d3d11_renderer.h"
#include "player/playback/overlay_compositing.h"
#include "player/playback/frame_texture.h"
#include "player/playback/snapshot.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/overlay_window_recorder.h"
#include "test_support/renderer_fixture.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace bridge = player_windows::fmx_bridge;

constexpr uint32_t kClientWidth = 200;
constexpr uint32_t kClientHeight = 160;
constexpr uint32_t kBlack = 0xFF000000;  // back buffer pixels: R, G, B, A bytes

// A panel colour as B, G, R, A bytes and as the back buffer shows it.
struct Colour {
    uint8_t b, g, r, a;
    // The two orders swap red and blue: kOrange is stored as the bytes 20 80 F0 FF and shown as
    // 0xFF2080F0, with red in the low byte.
    uint32_t shown() const { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(g) << 8 | r; }
};
constexpr Colour kOrange{0x20, 0x80, 0xF0, 0xFF};
constexpr Colour kTeal{0xA0, 0x90, 0x10, 0xFF};
constexpr Colour kViolet{0xE0, 0x10, 0x70, 0xFF};

// The position hint with its preview picture control at (20, 10)-(36, 22).
const char kHintForm[] = R"(object FormMain: TForm
  ClientHeight = 48
  ClientWidth = 64
  object Hint: TLayout
    Size.Width = 64
    Size.Height = 48
    object ImagePreview: TImage
      Position.X = 20
      Position.Y = 10
      Size.Width = 16
      Size.Height = 12
    end
  end
end
)";

// Runs frames through a real renderer in a test window. Frame renders one, the capture keeps its
// pixels and At reads them back. Panels are either set up by ShowPanel as already painted or
// painted by the frame itself.
class OverlayDrawing : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(renderer_.Start(L"OverlayDrawingTestWindow", kClientWidth, kClientHeight, nullptr,
                                    &test_support::kRecordingWindowFunctions));
    }
    void TearDown() override {
        // The renderer stops first because the position hint panel still points at the scene that
        // is destroyed next.
        renderer_.Stop();
        if (hint_scene_) bridge::destroy_scene(hint_scene_);
        if (!form_path_.empty()) DeleteFileW(form_path_.c_str());
    }

    uint32_t At(uint32_t x, uint32_t y) const { return renderer_.capture.At(x, y); }
    void Frame() {
        // Cleared first so that a frame which is not captured fails the size check, 200 * 160 =
        // 32000 pixels, instead of leaving the previous picture to be compared.
        frame_.clear();
        RenderSwapchainFrame(context_.get());
        ASSERT_EQ(frame_.size(), size_t(kClientWidth) * kClientHeight);
    }
    // A rendered panel waiting for its upload, as the scene painter leaves it.
    OverlayPanel& ShowPanel(OverlayLayerId id, RECT rect, Colour colour) {
        OverlayPanel& panel = *context_->overlay_layers[static_cast<size_t>(id)].panel;
        const uint32_t w = uint32_t(rect.right - rect.left);
        const uint32_t h = uint32_t(rect.bottom - rect.top);
        panel.drawn_rect = rect;
        panel.row_pitch = w * 4;
        panel.pixels.resize(size_t(w) * h * 4);
        for (size_t i = 0; i < panel.pixels.size(); i += 4) std::memcpy(&panel.pixels[i], &colour, 4);
        panel.visible = 1;
        // Clean but pending: the next refresh uploads these pixels and has no reason to paint over
        // them.
        panel.dirty = 0;
        panel.upload_pending = 1;
        return panel;
    }
    // Checks the colour inside `rect` and black on the four pixels just outside.
    void ExpectCovers(RECT rect, uint32_t colour) {
        for (LONG y = rect.top; y < rect.bottom; ++y) {
            for (LONG x = rect.left; x < rect.right; ++x) ASSERT_EQ(At(x, y), colour) << x << "," << y;
        }
        // A side on the client's edge has no pixel beyond it and is skipped. For (8, 4)-(24, 20)
        // the outside probes are (7, 12), (24, 12), (16, 3) and (16, 20).
        const LONG mid_x = (rect.left + rect.right) / 2;
        const LONG mid_y = (rect.top + rect.bottom) / 2;
        if (rect.left > 0) {
            EXPECT_EQ(At(rect.left - 1, mid_y), kBlack);
        }
        if (rect.right < LONG(kClientWidth)) {
            EXPECT_EQ(At(rect.right, mid_y), kBlack);
        }
        if (rect.top > 0) {
            EXPECT_EQ(At(mid_x, rect.top - 1), kBlack);
        }
        if (rect.bottom < LONG(kClientHeight)) {
            EXPECT_EQ(At(mid_x, rect.bottom), kBlack);
        }
    }
    void LoadHintScene() {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        form_path_ = std::wstring(folder) + L"overlay_drawing_test_" + std::to_wstring(GetCurrentProcessId()) + L".fmx";
        {
            std::ofstream file(form_path_.c_str(), std::ios::binary);
            file << kHintForm;
        }
        hint_scene_ = bridge::load_form_scene(form_path_.c_str(), "Hint", kClientWidth, kClientHeight);
        ASSERT_NE(hint_scene_, nullptr);
        // Lays the form out at scale 1.0, so the control's form coordinates are also client pixels
        // and its rectangle is known before the first frame.
        bridge::set_scene_viewport(hint_scene_, kClientWidth, kClientHeight, 1.0f);
        context_->overlay_layers[static_cast<size_t>(OverlayLayerId::PositionHint)].panel->scene = hint_scene_;
    }
    // A solid texture on the render device standing in for the opened preview.
    void ShowPreviewPicture(Colour colour) {
        std::vector<Colour> pixels(16, colour);
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = desc.Height = 4;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        D3D11_SUBRESOURCE_DATA data{pixels.data(), 16, 0};
        ID3D11Device* device = context_->render_device.device;
        ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&desc, &data, &context_->preview_texture)));
        ASSERT_TRUE(SUCCEEDED(device->CreateShaderResourceView(context_->preview_texture, nullptr,
                                                               &context_->preview_view)));
        context_->preview_width = 4;
        context_->preview_height = 4;
        context_->seek_preview_state.shown = 1;
        context_->settings.ShowPreview = true;
    }

    test_support::RendererFixture renderer_;
    // This reference and the next bind to members of renderer_, which therefore has to be declared
    // before them.
    std::unique_ptr<render_context>& context_ = renderer_.context;
    std::vector<uint32_t>& frame_ = renderer_.capture.pixels;
    std::wstring form_path_;
    ui::fmx::Scene* hint_scene_ = nullptr;
};

TEST_F(OverlayDrawing, UniformPanelCoversExactlyItsRectangle) {
    const RECT rect{8, 4, 24, 20};
    OverlayPanel& panel = ShowPanel(OverlayLayerId::Playlist, rect, kOrange);
    Frame();
    ExpectCovers(rect, kOrange.shown());
    EXPECT_EQ(panel.upload_pending, 0);
    EXPECT_EQ(panel.texture_width, 16);

    panel.visible = 0;
    Frame();
    EXPECT_EQ(At(12, 12), kBlack) << "a hidden panel is not drawn";
}

TEST_F(OverlayDrawing, OverlappingPanelsFollowTheDrawOrder) {
    const RECT rect{10, 10, 30, 30};
    // Drawn back to front: logo, top menu, ..., OSD text colour last.
    ShowPanel(OverlayLayerId::OsdTextColor, rect, kViolet);
    // The order of these calls must not matter. The bottom menu is set up last, yet at (25, 25),
    // where all three overlap, the OSD text colour panel wins. (35, 35) has only the logo and the
    // bottom menu, and (5, 5) the logo alone.
    ShowPanel(OverlayLayerId::Logo, RECT{0, 0, 40, 40}, kOrange);
    ShowPanel(OverlayLayerId::BottomMenu, RECT{20, 20, 50, 40}, kTeal);
    Frame();
    EXPECT_EQ(At(15, 15), kViolet.shown());
    EXPECT_EQ(At(25, 25), kViolet.shown()) << "over the bottom menu";
    EXPECT_EQ(At(35, 35), kTeal.shown()) << "the bottom menu over the logo";
    EXPECT_EQ(At(5, 5), kOrange.shown());
}

TEST_F(OverlayDrawing, SlideOffsetsMoveTheMenusAndTheSpeedPanel) {
    ShowPanel(OverlayLayerId::TopMenu, RECT{0, 0, 64, 10}, kOrange);
    ShowPanel(OverlayLayerId::BottomMenu, RECT{0, 38, 64, 48}, kTeal);
    ShowPanel(OverlayLayerId::SpeedSize, RECT{20, 18, 30, 28}, kViolet);
    // Slides are indexed by OsdPanelId, not by layer id, and are rounded to whole pixels. -4.4
    // becomes -4, so the top menu ends before row 6. 5.5 becomes 6, so the bottom menu starts at
    // 44, where cutting the fraction would give 43. The speed panel's 3 acts on x and moves its
    // left edge from 20 to 23.
    context_->panel_slides[int(player_core::OsdPanelId::TopMenu)].offset = -4.4f;
    context_->panel_slides[int(player_core::OsdPanelId::BottomMenu)].offset = 5.5f;
    context_->panel_slides[int(player_core::OsdPanelId::SpeedSize)].offset = 3.0f;
    Frame();
    EXPECT_EQ(At(10, 5), kOrange.shown());
    EXPECT_EQ(At(10, 6), kBlack) << "the top menu moved up by 4";
    EXPECT_EQ(At(10, 43), kBlack) << "the bottom menu moved down by 6";
    EXPECT_EQ(At(10, 44), kTeal.shown());
    EXPECT_EQ(At(22, 20), kBlack);
    EXPECT_EQ(At(23, 20), kViolet.shown());
    EXPECT_EQ(At(32, 20), kViolet.shown()) << "the speed panel moved right by 3";
    EXPECT_EQ(At(33, 20), kBlack);
}

TEST_F(OverlayDrawing, TranslucentPixelsAreBlendedAsPremultiplied) {
    // White at half coverage, premultiplied: (128, 128, 128, 128).
    ShowPanel(OverlayLayerId::Playlist, RECT{0, 0, 16, 16}, Colour{128, 128, 128, 128});
    // Premultiplied colour is added as it is, here 128 plus nothing from the black below.
    // Multiplying by the alpha again would give about 64.
    Frame();
    const uint32_t pixel = At(8, 8);
    EXPECT_NEAR(int(pixel & 0xFF), 128, 2) << "not darkened a second time by the alpha";
    EXPECT_NEAR(int((pixel >> 8) & 0xFF), 128, 2);
}

TEST_F(OverlayDrawing, NoticeBubbleIsDrawnCentredAboveTheBottom) {
    OverlayPanel& osd = *context_->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdText)].panel;
    osd.visible = 1;
    // The panel is only marked dirty, so the single frame below has to paint the bubble, upload it
    // and draw it.
    osd.dirty = 1;
    context_->osd_text = L"A";
    Frame();
    const RECT r = osd.drawn_rect;
    ASSERT_GE(r.right - r.left, 120);
    EXPECT_EQ(r.left, (LONG(kClientWidth) - (r.right - r.left)) / 2);
    EXPECT_EQ(r.bottom, LONG(kClientHeight) - 80);
    // The grey 0x12 arrives unchanged because the bubble is blended as premultiplied, and the
    // opaque black below fills the alpha up to 255.
    EXPECT_EQ(At(r.left, r.top), 0xFF121212u) << "the background over black";
    EXPECT_EQ(At(r.right - 1, r.bottom - 1), 0xFF121212u);
    EXPECT_EQ(At(r.left - 1, (r.top + r.bottom) / 2), kBlack);
    EXPECT_EQ(At(r.left + 1, r.bottom), kBlack);
}

TEST_F(OverlayDrawing, PreviewPictureFillsImagePreviewOnTopOfTheOverlays) {
    LoadHintScene();
    ShowPanel(OverlayLayerId::OsdTextColor, RECT{0, 0, 64, 48}, kOrange);  // under the picture
    ShowPreviewPicture(kTeal);
    Frame();
    // The 4 x 4 picture is stretched to 16 x 12. (20, 10) and (35, 21) are the first and last
    // pixel of the control; the four probes after them lie just outside each side, where the
    // topmost panel must show.
    EXPECT_EQ(At(20, 10), kTeal.shown());
    EXPECT_EQ(At(35, 21), kTeal.shown());
    EXPECT_EQ(At(19, 15), kOrange.shown());
    EXPECT_EQ(At(36, 15), kOrange.shown());
    EXPECT_EQ(At(28, 9), kOrange.shown());
    EXPECT_EQ(At(28, 22), kOrange.shown());

    bridge::set_node_size(hint_scene_, "ImagePreview", 0, 12);
    bridge::set_scene_viewport(hint_scene_, kClientWidth, kClientHeight, 1.0f);
    Frame();
    EXPECT_EQ(At(20, 15), kOrange.shown()) << "an empty rectangle draws nothing";

    // The size goes back first, so that a missing picture below can only come from the preview not
    // being shown and not from the empty control.
    bridge::set_node_size(hint_scene_, "ImagePreview", 16, 12);
    bridge::set_scene_viewport(hint_scene_, kClientWidth, kClientHeight, 1.0f);
    context_->seek_preview_state.shown = 0;
    Frame();
    EXPECT_EQ(At(28, 15), kOrange.shown()) << "the seek preview is not shown";

    context_->seek_preview_state.shown = 1;
    ClearPreviewImage(context_.get());
    Frame();
    EXPECT_EQ(At(28, 15), kOrange.shown()) << "no picture";
}

// Where textures have no NT handle the preview is the backend's reader
// texture: drawn under key 0 of its mutex, skipped while the writer holds it.
TEST_F(OverlayDrawing, ReaderTexturePreviewIsDrawnUnderItsKey) {
    LoadHintScene();
    ShowPanel(OverlayLayerId::OsdTextColor, RECT{0, 0, 64, 48}, kOrange);
    test_support::TestDevice writer;
    ASSERT_NE(writer.device, nullptr);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = 4;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    frame_texture::SharedTexture copy;
    ASSERT_TRUE(frame_texture::CreateSharedTexture(context_->render_device.device, writer.device, desc,
                                                   frame_texture::Sharing::Copy, &copy));
    const std::vector<Colour> pixels(16, kTeal);
    // Compared with S_OK because AcquireSync reports a timeout as WAIT_TIMEOUT, which SUCCEEDED
    // would accept. The writer acquires and releases with the same key 0, so the reader can take
    // the texture next and the writer can take it again later.
    ASSERT_EQ(copy.writer_mutex->AcquireSync(0, 1000), S_OK);
    writer.context->UpdateSubresource(copy.writer_texture, 0, nullptr, pixels.data(), 16, 0);
    ASSERT_TRUE(SUCCEEDED(copy.writer_mutex->ReleaseSync(0)));

    SetPreviewImage(context_.get(), copy.reader_texture, copy.reader_mutex, 4, 4);
    EXPECT_EQ(context_->preview_texture, copy.reader_texture);
    context_->seek_preview_state.shown = 1;
    Frame();
    EXPECT_EQ(At(20, 10), kTeal.shown());
    EXPECT_EQ(At(35, 21), kTeal.shown());
    EXPECT_EQ(At(19, 15), kOrange.shown());

    // While the writer holds the key, the frame has to go on without the picture, since Frame
    // still demands a full capture. The first frame after the release draws it again, so a skip
    // has no lasting effect.
    ASSERT_EQ(copy.writer_mutex->AcquireSync(0, 1000), S_OK);
    Frame();
    EXPECT_EQ(At(28, 15), kOrange.shown()) << "the writer holds the key";
    ASSERT_TRUE(SUCCEEDED(copy.writer_mutex->ReleaseSync(0)));
    Frame();
    EXPECT_EQ(At(28, 15), kTeal.shown());

    // This switch works on its own: the picture and the shown state stay set, and only the drawing
    // stops.
    context_->show_preview.store(0);
    Frame();
    EXPECT_EQ(At(28, 15), kOrange.shown()) << "previews switched off";
    context_->show_preview.store(1);

    // The context lets go of the reader texture and its mutex before the shared texture is
    // released, so it is not left with pointers to freed objects.
    ClearPreviewImage(context_.get());
    EXPECT_EQ(context_->preview_mutex, nullptr);
    frame_texture::ReleaseSharedTexture(&copy);
}

// The overlay quad's vertices: position (x, y, z) and texture coordinate.
std::vector<float> QuadVertices(RenderDevice& device) {
    D3D11_BUFFER_DESC desc{};
    device.quad_vertices->GetDesc(&desc);
    // The CPU reads the vertices through a staging copy, which allows no bind flags. A failure
    // returns an empty vector, which matches neither expected list of 20 floats.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Buffer* staging = nullptr;
    std::vector<float> out;
    if (FAILED(device.device->CreateBuffer(&desc, nullptr, &staging))) return out;
    device.context->CopyResource(staging, device.quad_vertices);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(device.context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        out.resize(20);
        std::memcpy(out.data(), mapped.pData, 20 * sizeof(float));
        device.context->Unmap(staging, 0);
    }
    staging->Release();
    return out;
}

TEST_F(OverlayDrawing, QuadRectInClipSpaceAndEmptyWithoutAViewport) {
    // Client pixels map to clip space with y turned over: x 50 of 200 gives 2 * 50 / 200 - 1 =
    // -0.5, and y 40 of 160 gives 1 - 2 * 40 / 160 = 0.5. The vertices run bottom left, bottom
    // right, top right, top left, with the second texture coordinate 1 at the bottom.
    SetQuadRect(context_.get(), 50, 40, 150, 120);
    EXPECT_EQ(QuadVertices(context_->render_device),
              (std::vector<float>{-0.5f, -0.5f, 0, 0, 1, 0.5f, -0.5f, 0, 1, 1, 0.5f, 0.5f, 0, 1, 0, -0.5f, 0.5f, 0, 0, 0}));

    context_->main_hwnd = nullptr;  // only the stored size, which is empty
    context_->client_width = 0;
    SetQuadRect(context_.get(), 50, 40, 150, 120);
    // A zero width alone makes the size empty. The 20 zeros put all four vertices at one point, so
    // the quad covers nothing and no result of a division by zero reaches the buffer.
    EXPECT_EQ(QuadVertices(context_->render_device), std::vector<float>(20, 0.0f));
}

}  // namespace
