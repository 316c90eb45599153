#pragma once

// Layout: the design geometry of a scene's controls (position, size,
// margins, Align, Anchors, in design units) turned into one pixel rectangle
// per node (Node::bounds) for a viewport size and DPI scale. Recomputed from
// scratch on every call; nothing is cached. No locks: callers serialise.

#include "ui/fmx/scene.h"

namespace ui::fmx {

// Stores the viewport and the scale (0 or less, or NaN, counts as 1), copies
// the scale into every node, lays the tree out and places the seek thumb.
// Nothing for a null scene or one without a root.
void set_scene_viewport(Scene* scene, float width, float height, float scale);

// The stored scale; 1 for a null scene or a scale that is not above 0.
float get_scene_scale(const Scene* scene);

// Union of the rectangles of all visible nodes (an invisible node hides its
// whole subtree) into the non-null pointers. False, pointers untouched, for a
// null scene, no root or no visible node.
bool get_scene_bounds(const Scene* scene, float* left, float* top, float* right, float* bottom);

namespace detail {

// Places the node inside the content rectangle by its Align or Anchors,
// rounds its edges half away from zero, then lays out its children.
void layout_node(Node* node, const Rect& content);

// Centres "Thumb" on "SliderPos" at Scene::seek_fraction of the slider's
// width; nothing when either is missing. The edges are not rounded.
void place_seek_thumb(Scene& scene);

}  // namespace detail

}  // namespace ui::fmx
