#pragma once

// Control texts: a node's font, wrapping, alignment, opacity and glow.
// Opaque text without a glow is drawn straight with ClearType; translucent
// and glowing text is rendered into an off-screen bitmap and blended with
// per-pixel alpha, so it stays translucent in pixel buffers. No shared
// state; any painting thread.

#include "ui/fmx/scene.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

namespace ui::fmx::windows::detail {

using ui::fmx::detail::Node;

// Draws `text` for `node` in `rect` (scene pixels) in the ARGB colour.
// `horz_align`, when given, replaces the node's own horizontal alignment.
void draw_node_text(HDC dc, const Node* node, const std::wstring& text, uint32_t argb, const Rect* rect,
                    std::optional<TextAlign> horz_align = std::nullopt);

// The rectangle the text is drawn in: placed by the node's VertAlign when
// the measured text is shorter than `rect`, else `rect` itself. The node's
// font must be selected into `dc`.
RECT place_text_vertically(HDC dc, const Node* node, const std::wstring& text, const RECT& rect);

// One pass of a box filter over an 8-bit plane of width x height, edges
// clamped; a radius, width or height of 0 or less copies the plane.
void box_blur(const std::vector<uint8_t>& source, std::vector<uint8_t>* target, int width, int height, int radius,
              bool horizontal);

// DrawTextW flags for a node's text; `horz_align` as for draw_node_text.
UINT text_format_flags(const Node* node, std::wstring_view text,
                       std::optional<TextAlign> horz_align = std::nullopt);

enum class TextPath {
    Direct,          // ClearType DrawTextW onto the target
    Composed,        // antialiased text blended with per-pixel alpha
    ComposedWithGlow,
};
TextPath choose_text_path(const Node* node, uint32_t argb);

// The font height of a node: minus font_size x scale truncated toward zero
// (the unscaled size when the scale is 0 or less).
int node_font_height(const Node* node);
// The node's GDI font at the given quality; the caller deletes it.
HFONT create_node_font(const Node* node, DWORD quality);

// The node's font from a process-wide cache of recently used styles, which
// spares making a font for every text. A font, unlike a bitmap, may be
// selected into several DCs at once; it is deleted once neither the cache
// nor any holder has it. Null when GDI cannot make it.
using SharedFont = std::shared_ptr<std::remove_pointer_t<HFONT>>;
SharedFont node_font(const Node* node, DWORD quality);

struct GlowGeometry {
    int margin;  // pixels the glow reaches beyond the text rectangle
    int blur;    // box-blur radius
};
GlowGeometry glow_geometry(const Node* node);

}  // namespace ui::fmx::windows::detail
