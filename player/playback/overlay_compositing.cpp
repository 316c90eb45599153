/*
 * Renders the overlay panels to pixels on the CPU, copies them into Direct3D textures and draws
 * those as quads over the client area. RefreshOverlayLayers does the first half: a dirty panel is
 * rendered from its scene, or with GDI for the notice without one, which sets upload_pending; a
 * successful upload clears that flag. DrawOverlayLayers then draws the visible panels through the
 * callbacks, for which kOverlayTextureCallbacks offers the Direct3D 11 functions defined here.
 * overlay_lock guards the pixels, rectangles and flags the two halves share, and is released
 * before a texture callback is called.
 */
#include "player/playback/overlay_compositing.h"

#include "player/platform/com_ptr.h"
#include "player/platform/srw_lock_guard.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <d3d11.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using player::platform::ExclusiveSrwLock;
using player::platform::SharedSrwLock;
using player_core::OverlayWindowFunctions;

namespace bridge = player_windows::fmx_bridge;
using player::platform::ComPtr;
using player::platform::ReleaseCom;

namespace {

constexpr uint32_t kBubbleBackground = 0xDC121212;  // (18, 18, 18) at alpha 220, premultiplied
constexpr int kBubbleMinWidth = 120;
constexpr int kBubbleMinHeight = 36;
// While the window is being dragged to a new size, a refresh less than this many milliseconds
// after the last resize is skipped.
constexpr uint64_t kResizeThrottleMs = 90;

int Nearest(float value) { return static_cast<int>(std::lround(value)); }
// The base is also the minimum: Scaled(18, 1.5) is 27, but Scaled(18, 0.5) stays 18.
int Scaled(float base, float scale) { return std::max(Nearest(base * scale), static_cast<int>(base)); }

// The signed comparison refuses negative ids, which would turn into huge indexes as size_t; the
// count itself is refused too.
bool ValidId(OverlayLayerId id) {
    return static_cast<int32_t>(id) >= 0 && static_cast<size_t>(id) < kOverlayLayerCount;
}

// Without a table the caller gets an empty one, so it tests single functions and not the table
// pointer. The static lifetime keeps the returned reference valid.
const OverlayWindowFunctions& WindowFunctions(render_context* context) {
    static constexpr OverlayWindowFunctions kNone{};
    return context->overlay_window_functions ? *context->overlay_window_functions : kNone;
}

void Step(void (*step)(render_context*), render_context* context) {
    if (step) step(context);
}

// A missing function means an offset of 0: the panel is drawn where it was rendered.
float SlideOffset(float (*offset)(render_context*), render_context* context) {
    return offset ? offset(context) : 0.0f;
}

// One null test at the caller covers a null context, an id out of range and a layer that has no
// panel. The lookup takes no lock; the panel's contents still need overlay_lock.
OverlayPanel* PanelOf(render_context* context, OverlayLayerId id) {
    if (!context || !ValidId(id)) return nullptr;
    return context->overlay_layers[static_cast<size_t>(id)].panel;
}

// The client size of the main window, each dimension falling back to the
// stored one.
// The client size the UI thread keeps with the swap chain: no query of the
// window on the render thread.
void MeasureClient(render_context* context, uint32_t* width, uint32_t* height) {
    *width = context->client_width.load();
    *height = context->client_height.load();
}

// The DPI scale the UI thread keeps; asked of the window once while unknown.
float WindowScale(render_context* context) {
    const float kept = context->window_dpi_scale.load();
    if (kept > 0) return kept;
    if (!context->main_hwnd) return 1.0f;
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // The function is looked up at run time because older Windows versions do not export it, and
    // importing it directly would keep the program from starting there.
    UINT dpi = 0;
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
        if (get_dpi) dpi = get_dpi(context->main_hwnd);
    }
    // 96 DPI is scale 1.0, the fallback when the function is absent or fails; 144 DPI would give
    // 1.5.
    if (dpi == 0) dpi = 96;
    const float scale = static_cast<float>(dpi) / 96.0f;
    float unknown = 0.0f;
    // A value the UI thread stored meanwhile wins.
    context->window_dpi_scale.compare_exchange_strong(unknown, scale);
    // Read again rather than returning the local scale, since the exchange leaves a value stored
    // meanwhile in place.
    return context->window_dpi_scale.load();
}

// The text laid out and drawn on the background, W x H; false when GDI fails.
bool PaintBubble(const std::wstring& text, float scale, uint32_t client_width, std::vector<uint8_t>* pixels,
                 int* width, int* height) {
    const int margin_x = Scaled(18, scale);
    const int margin_y = Scaled(10, scale);
    // The widest text line: 1800 pixels for a client width of 1920 at scale 1, and never under
    // 280, even when the window is narrower.
    const int widest = std::max(static_cast<int>(client_width) - Scaled(120, scale), 280);
    const int points = Scaled(20, scale);

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    // A negative height asks for the character height, not the cell height. The scale is already
    // in points, so the DPI stays fixed at 96: 20 points give 27 pixels.
    HFONT font = CreateFontW(-MulDiv(points, 96, 72), 0, 0, 0, FW_SEMIBOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    RECT measured{0, 0, widest, 0};
    // DT_CALCRECT only measures. The wrapping flags must match those of the drawing call below, or
    // the text would break into other lines than the bubble was sized for.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_CENTER | DT_NOPREFIX);
    const int w = std::max(static_cast<int>(measured.right - measured.left) + 2 * margin_x, kBubbleMinWidth);
    const int h = std::max(static_cast<int>(measured.bottom - measured.top) + 2 * margin_y, kBubbleMinHeight);

    std::vector<uint8_t> buffer(size_t(w) * h * 4);
    // Stored little-endian, the constant gives the bytes 12 12 12 DC: blue, green, red, alpha, the
    // order of the 32-bit bitmap and of the texture format.
    for (size_t i = 0; i < buffer.size(); i += 4) std::memcpy(&buffer[i], &kBubbleBackground, 4);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool drawn = false;
    if (dib && bits) {
        // The background goes in before the text, so that the smoothed glyph edges blend against
        // the bubble's colour; the transparent mode keeps GDI from filling boxes behind the
        // letters.
        std::memcpy(bits, buffer.data(), buffer.size());
        HGDIOBJ old_bitmap = SelectObject(dc, dib);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(245, 245, 245));
        RECT area{margin_x, margin_y, w - margin_x, h - margin_y};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
                  DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX);
        // GDI may batch its calls, so the bitmap memory is read only after a flush.
        GdiFlush();
        std::memcpy(buffer.data(), bits, buffer.size());
        // A bitmap or font must not be deleted while it is selected into a DC. The old bitmap goes
        // back here and the old font below, each before its DeleteObject.
        SelectObject(dc, old_bitmap);
        drawn = true;
    }
    if (dib) DeleteObject(dib);
    if (old_font) SelectObject(dc, old_font);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    // On failure the three outputs are left untouched.
    if (!drawn) return false;

    // GDI clears the alpha of what it draws.
    for (size_t i = 0; i < buffer.size(); i += 4) {
        // Touched pixels come back with alpha 0 and would vanish when blended, so a coloured one
        // becomes opaque. Background pixels GDI left alone still carry 220 and are skipped.
        if (buffer[i + 3] == 0 && (buffer[i] | buffer[i + 1] | buffer[i + 2]) != 0) buffer[i + 3] = 255;
    }
    *pixels = std::move(buffer);
    *width = w;
    *height = h;
    return true;
}

}  // namespace

// Renders one panel from its scene. overlay_lock is held exclusively to the end, also across
// update_responsive_buttons; that callback must not take the lock itself, because SRW locks are
// not recursive.
void RenderOverlayLayer(render_context* context, OverlayLayerId id, uint32_t width, uint32_t height, float scale) {
    OverlayPanel* panel = PanelOf(context, id);
    if (!panel || width == 0 || height == 0) return;
    ExclusiveSrwLock lock(&context->overlay_lock);
    if (!panel->scene) return;
    if (const auto update = WindowFunctions(context).update_responsive_buttons) update(context, width);
    // In full screen the layer's own scale multiplies the window's, with 0.1 as its minimum: 1.5
    // and 0.8 give 1.2. The layer is found by comparing panel pointers.
    if (context->full_screen) {
        for (const OverlayLayer& layer : context->overlay_layers) {
            if (layer.panel == panel) {
                scale *= std::max(layer.scale, 0.1f);
                break;
            }
        }
    }
    // Set before the bounds are asked for, so that rectangle and pixels both belong to this client
    // size and scale.
    bridge::set_scene_viewport(panel->scene, static_cast<float>(width), static_cast<float>(height), scale);
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!bridge::get_scene_bounds(panel->scene, &left, &top, &right, &bottom)) {
        // An empty rectangle makes both upload and draw return early. The panel stays dirty, so
        // the next refresh tries again.
        panel->drawn_rect = RECT{};
        return;
    }
    panel->drawn_rect = RECT{Nearest(left), Nearest(top), Nearest(right), Nearest(bottom)};
    const RECT& r = panel->drawn_rect;
    // A hidden panel has its rectangle updated but stays dirty; its pixels are rendered by a
    // refresh once it is visible.
    if (!panel->visible || r.right <= r.left || r.bottom <= r.top) return;
    int32_t stride = 0;
    // Only the panel's own rectangle is rendered, from its left and top, so the first pixel in the
    // buffer is the panel's corner and not the window's.
    bridge::render_scene_to_pixels(panel->scene, r.left, r.top, static_cast<uint32_t>(r.right - r.left),
                                   static_cast<uint32_t>(r.bottom - r.top), &panel->pixels, &stride);
    // A negative stride becomes 0, which the check below treats as nothing to upload.
    panel->row_pitch = static_cast<uint32_t>(std::max(stride, 0));
    panel->dirty = 0;
    if (!panel->pixels.empty() && panel->row_pitch != 0) panel->upload_pending = 1;
}

// Paints the notice in three steps: copy the text and the menu's position under overlay_lock, draw
// with GDI without it, then store the result under the lock again. Other threads are thus not held
// up by the slow drawing.
void RenderNoticeBubble(render_context* context, float scale) {
    OverlayPanel* panel = PanelOf(context, OverlayLayerId::OsdText);
    OverlayPanel* bottom_menu = PanelOf(context, OverlayLayerId::BottomMenu);
    if (!panel) return;
    uint32_t client_width = 0, client_height = 0;
    MeasureClient(context, &client_width, &client_height);
    if (client_width == 0 || client_height == 0) return;

    std::wstring text;
    bool menu_shown = false;
    LONG menu_top = 0;
    {
        ExclusiveSrwLock lock(&context->overlay_lock);
        if (panel->scene || !panel->visible) return;
        // A time of 0 sets no end. Otherwise the notice is hidden, without painting, once the tick
        // count has passed it.
        if (context->osd_text_until != 0 && GetTickCount64() > context->osd_text_until) {
            panel->visible = 0;
            return;
        }
        if (context->osd_text.empty() || !panel->dirty) return;
        text = context->osd_text;
        if (bottom_menu) {
            // Being visible is not enough: a menu not rendered yet has an empty rectangle, and its
            // top would put the bubble in the wrong place.
            menu_shown = bottom_menu->visible && bottom_menu->drawn_rect.top < bottom_menu->drawn_rect.bottom;
            menu_top = bottom_menu->drawn_rect.top;
        }
    }

    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    if (!PaintBubble(text, scale, client_width, &pixels, &w, &h)) return;  // stays dirty

    const int cw = static_cast<int>(client_width);
    const int ch = static_cast<int>(client_height);
    // Keeps the bubble above the bottom menu. At scale 1, with a client height of 1080 and the
    // menu's top at 980, this is 100 + 18 = 118, so the bubble ends at 962; without a menu it ends
    // 80 above the bottom.
    const int from_bottom = menu_shown ? ch - menu_top + Scaled(18, scale) : Scaled(80, scale);
    ExclusiveSrwLock lock(&context->overlay_lock);
    // Centred: a bubble 400 wide in a client width of 1280 starts at 440. One larger than the
    // client area starts at 0 instead of a negative position.
    const LONG left = std::max((cw - w) / 2, 0);
    const LONG top = std::max(ch - h - from_bottom, 0);
    panel->drawn_rect = RECT{left, top, left + w, top + h};
    panel->pixels = std::move(pixels);
    panel->row_pitch = static_cast<uint32_t>(w) * 4;
    panel->dirty = 0;
    panel->upload_pending = 1;
}

// Moves a panel's pending pixels to its texture. The pixels are copied under the shared lock, so
// the device calls run without it and do not block the threads that change panels.
void UploadOverlayLayer(render_context* context, OverlayLayerId id, const OverlayTextureCallbacks* callbacks) {
    OverlayPanel* panel = PanelOf(context, id);
    if (!panel || !callbacks) return;
    // The render thread's copy keeps its capacity from panel to panel, so an
    // upload allocates nothing once the largest panel has been seen.
    thread_local std::vector<uint8_t> copy;
    uint32_t row_pitch = 0;
    uint32_t width = 0, height = 0;
    {
        SharedSrwLock lock(&context->overlay_lock);
        const RECT r = panel->drawn_rect;
        if (r.right <= r.left || r.bottom <= r.top || !panel->upload_pending || panel->row_pitch == 0 ||
            panel->pixels.empty()) {
            return;
        }
        width = static_cast<uint32_t>(r.right - r.left);
        height = static_cast<uint32_t>(r.bottom - r.top);
        row_pitch = panel->row_pitch;
        // The row copy reads row_pitch x height bytes.
        if (row_pitch < width * 4 || panel->pixels.size() < size_t(row_pitch) * height) return;
        copy.assign(panel->pixels.begin(), panel->pixels.end());
    }
    // When either callback fails, upload_pending stays set. The next refresh repeats the upload,
    // and until it succeeds the panel is not rendered anew.
    if (!callbacks->ensure_texture(context, id, width, height)) return;
    if (!callbacks->upload_pixels(context, id, copy.data(), row_pitch)) return;
    ExclusiveSrwLock lock(&context->overlay_lock);
    panel->upload_pending = 0;
}

// Brings pixels and textures up to date, without drawing anything to the screen; DrawOverlayLayers
// does that from the textures left here.
void RefreshOverlayLayers(render_context* context, const OverlayTextureCallbacks* callbacks) {
    if (!context || !callbacks) return;
    if (context->interactive_sizing.load() && GetTickCount64() - context->last_resize_tick < kResizeThrottleMs) {
        return;
    }
    uint32_t width = 0, height = 0;
    MeasureClient(context, &width, &height);
    if (width == 0 || height == 0) return;
    const float scale = WindowScale(context);

    const OverlayWindowFunctions& window = WindowFunctions(context);
    // The animations advance before the dirty flags are read, so a panel they mark dirty can be
    // rendered in this same pass.
    Step(window.animate_top_panel, context);
    Step(window.animate_bottom_panel, context);
    Step(window.animate_speed_panel, context);

    for (size_t i = 0; i < kOverlayLayerCount; ++i) {
        const auto id = static_cast<OverlayLayerId>(i);
        OverlayPanel* panel = PanelOf(context, id);
        if (!panel) continue;
        bool render = false;
        bool bubble = false;
        {
            SharedSrwLock lock(&context->overlay_lock);
            // A panel whose pixels still wait for upload is not rendered over; it keeps its dirty
            // flag for a later refresh.
            render = panel->dirty && !panel->upload_pending;
            bubble = id == OverlayLayerId::OsdText && !panel->scene;
        }
        // Both render functions take overlay_lock exclusively, and an SRW lock cannot be upgraded,
        // so the shared lock above has to end with its block.
        if (!render) continue;
        if (bubble) {
            RenderNoticeBubble(context, scale);
        } else {
            RenderOverlayLayer(context, id, width, height, scale);
        }
    }
    for (OverlayLayerId id : kOverlayUploadOrder) UploadOverlayLayer(context, id, callbacks);
}

void DrawOverlayLayers(render_context* context, const OverlayTextureCallbacks* callbacks) {
    if (!context || !callbacks) return;
    // Visibility is copied first because draw_layer runs outside the lock: DrawOverlayLayer takes
    // overlay_lock itself.
    bool visible[kOverlayLayerCount] = {};
    {
        SharedSrwLock lock(&context->overlay_lock);
        for (size_t i = 0; i < kOverlayLayerCount; ++i) {
            const OverlayPanel* panel = context->overlay_layers[i].panel;
            visible[i] = panel && panel->visible;
        }
    }
    for (OverlayLayerId id : kOverlayDrawOrder) {
        if (visible[static_cast<size_t>(id)]) callbacks->draw_layer(context, id);
    }
}

// Makes sure the panel owns a texture of exactly this size. An unchanged size costs nothing; any
// other size replaces texture and view together.
bool EnsureOverlayTexture(render_context* context, OverlayLayerId id, uint32_t width, uint32_t height) {
    OverlayPanel* panel = PanelOf(context, id);
    if (!panel) return false;
    if (panel->texture && panel->texture_width == static_cast<int32_t>(width) &&
        panel->texture_height == static_cast<int32_t>(height)) {
        return true;
    }
    // The old pair is released and the size zeroed before anything can fail, so a failure leaves a
    // panel without a texture, which drawing skips and the next call tries to create again.
    ReleaseCom(panel->texture_view);
    ReleaseCom(panel->texture);
    panel->texture_width = 0;
    panel->texture_height = 0;
    ID3D11Device* device = context->render_device.device;
    if (width == 0 || height == 0 || !device) return false;

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    // UploadOverlayPixels maps the texture with WRITE_DISCARD, which Direct3D allows only for
    // dynamic usage with CPU write access.
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    // The smart pointers free the texture if its view cannot be made. Detach passes both
    // references to the panel, which gives them up through ReleaseCom above.
    ComPtr<ID3D11Texture2D> texture;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)) || !texture) return false;
    ComPtr<ID3D11ShaderResourceView> view;
    if (FAILED(device->CreateShaderResourceView(texture.Get(), nullptr, &view)) || !view) return false;
    panel->texture = texture.Detach();
    panel->texture_view = view.Detach();
    panel->texture_width = static_cast<int32_t>(width);
    panel->texture_height = static_cast<int32_t>(height);
    return true;
}

// Fills the texture from pixels, which must hold row_pitch bytes for each texture row;
// UploadOverlayLayer checks that before calling.
bool UploadOverlayPixels(render_context* context, OverlayLayerId id, const uint8_t* pixels, uint32_t row_pitch) {
    OverlayPanel* panel = PanelOf(context, id);
    ID3D11DeviceContext* immediate = context ? context->render_device.context : nullptr;
    if (!panel || row_pitch == 0 || !pixels || !panel->texture || !immediate) return false;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // WRITE_DISCARD drops the old contents, so the whole picture has to be written each time.
    if (FAILED(immediate->Map(panel->texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
    auto* target = static_cast<uint8_t*>(mapped.pData);
    // The driver's row pitch may exceed width x 4, hence the copy row by row. The smaller length
    // keeps source padding out: with a source pitch of 1000 and a width of 200, 800 bytes are
    // copied.
    const size_t row_bytes = std::min<size_t>(row_pitch, size_t(panel->texture_width) * 4);
    for (int32_t row = 0; row < panel->texture_height; ++row) {
        std::memcpy(target + size_t(row) * mapped.RowPitch, pixels + size_t(row) * row_pitch, row_bytes);
    }
    immediate->Unmap(panel->texture, 0);
    return true;
}

// Writes the quad for a rectangle in client pixels. In a client area of 1920x1080, left 480
// becomes 2 x 480 / 1920 - 1 = -0.5 and top 270 becomes 0.5; y is mirrored because clip space
// points up.
void SetQuadRect(render_context* context, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!context) return;
    RenderDevice& device = context->render_device;
    if (!device.context || !device.quad_vertices) return;
    uint32_t width = 0, height = 0;
    MeasureClient(context, &width, &height);
    // With an unknown client size the vertices stay zero: all four corners coincide and the quad
    // covers nothing.
    float vertices[4][5] = {};
    if (width > 0 && height > 0) {
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        const float x_left = 2.0f * static_cast<float>(left) / w - 1.0f;
        const float x_right = 2.0f * static_cast<float>(right) / w - 1.0f;
        const float y_top = 1.0f - 2.0f * static_cast<float>(top) / h;
        const float y_bottom = 1.0f - 2.0f * static_cast<float>(bottom) / h;
        // Each vertex is x, y, z, u, v. The top edge has v = 0, so the first pixel row ends up at
        // the top.
        const float quad[4][5] = {
            {x_left, y_bottom, 0.0f, 0.0f, 1.0f},
            {x_right, y_bottom, 0.0f, 1.0f, 1.0f},
            {x_right, y_top, 0.0f, 1.0f, 0.0f},
            {x_left, y_top, 0.0f, 0.0f, 0.0f},
        };
        std::memcpy(vertices, quad, sizeof vertices);
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discarding gives the buffer fresh memory, so a quad already queued in this frame keeps its
    // own vertices.
    if (FAILED(device.context->Map(device.quad_vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return;
    std::memcpy(mapped.pData, vertices, sizeof vertices);
    device.context->Unmap(device.quad_vertices, 0);
}

namespace {

// Draws `view` over the quad just written; the caller holds render_lock.
void DrawQuad(RenderDevice& device, ID3D11ShaderResourceView* view, ID3D11BlendState* blend) {
    ID3D11DeviceContext* context = device.context;
    context->IASetInputLayout(device.quad_input_layout);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetIndexBuffer(device.quad_indices, DXGI_FORMAT_R16_UINT, 0);
    context->VSSetShader(device.quad_vertex_shader, nullptr, 0);
    context->PSSetShader(device.quad_pixel_shader, nullptr, 0);
    context->PSSetSamplers(0, 1, &device.quad_sampler);
    const UINT stride = device.quad_stride;
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &device.quad_vertices, &stride, &offset);
    const float factor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // With a null blend the current blend state stays as it is; a given one is reset after the
    // draw, so it does not leak into later drawing.
    if (blend) context->OMSetBlendState(blend, factor, 0xFFFFFFFF);
    context->PSSetShaderResources(0, 1, &view);
    context->DrawIndexed(device.quad_index_count, 0, 0);
    if (blend) context->OMSetBlendState(nullptr, factor, 0xFFFFFFFF);
    ID3D11ShaderResourceView* none = nullptr;
    // The view is unbound so that its texture does not stay attached to the pixel shader, and the
    // video's vertex buffer is bound again for the drawing that follows.
    context->PSSetShaderResources(0, 1, &none);
    context->IASetVertexBuffers(0, 1, &device.video_vertices, &stride, &offset);
}

}  // namespace

void DrawOverlayLayer(render_context* context, OverlayLayerId id) {
    OverlayPanel* panel = PanelOf(context, id);
    if (!panel) return;
    RenderDevice& device = context->render_device;
    RECT r{};
    {
        SharedSrwLock lock(&context->overlay_lock);
        if (!panel->visible) return;
        // The slide offset below moves this copy only. drawn_rect keeps the resting place, so a
        // sliding panel needs neither a new rendering nor an upload.
        r = panel->drawn_rect;
    }
    if (!panel->texture_view || !device.overlay_blend || !device.context || r.right <= r.left ||
        r.bottom <= r.top) {
        return;
    }
    // The slide offsets are read outside overlay_lock: they may take it.
    switch (id) {
    case OverlayLayerId::TopMenu: {
        const LONG dy = Nearest(SlideOffset(WindowFunctions(context).top_panel_slide_offset, context));
        r.top += dy;
        r.bottom += dy;
        break;
    }
    case OverlayLayerId::BottomMenu: {
        const LONG dy = Nearest(SlideOffset(WindowFunctions(context).bottom_panel_slide_offset, context));
        r.top += dy;
        r.bottom += dy;
        break;
    }
    // This panel slides sideways, the two menus up and down. Both edges move by the same amount,
    // so the size and the texture mapping stay the same.
    case OverlayLayerId::SpeedSize: {
        const LONG dx = Nearest(SlideOffset(WindowFunctions(context).speed_panel_slide_offset, context));
        r.left += dx;
        r.right += dx;
        break;
    }
    default:
        break;
    }
    SetQuadRect(context, r.left, r.top, r.right, r.bottom);
    DrawQuad(device, panel->texture_view, device.overlay_blend);
}

// Draws the preview picture where the position hint's scene has its ImagePreview node; without
// that scene or node nothing is drawn.
void DrawPreviewImage(render_context* context) {
    if (!context || !context->preview_view || !context->seek_preview_state.shown.load() ||
        !context->show_preview.load()) {
        return;
    }
    OverlayPanel* hint = PanelOf(context, OverlayLayerId::PositionHint);
    RECT r{};
    {
        SharedSrwLock lock(&context->overlay_lock);
        if (!hint || !hint->scene) return;
        float left = 0, top = 0, right = 0, bottom = 0;
        if (!bridge::get_node_bounds(hint->scene, "ImagePreview", &left, &top, &right, &bottom)) return;
        r = RECT{Nearest(left), Nearest(top), Nearest(right), Nearest(bottom)};
    }
    if (r.right <= r.left || r.bottom <= r.top || !context->render_device.context) return;
    // The reader texture's picture is read under key 0; a busy key skips it.
    IDXGIKeyedMutex* mutex = context->preview_mutex;
    // Compared with S_OK, not tested with SUCCEEDED: a timeout is returned as a positive code that
    // SUCCEEDED would accept. The wait of 0 ms never stalls the render thread.
    if (mutex && mutex->AcquireSync(0, 0) != S_OK) return;
    SetQuadRect(context, r.left, r.top, r.right, r.bottom);
    DrawQuad(context->render_device, context->preview_view, nullptr);  // opaque
    // Released under the same key it was acquired with, so the next acquire with key 0 can
    // succeed. No return may be added between the two calls, or the mutex would stay held.
    if (mutex) mutex->ReleaseSync(0);
}

const OverlayTextureCallbacks kOverlayTextureCallbacks = {EnsureOverlayTexture, UploadOverlayPixels,
                                                          DrawOverlayLayer};
