#include "player/subtitles/camera_recording_names.h"

namespace player_core {

// Placeholder: the subtitle front end's camera recording names replace this.
bool IsCameraRecordingName(const wchar_t* /*text*/, size_t /*length*/) { return false; }

}  // namespace player_core
