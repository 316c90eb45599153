#pragma once

// Camera recording file names ("DSC_0001.MOV", "VID20240101.MP4", ...).

#include <cstddef>

namespace player_core {

// The file name at text (length characters) names a camera recording.
bool IsCameraRecordingName(const wchar_t* text, size_t length);

}  // namespace player_core
