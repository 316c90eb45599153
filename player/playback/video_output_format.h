#pragma once

// The picture format both Direct3D 11 video outputs ask libVLC for: full-
// range BT.709 RGBA with the sRGB transfer, top row first.

#include "player/playback/libvlc4.h"

namespace vlc_lib {

inline void DescribeRgbaOutput(libvlc_video_output_cfg_t* output) {
    output->dxgi_format = libvlc_video_dxgi_format_R8G8B8A8_UNORM;
    output->full_range = true;
    output->colorspace = libvlc_video_colorspace_BT709;
    output->primaries = libvlc_video_primaries_BT709;
    output->transfer = libvlc_video_transfer_func_SRGB;
    output->orientation = libvlc_video_orient_top_left;
}

}  // namespace vlc_lib
