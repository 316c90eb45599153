#pragma once

// The built-in skin: a widget atlas of control shapes and a background
// texture, PNG resources of the program ("VIDOVUDA_PNG" and "VIDADIRA_PNG",
// RT_RCDATA), and the operations that draw their regions. Each atlas is
// loaded by the first draw that needs it, once per process: when it is
// missing every operation returns false and the painters draw their plain
// fallbacks. Any painting thread.

#include "ui/fmx/image.h"
#include "ui/fmx/scene.h"

#include <windows.h>

namespace ui::fmx::windows {

// One nine-slice region of the widget atlas, in atlas pixels.
struct SkinSlice {
    Rect source;
    float insets[4];  // left, top, right, bottom: bands not stretched along their length
    float density;    // atlas pixels per device pixel in the corner bands
};

// A widget-atlas region drawn as a nine-slice onto the destination.
bool draw_nine_slice(HDC dc, const SkinSlice* slice, float left, float top, float right, float bottom);
// One widget-atlas rectangle stretched onto the destination.
bool draw_skin_region(HDC dc, float source_left, float source_top, float source_right, float source_bottom,
                      float left, float top, float right, float bottom);

inline constexpr wchar_t kWidgetAtlasResource[] = L"VIDOVUDA_PNG";
inline constexpr wchar_t kBackgroundAtlasResource[] = L"VIDADIRA_PNG";

// The regions of the widget atlas.
namespace skin {

inline constexpr SkinSlice tab_control_frame{{212, 10, 320, 106}, {30, 30, 30, 30}, 2};
inline constexpr SkinSlice tab_selected{{12, 176, 140, 242}, {14, 14, 14, 14}, 2};
inline constexpr SkinSlice tab_normal{{140, 176, 268, 242}, {14, 14, 14, 14}, 2};
inline constexpr SkinSlice group_box_frame{{364, 172, 436, 228}, {20, 20, 20, 20}, 2};
inline constexpr SkinSlice button_pressed{{16, 510, 138, 586}, {14, 14, 14, 14}, 2};
inline constexpr SkinSlice button_hovered{{16, 410, 138, 486}, {14, 14, 14, 14}, 2};
inline constexpr SkinSlice button_normal{{14, 304, 136, 380}, {14, 14, 14, 14}, 2};
inline constexpr SkinSlice edit_frame{{476, 172, 636, 226}, {14, 14, 14, 14}, 2};
inline constexpr SkinSlice combo_active{{490, 360, 638, 412}, {10, 10, 10, 10}, 2};
inline constexpr SkinSlice combo_normal{{490, 298, 638, 350}, {10, 10, 10, 10}, 2};
inline constexpr SkinSlice grid_frame{{636, 8, 796, 110}, {20, 20, 20, 20}, 2};
inline constexpr SkinSlice grid_header_cell{{718, 408, 782, 474}, {8, 8, 8, 8}, 2};
inline constexpr SkinSlice scroll_button{{306, 360, 338, 392}, {6, 6, 6, 6}, 2};
inline constexpr SkinSlice scroll_track{{298, 540, 326, 590}, {6, 6, 6, 6}, 2};
inline constexpr SkinSlice scroll_thumb_pressed{{440, 448, 468, 498}, {6, 6, 8, 6}, 2};
inline constexpr SkinSlice scroll_thumb{{402, 448, 430, 498}, {6, 6, 8, 6}, 2};
inline constexpr SkinSlice track_vertical{{412, 540, 428, 686}, {0, 20, 0, 20}, 2};
inline constexpr SkinSlice track_vertical_fill{{394, 540, 410, 686}, {0, 20, 0, 20}, 2};
inline constexpr SkinSlice track_horizontal{{540, 534, 686, 550}, {20, 0, 20, 0}, 2};
inline constexpr SkinSlice track_horizontal_fill{{540, 516, 686, 532}, {20, 0, 20, 0}, 2};
inline constexpr SkinSlice progress_track{{472, 642, 676, 688}, {40, 0, 40, 0}, 2};
inline constexpr SkinSlice progress_fill{{468, 584, 674, 626}, {60, 0, 60, 0}, 2};
inline constexpr SkinSlice spin_button_left{{306, 360, 338, 392}, {6, 6, 6, 6}, 2};
inline constexpr SkinSlice spin_button_right{{300, 366, 334, 400}, {6, 6, 6, 6}, 2};
inline constexpr SkinSlice popup_frame{{500, 12, 612, 112}, {20, 20, 20, 20}, 2};
inline constexpr SkinSlice popup_item_selected{{650, 128, 784, 204}, {10, 10, 10, 10}, 2};

inline constexpr Rect radio_checked_hovered{178, 256, 210, 288};
inline constexpr Rect radio_checked{218, 256, 250, 288};
inline constexpr Rect radio_unchecked{138, 256, 170, 288};
inline constexpr Rect check_checked_hovered{50, 256, 82, 288};
inline constexpr Rect check_checked{90, 256, 122, 288};
inline constexpr Rect check_unchecked{10, 256, 42, 288};
inline constexpr Rect combo_arrow_active{298, 484, 328, 524};
inline constexpr Rect combo_arrow{298, 438, 328, 478};
inline constexpr Rect scroll_arrow_up{342, 234, 378, 264};
inline constexpr Rect scroll_arrow_down{342, 278, 378, 308};
inline constexpr Rect knob_active{360, 626, 384, 650};
inline constexpr Rect knob{360, 658, 384, 682};
inline constexpr Rect spin_arrow_left{340, 360, 370, 396};
inline constexpr Rect spin_arrow_right{384, 360, 414, 396};

}  // namespace skin

namespace detail {

using ui::fmx::detail::Node;

// Loads one atlas resource of the program into `atlas` unless `loaded` is
// already set. The flag is set first, so a failed load is never retried.
// Not synchronised: widget_atlas() and background_atlas() call it once.
void load_skin_atlas(const wchar_t* resource_name, Image* atlas, bool* loaded);

// The two atlases, loaded on first use; empty (not valid) when the resource
// is missing or does not decode.
const Image& widget_atlas();
const Image& background_atlas();

// A source rectangle of an image stretched onto a destination rectangle;
// false for a source outside the image.
bool blit_image(HDC dc, const Image* image, const Rect* source, const Rect* destination);
// blit_image from the widget atlas.
bool draw_skin_rect(HDC dc, const Rect* source, const Rect* destination);
// True when at least one of the nine cells was drawn.
bool draw_skin_nine_slice(HDC dc, const SkinSlice* slice, const Rect* destination);
// A widget-atlas rectangle fitted into the destination, aspect kept, with a
// margin of 2 x the node's scale on each side.
bool draw_skin_region_fitted(const Node* node, HDC dc, const Rect* source, const Rect* destination);
// The background texture in tiles of 400 x 350 times the scale (at least
// 0.1); clipped tiles at the right and bottom show the matching part.
bool tile_skin_background(HDC dc, const Rect* destination, float scale);

}  // namespace detail

}  // namespace ui::fmx::windows
