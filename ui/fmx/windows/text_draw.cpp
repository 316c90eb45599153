/*
 * Draws a node's text through GDI, either straight onto the target or by way of an off-screen
 * surface when opacity, a translucent colour or a glow calls for per-pixel alpha. In the second
 * case the text is drawn in white, each pixel's brightness is read back as coverage and replaced
 * by a premultiplied colour, and the surface is blended onto the target. A glow takes the same
 * route with a blur in between and is drawn before the text. Fonts and measured heights are kept
 * in two process-wide caches, each behind its own mutex, so several threads may paint at once.
 */
#include "ui/fmx/windows/text_draw.h"

#include "ui/fmx/windows/draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

namespace ui::fmx::windows::detail {

namespace {

constexpr wchar_t kDefaultFamily[] = L"Segoe UI";

// The negated comparison also sends NaN to 0, which a plain test for value <= 0 would let through.
float unit_clamp(float value) {
    if (!(value > 0)) return 0;
    return std::min(value, 1.0f);
}

// Scales each colour channel by alpha, adding 127 so that the division rounds: alpha 128 and
// channel 100 give 12927 / 255 = 50. The alpha inside argb is ignored, so the caller must have
// worked it into the first argument.
uint32_t premultiplied_pixel(uint32_t alpha, uint32_t argb) {
    const uint32_t blue = (alpha * (argb & 0xFF) + 127) / 255;
    const uint32_t green = (alpha * ((argb >> 8) & 0xFF) + 127) / 255;
    const uint32_t red = (alpha * ((argb >> 16) & 0xFF) + 127) / 255;
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// Takes the brightest of the three colour channels. The top byte is left out because GDI text
// drawing does not maintain an alpha there.
uint8_t coverage(uint32_t pixel) {
    return static_cast<uint8_t>(std::max({pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF}));
}

// The node's antialiased font in white on a surface, the text placed in `area`.
void draw_white_text(const DibSurface& surface, const Node* node, const std::wstring& text, const RECT& area,
                     std::optional<TextAlign> horz_align) {
    // Antialiased quality gives grey edges, the same value in all three channels, which can stand
    // for one alpha. ClearType would give each channel a different value.
    const SharedFont font = node_font(node, ANTIALIASED_QUALITY);
    if (!font) return;
    const SelectedObject selected(surface.dc(), font.get());
    SetBkMode(surface.dc(), TRANSPARENT);
    SetTextColor(surface.dc(), RGB(0xFF, 0xFF, 0xFF));
    // The font must already be selected, because the placement measures the text with whatever
    // font the DC holds.
    RECT placed = place_text_vertically(surface.dc(), node, text, area);
    DrawTextW(surface.dc(), text.c_str(), -1, &placed, text_format_flags(node, text, horz_align));
    // GDI may still hold the drawing in its batch; the callers read the surface memory directly,
    // so it has to be finished first.
    GdiFlush();
}

// Drops the alpha of argb, so it suits opaque text alone, which is what choose_text_path sends
// here. The DC belongs to the caller and gets its colour, mode and font back.
void draw_direct(HDC dc, const Node* node, const std::wstring& text, uint32_t argb, const Rect& rect,
                 std::optional<TextAlign> horz_align) {
    const SharedFont font = node_font(node, CLEARTYPE_QUALITY);
    if (!font) return;
    const SelectedObject selected(dc, font.get());
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = SetTextColor(dc, RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF));
    const RECT area{round_px(rect.left), round_px(rect.top), round_px(rect.right), round_px(rect.bottom)};
    RECT placed = place_text_vertically(dc, node, text, area);
    DrawTextW(dc, text.c_str(), -1, &placed, text_format_flags(node, text, horz_align));
    SetTextColor(dc, colour);
    // SetBkMode returns 0 on failure, in which case there is no earlier mode to restore.
    if (mode) SetBkMode(dc, mode);
}

void draw_composed(HDC dc, const Node* node, const std::wstring& text, uint32_t argb, const Rect& rect, int width,
                   int height, std::optional<TextAlign> horz_align) {
    const DibSurface surface(dc, width, height);
    if (!surface.ok()) return;
    draw_white_text(surface, node, text, RECT{0, 0, width, height}, horz_align);
    // The fraction is cut off: opacity 0.5 with an opaque colour gives 127, and a fully covered
    // pixel then ends with alpha 127.
    const auto text_alpha = static_cast<uint32_t>(unit_clamp(node->opacity) * static_cast<float>(argb >> 24));
    uint32_t* pixel = surface.pixels();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        // Each pixel is read as coverage and overwritten in the same step, so this loop must run
        // just once per drawn surface.
        pixel[i] = premultiplied_pixel((coverage(pixel[i]) * text_alpha + 127) / 255, argb);
    }
    surface.blend_to(dc, round_px(rect.left), round_px(rect.top));
}

void draw_glow(HDC dc, const Node* node, const std::wstring& text, const Rect& rect, int width, int height,
               std::optional<TextAlign> horz_align) {
    const GlowGeometry geometry = glow_geometry(node);
    // Computed in 64 bits so that adding the margins cannot overflow before the check against the
    // int range below.
    const int64_t glow_width = int64_t{width} + 2 * int64_t{geometry.margin};
    const int64_t glow_height = int64_t{height} + 2 * int64_t{geometry.margin};
    if (glow_width > std::numeric_limits<int>::max() || glow_height > std::numeric_limits<int>::max()) return;
    const DibSurface surface(dc, static_cast<int>(glow_width), static_cast<int>(glow_height));
    if (!surface.ok()) return;
    const int margin = geometry.margin;
    // The text area keeps the size used by draw_composed, so lines break at the same places; the
    // margin gives the blur room on each side.
    draw_white_text(surface, node, text, RECT{margin, margin, margin + width, margin + height}, horz_align);

    const size_t count = static_cast<size_t>(glow_width) * static_cast<size_t>(glow_height);
    std::vector<uint8_t> plane;
    std::vector<uint8_t> across;
    try {
        plane.resize(count);
        uint32_t* pixel = surface.pixels();
        for (size_t i = 0; i < count; ++i) plane[i] = coverage(pixel[i]);
        // Across the rows into the second buffer, then down the columns back into the first, so
        // the result ends up in plane. Two one-way passes average a square, apart from rounding,
        // at far less cost than visiting the square for each pixel.
        box_blur(plane, &across, surface.width(), surface.height(), geometry.blur, true);
        box_blur(across, &plane, surface.width(), surface.height(), geometry.blur, false);
    } catch (const std::bad_alloc&) {
        return;
    }
    // The product is clamped and not its factors, so a glow opacity above 1 can make up for a low
    // node opacity.
    const auto glow_alpha =
        static_cast<uint32_t>(unit_clamp(node->opacity * node->glow_opacity) * static_cast<float>(node->glow_color >> 24));
    uint32_t* pixel = surface.pixels();
    for (size_t i = 0; i < count; ++i) pixel[i] = premultiplied_pixel((plane[i] * glow_alpha + 127) / 255, node->glow_color);
    // Moving back by the margin puts the blurred text exactly beneath the text drawn later.
    surface.blend_to(dc, round_px(rect.left) - margin, round_px(rect.top) - margin);
}

// The heights DrawTextW measured, by font, format, width and text: the
// same text in the same font measures the same on every paint, so each is
// shaped for measuring once. Only for DCs in the plain mapping mode without
// extra character spacing, where nothing else changes the measurement. Any
// painting thread; a lock of its own, taken alone.
class MeasuredHeights {
public:
    LONG measure(HDC dc, const std::wstring& text, const RECT& rect, UINT flags) {
        LOGFONTW font{};
        const auto selected = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
        if (!selected || GetObjectW(selected, sizeof font, &font) != sizeof font || GetMapMode(dc) != MM_TEXT ||
            GetTextCharacterExtra(dc) != 0) {
            return measure_now(dc, text, rect, flags);
        }
        // The face name's bytes past its end are whatever the platform left.
        const size_t name = wcsnlen(font.lfFaceName, LF_FACESIZE);
        // The key compares the font as raw bytes, so leftovers after the name would make equal
        // fonts look different and miss the cache.
        std::fill(std::begin(font.lfFaceName) + name, std::end(font.lfFaceName), L'\0');
        // Of the rectangle, the width alone enters the key, so the same text at another position
        // still finds its height.
        Key key{{}, flags, rect.right - rect.left, text};
        std::memcpy(key.font.data(), &font, sizeof font);
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = heights_.find(key); found != heights_.end()) return found->second;
        }
        // Measuring runs without the lock. Two threads may measure the same text at once; emplace
        // then keeps the first entry, and both return their own result.
        const LONG height = measure_now(dc, text, rect, flags);
        const std::lock_guard lock(mutex_);
        try {
            // A full cache is emptied at once instead of tracking the order of use; later paints
            // fill it again.
            if (heights_.size() >= kKept) heights_.clear();
            heights_.emplace(std::move(key), height);
        } catch (const std::bad_alloc&) {
            // Measured again next time.
        }
        return height;
    }

private:
    static constexpr size_t kKept = 4096;

    static LONG measure_now(HDC dc, const std::wstring& text, const RECT& rect, UINT flags) {
        // DT_CALCRECT writes its result into the rectangle, so a copy is passed, and nothing is
        // drawn.
        RECT measured = rect;
        DrawTextW(dc, text.c_str(), -1, &measured, flags | DT_CALCRECT);
        return measured.bottom - measured.top;
    }

    struct Key {
        std::array<uint8_t, sizeof(LOGFONTW)> font;
        UINT flags;
        LONG width;
        std::wstring text;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        // Mixes in every field that equality compares. The width passes through uint32_t so that a
        // negative one is not sign-extended to 64 bits.
        size_t operator()(const Key& k) const {
            size_t h = std::hash<std::wstring>{}(k.text);
            h = h * 1000003u ^ std::hash<std::string_view>{}(
                                   std::string_view(reinterpret_cast<const char*>(k.font.data()), k.font.size()));
            h = h * 1000003u ^ k.flags;
            return h * 1000003u ^ static_cast<size_t>(static_cast<uint32_t>(k.width));
        }
    };
    std::mutex mutex_;
    std::unordered_map<Key, LONG, KeyHash> heights_;
};

MeasuredHeights& measured_heights() {
    static MeasuredHeights heights;
    return heights;
}

}  // namespace

// A null node is accepted. DT_VCENTER works for single lines alone, so multi-line text relies on
// place_text_vertically. A spin box is centred whatever its own alignment says, unless the caller
// passes one, and leading text needs no flag because DT_LEFT is zero.
UINT text_format_flags(const Node* node, std::wstring_view text, std::optional<TextAlign> horz_align) {
    const bool multi_line = (node && node->word_wrap) || text.find_first_of(L"\r\n") != std::wstring_view::npos;
    UINT flags = multi_line ? DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (node && node->kind == NodeKind::SpinBox && !horz_align) return flags | DT_CENTER;
    const TextAlign align = horz_align ? *horz_align : node ? node->horz_align : TextAlign::Leading;
    if (align == TextAlign::Trailing) return flags | DT_RIGHT;
    if (align == TextAlign::Center) return flags | DT_CENTER;
    return flags;
}

// Direct drawing needs all three conditions, so a colour alpha of 0xFE is already composed. A node
// with a glow of zero opacity is composed without one. The node must not be null.
TextPath choose_text_path(const Node* node, uint32_t argb) {
    if (node->opacity >= 0.999f && (argb >> 24) == 0xFF && !node->has_glow) return TextPath::Direct;
    if (node->has_glow && node->glow_opacity > 0) return TextPath::ComposedWithGlow;
    return TextPath::Composed;
}

// The negative sign asks GDI for a character height instead of a cell height: size 12.5 at scale
// 1.5 is 18.75 and gives -18. NaN is caught first because clamp would pass it on to the integer
// cast.
int node_font_height(const Node* node) {
    const float size = node->scale > 0 ? node->font_size * node->scale : node->font_size;
    if (std::isnan(size)) return 0;
    return -static_cast<int>(std::trunc(std::clamp(size, -65536.0f, 65536.0f)));
}

// The caller owns the returned font and must delete it; null means that GDI could not create one.
HFONT create_node_font(const Node* node, DWORD quality) {
    const wchar_t* family = node->font_family.empty() ? kDefaultFamily : node->font_family.c_str();
    return CreateFontW(node_font_height(node), 0, 0, 0, node->font_bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, quality, DEFAULT_PITCH, family);
}

// Looks for the font in a short list of the last 32 and creates it on a miss. The result is
// shared, so a font pushed out of the list lives on until the last draw using it lets go.
SharedFont node_font(const Node* node, DWORD quality) {
    struct Entry {
        int height;
        bool bold;
        DWORD quality;
        std::wstring family;
        SharedFont font;
    };
    static std::mutex mutex;
    static std::vector<Entry> recent;  // most recently used first
    constexpr size_t kKept = 32;
    const int height = node_font_height(node);
    const std::wstring_view family = node->font_family.empty() ? std::wstring_view(kDefaultFamily) : node->font_family;
    std::lock_guard lock(mutex);
    for (auto entry = recent.begin(); entry != recent.end(); ++entry) {
        // The final pixel height is compared, so size 12 at scale 2 and size 24 at scale 1 share
        // one font.
        if (entry->height == height && entry->bold == node->font_bold && entry->quality == quality &&
            entry->family == family) {
            // Moves the match to the front and shifts those before it back by one, which keeps the
            // order of use.
            std::rotate(recent.begin(), entry, entry + 1);
            return recent.front().font;
        }
    }
    HFONT made = create_node_font(node, quality);
    if (!made) return nullptr;
    SharedFont font;
    try {
        font = SharedFont(made, [](HFONT f) { DeleteObject(f); });
    } catch (const std::bad_alloc&) {
        return nullptr;  // the font was deleted by the failed holder
    }
    try {
        if (recent.size() >= kKept) recent.pop_back();
        recent.insert(recent.begin(), Entry{height, node->font_bold, quality, std::wstring(family), font});
    } catch (const std::bad_alloc&) {
        // Not kept; this draw still has its font.
    }
    return font;
}

// At scale 1, softness 0 gives a margin of 4 and a blur of 1, and softness 1 gives 27 and 7. A
// scale of zero or less counts as 1, and the lower limits keep both values positive.
GlowGeometry glow_geometry(const Node* node) {
    const float scale = node->scale > 0 ? node->scale : 1.0f;
    int margin = round_px((node->glow_softness * 23 + 4) * scale);
    if (margin < 3) margin = 2;
    const int blur = std::max(round_px((node->glow_softness * 6 + 1) * scale), 1);
    return {margin, blur};
}

// Text of 30 in a box from 0 to 100 is placed at 35 to 65 when centred and at 70 to 100 when
// trailing. Text as tall as the box or taller keeps the whole box, so its top stays in view. The
// DC must already hold the font.
RECT place_text_vertically(HDC dc, const Node* node, const std::wstring& text, const RECT& rect) {
    const LONG height = rect.bottom - rect.top;
    if (height <= 0 || text.empty() || !node) return rect;
    const LONG text_height = measured_heights().measure(dc, text, rect, text_format_flags(node, text));
    if (text_height <= 0 || text_height >= height) return rect;
    RECT placed = rect;
    if (node->vert_align == TextAlign::Trailing) {
        placed.top = rect.bottom - text_height;
    } else if (node->vert_align == TextAlign::Center) {
        placed.top = rect.top + (height - text_height) / 2;
    }
    placed.bottom = placed.top + text_height;
    return placed;
}

// Source and target must be different vectors, because the target is cleared before the source is
// read. A radius of zero, an empty size or a source that is too short gives a plain copy.
void box_blur(const std::vector<uint8_t>& source, std::vector<uint8_t>* target, int width, int height, int radius,
              bool horizontal) {
    if (!target) return;
    target->assign(source.size(), 0);
    const size_t plane = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    if (radius <= 0 || plane == 0 || source.size() < plane) {
        *target = source;
        return;
    }
    // Lines along the pass direction: `length` bytes `step` apart.
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const size_t step = horizontal ? 1 : static_cast<size_t>(width);
    const size_t line_step = horizontal ? static_cast<size_t>(width) : 1;
    const int64_t window = 2 * int64_t{radius} + 1;
    for (int line = 0; line < lines; ++line) {
        const uint8_t* in = source.data() + line * line_step;
        uint8_t* out = target->data() + line * line_step;
        // Positions past either end read the nearest edge byte, so edges are not darkened by zeros
        // from outside.
        auto at = [&](int64_t i) { return int64_t{in[std::clamp<int64_t>(i, 0, length - 1) * step]}; };
        // The window around position 0: radius copies of the first byte on
        // the left, the line itself and copies of the last byte past its end.
        int64_t sum = radius * at(0);
        // With bytes 10, 20, 30 and radius 1, the sum starts as 10 + 10 + 20 = 40 and the first
        // output is 40 / 3 = 13.
        for (int64_t i = 0; i <= radius; ++i) {
            // The rest of the window lies past the end and is added in one step: length 3 and
            // radius 5 add three copies of the last byte, for positions 3, 4 and 5.
            if (i >= length) {
                sum += (radius - i + 1) * at(length - 1);
                break;
            }
            sum += at(i);
        }
        for (int i = 0; i < length; ++i) {
            out[i * step] = static_cast<uint8_t>(sum / window);
            // Slides the window by one: the byte entering on the right is added and the one
            // leaving on the left taken off. The cost per byte does not depend on the radius. In
            // the example the sum goes 40, 60, 80, giving 13, 20, 26.
            sum += at(int64_t{i} + radius + 1) - at(int64_t{i} - radius);
        }
    }
}

void draw_node_text(HDC dc, const Node* node, const std::wstring& text, uint32_t argb, const Rect* rect,
                    std::optional<TextAlign> horz_align) {
    if (!dc || !node || !rect || text.empty()) return;
    try {
        const TextPath path = choose_text_path(node, argb);
        if (path == TextPath::Direct) {
            draw_direct(dc, node, text, argb, *rect, horz_align);
            return;
        }
        // At least one pixel each way, so that a thin or inverted rectangle still asks for a
        // surface of valid size.
        const int width = std::max(round_px(rect->right - rect->left), 1);
        const int height = std::max(round_px(rect->bottom - rect->top), 1);
        // The glow goes first so that the text lies on top. If its surface or buffers cannot be
        // had, it returns quietly and the text is still drawn.
        if (path == TextPath::ComposedWithGlow) draw_glow(dc, node, text, *rect, width, height, horz_align);
        draw_composed(dc, node, text, argb, *rect, width, height, horz_align);
    } catch (...) {
        // Painting threads must not see an exception; the text is left out.
    }
}

}  // namespace ui::fmx::windows::detail
