/*
 * Turns the audio output choice into calls on a player and option strings on a media, and joins
 * the Windows endpoint list with the device libVLC reports. The setters keep no state and pass on
 * success only for libVLC's result 0. SetAudioOutputModule and AddAudioMediaOptions both name
 * "waveout" for S/PDIF, so a change to one has to be matched in the other.
 */
#include "player/playback/vlc_lib_audio.h"

namespace vlc_lib {

bool SetAudioOutputModule(libvlc_media_player_t* player, bool spdif_passthrough) {
    if (!player) return false;
    return libvlc_audio_output_set(player, spdif_passthrough ? "waveout" : "mmdevice") == 0;
}

bool SetAudioOutputDeviceId(libvlc_media_player_t* player, const std::string& device_id) {
    if (!player) return false;
    return libvlc_audio_output_device_set(player, device_id.c_str()) == 0;
}

bool SetAudioOutputDevice(libvlc_media_player_t* player, const std::string& device_id) {
    return SetAudioOutputDeviceId(player, device_id);
}

bool AddAudioMediaOptions(libvlc_media_t* media, bool spdif_passthrough, bool hdmi_passthrough,
                          const std::string* device_id) {
    if (!media) return false;
    if (spdif_passthrough) {
        libvlc_media_add_option(media, ":aout=waveout");
        libvlc_media_add_option(media, ":spdif");
        // Leaving here keeps the mmdevice options out when waveout plays; the HDMI flag and the
        // device id are ignored.
        return true;
    }
    if (hdmi_passthrough) libvlc_media_add_option(media, ":mmdevice-passthrough=2");
    if (device_id && !device_id->empty()) {
        libvlc_media_add_option(media, (":mmdevice-audio-device=" + *device_id).c_str());
    }
    return true;
}

}  // namespace vlc_lib

namespace player::platform {

void ListAudioOutputDevices(libvlc_media_player_t* player, std::vector<AudioOutputDevice>* devices,
                            std::string* current_id) {
    if (devices) devices->clear();
    if (current_id) current_id->clear();

    std::string default_id;
    std::vector<AudioOutputDevice> list = EnumerateAudioOutputDevices(&default_id);
    std::string current = default_id;

    if (player) {
        if (char* libvlc_id = libvlc_audio_output_device_get(player)) {
            current = libvlc_id;
            libvlc_free(libvlc_id);
            // The whole list is re-marked: if libVLC's device is not an endpoint, no entry stays
            // selected, yet `current` still names it.
            for (AudioOutputDevice& device : list) device.selected = device.id == current;
        }
    }
    if (devices) *devices = std::move(list);
    if (current_id) *current_id = std::move(current);
}

}  // namespace player::platform
