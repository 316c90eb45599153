#pragma once

// Painting a whole scene with GDI: into a device context (dialogs, the
// settings window) or into a 32-bit pixel buffer (the overlay panels). The
// painter changes nothing in the scene but an edit's caret bookkeeping, and
// takes no lock: callers serialise painting and every change of a scene.
// Different scenes may be painted on different threads at once.

#include "ui/fmx/scene.h"

#include <windows.h>

#include <cstdint>
#include <vector>

namespace ui::fmx::windows {

// A form gets the tiled background, the sheen, its controls and a frame;
// any other scene only its controls. Nothing for a null scene or no root.
void paint_scene(Scene* scene, HDC dc);

// The scene region whose top-left corner is (x, y) in scene pixels, as
// width x height premultiplied BGRA pixels, top row first; `stride`
// receives width x 4. Both outputs are emptied (stride 0) first and stay so
// on every failure. Nothing for a null vector or stride.
void render_scene_to_pixels(Scene* scene, int x, int y, uint32_t width, uint32_t height,
                            std::vector<uint8_t>* pixels, int32_t* stride);

namespace detail {

using ui::fmx::detail::Node;

// One visible node and then its children; an invisible node is skipped
// with its whole subtree.
void paint_node(HDC dc, const Node* node);

// Alpha (and grey level) of pixel i of the form's sheen strip of width w.
int sheen_level(int i, int w);

// The image a TQXFMXButton shows in its state, or null.
const Image* image_button_image(const Node* node);

// The part of the wedge of `rect` between fractions a and b of its width,
// filled in the premultiplied colour.
void fill_volume_wedge(HDC dc, const Rect& rect, float a, float b, uint32_t argb);

// Whether the name is one of the playlist toolbar's icon buttons.
bool is_playlist_icon_button(const std::string& name);

}  // namespace detail

}  // namespace ui::fmx::windows
