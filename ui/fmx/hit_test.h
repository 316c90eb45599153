#pragma once

// Which control lies under a point of a laid-out scene (scene pixels, the
// space of Node::bounds). Read-only.

#include "ui/fmx/scene.h"

namespace ui::fmx::detail {

// Half-open: left <= x < right, top <= y < bottom.
bool rect_contains(const Rect& rect, float x, float y);

// The topmost node under the point, or null. Invisible nodes are skipped
// with their subtrees. Later children lie over earlier ones and are tried
// first, even outside their parent; a disabled or non-hit-testable node
// still lets its children be hit. A tab control answers only inside its
// rectangle: its tab headers, then the selected page (the first item's page
// when none is selected), then itself.
Node* hit_test_node(Node* node, float x, float y);

// The node's own hit area: a colour panel's rectangle or hue bar band, the
// "Thumb" child of "SliderPos" as part of the slider, a track bar's widened
// track, else the rectangle.
bool drag_area_hit(const Node& node, float x, float y);

// A track bar widened by half a thumb beyond both ends of its axis and to
// at least half a thumb on each side of its centre line.
Rect track_hit_rect(const Node& node);

// The hue bar at a colour panel's right edge, reaching half a thumb above
// and below the panel.
bool color_panel_in_hue_bar(const Node& node, float x, float y);

}  // namespace ui::fmx::detail
