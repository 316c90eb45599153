/*
 * Draws text into a memory bitmap and turns it into a premultiplied picture with an outline.
 * RenderSubtitleText first measures the wrapped text, then creates a bitmap of that size plus a
 * margin, draws white on black and reads each pixel's brightness as the glyphs' coverage. The
 * outline is that coverage spread to the neighbouring pixels. Without a device context or a bitmap
 * the result stays empty, and what was created is still freed at the end.
 */
#include "standins/vlc/dll/subtitle_text.h"

#include <windows.h>

#include <algorithm>

namespace vlc_standin::dll {
namespace {

std::wstring Wide(const std::string& utf8) {
    // The first call only asks for the length. As the input's size is passed, the length counts no
    // terminator.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

TextBitmap RenderSubtitleText(const std::string& utf8, int font_px, int max_width) {
    TextBitmap out;
    std::wstring text = Wide(utf8);
    if (text.empty() || font_px < 1 || max_width < 1) return out;
    // For 48 pixels the outline is 4 and the margin 5, one more, so the outline never reaches the
    // bitmap's edge.
    const int outline = std::max(1, font_px / 12);
    const int pad = outline + 1;
    const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return out;
    // A negative height sets the height of the characters instead of that of the line cell. Grey
    // smoothing keeps the three colour channels equal, which lets one channel stand for the
    // coverage below.
    HFONT font = CreateFontW(-font_px, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    RECT box{0, 0, std::max(1, max_width - 2 * pad), 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format | DT_CALCRECT);
    // A word too long to wrap makes the measured box wider than asked; the limit keeps the bitmap
    // within `max_width`.
    const int w = std::min<int>(box.right, max_width - 2 * pad) + 2 * pad;
    const int h = box.bottom + 2 * pad;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = box.right > 0 && box.bottom > 0
                         ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                         : nullptr;
    if (bitmap && bits) {
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        std::fill_n(static_cast<uint8_t*>(bits), size_t(w) * h * 4, uint8_t{0});
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        RECT at{pad, pad, w - pad, h - pad};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &at, format);
        // GDI may hold drawing calls back, so they must be finished before the bits are read.
        GdiFlush();

        // The glyphs' coverage (grey, from the green channel), and around
        // it the outline: the largest coverage within `outline` pixels.
        const auto* px = static_cast<const uint8_t*>(bits);
        std::vector<uint8_t> cover(size_t(w) * h);
        for (size_t i = 0; i < cover.size(); ++i) cover[i] = px[i * 4 + 1];
        std::vector<uint8_t> around(cover.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t m = 0;
                for (int dy = -outline; dy <= outline; ++dy)
                    for (int dx = -outline; dx <= outline; ++dx) {
                        int sx = x + dx, sy = y + dy;
                        // The window is a disc: for an outline of 4 the limit is 17, so (4,1)
                        // counts and (4,2), with 20, does not.
                        if (sx >= 0 && sy >= 0 && sx < w && sy < h && dx * dx + dy * dy <= outline * outline + 1)
                            m = std::max(m, cover[size_t(sy) * w + sx]);
                    }
                around[size_t(y) * w + x] = m;
            }
        // White text over a black outline at 80%, premultiplied.
        out.width = static_cast<uint32_t>(w);
        out.height = static_cast<uint32_t>(h);
        out.bgra.resize(cover.size() * 4);
        for (size_t i = 0; i < cover.size(); ++i) {
            unsigned t = cover[i];
            unsigned o = around[i] * 204u / 255u;
            // Half-covered text over full outline: t = 128 and o = 204 give 128 + 204 * 127 / 255
            // = 229. Outline alone gives black with alpha 204.
            auto a = static_cast<uint8_t>(t + o * (255u - t) / 255u);
            out.bgra[i * 4 + 0] = out.bgra[i * 4 + 1] = out.bgra[i * 4 + 2] = static_cast<uint8_t>(t);
            out.bgra[i * 4 + 3] = a;
        }
        // A bitmap still selected into a device context cannot be deleted.
        SelectObject(dc, old_bitmap);
    }
    if (bitmap) DeleteObject(bitmap);
    if (old_font) SelectObject(dc, old_font);
    if (font) DeleteObject(font);
    DeleteDC(dc);
    return out;
}

}  // namespace vlc_standin::dll
