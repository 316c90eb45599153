#pragma once

// The libVLC side of the audio output choice: output module, device and the
// per-media passthrough options, and the endpoint list with libVLC's current
// device marked.

#include "player/platform/audio_endpoints.h"
#include "player/playback/libvlc4.h"

#include <string>
#include <vector>

namespace vlc_lib {

// "waveout" for S/PDIF passthrough, else "mmdevice". True when libVLC takes it.
bool SetAudioOutputModule(libvlc_media_player_t* player, bool spdif_passthrough);
// An empty id selects the default endpoint. True when libVLC takes it.
bool SetAudioOutputDeviceId(libvlc_media_player_t* player, const std::string& device_id);
bool SetAudioOutputDevice(libvlc_media_player_t* player, const std::string& device_id);
// S/PDIF: ":aout=waveout" and ":spdif" only. Otherwise ":mmdevice-passthrough=2"
// for HDMI and ":mmdevice-audio-device=<id>" for a non-empty id. False only
// for a null media.
bool AddAudioMediaOptions(libvlc_media_t* media, bool spdif_passthrough, bool hdmi_passthrough,
                          const std::string* device_id);

}  // namespace vlc_lib

namespace player::platform {

// The active render endpoints; `current_id` receives libVLC's current output
// device (marked selected in the list), or the Windows default when the
// player is null or libVLC reports none. Both outs may be null.
void ListAudioOutputDevices(libvlc_media_player_t* player, std::vector<AudioOutputDevice>* devices,
                            std::string* current_id);

}  // namespace player::platform
