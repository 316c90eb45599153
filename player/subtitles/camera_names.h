#pragma once

// Whether a media file name is that of a camera, phone, action-camera or
// drone recording, which never has subtitles online. Pure.

#include <cstddef>

namespace player_core {

// From the file name's stem (after the last "/" or "\", before the last
// "."), upper-cased: C0001, DSC01234, GOPR1234, GX010123, IMG_1234, a date
// stamp such as 20230615_142530, VID_<date stamp>[_00_012] and the like.
bool IsCameraRecordingName(const wchar_t* path, size_t length);

}  // namespace player_core
