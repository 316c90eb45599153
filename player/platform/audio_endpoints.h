#pragma once

// Active Windows audio render endpoints (Core Audio) and the flags that drive
// the output and passthrough choices. No libVLC here: the settings code uses
// these without linking the media library.
//
// Every call enumerates afresh; nothing is cached. The calling thread must
// have initialised COM. Failures shorten the result silently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct IMMDevice;
struct IMMDeviceEnumerator;

namespace player::platform {

struct AudioOutputDevice {
    std::string id;      // IMMDevice::GetId in UTF-8; the id libVLC takes
    std::wstring name;   // friendly name; "Audio output" when Windows gives none
    bool selected = false;  // the Windows default (or libVLC's current device)
    bool headphones = false;
    bool spdif = false;
    bool hdmi = false;
};

struct AudioEndpointFlags {
    bool headphones = false;
    bool spdif = false;
    bool hdmi = false;
};

// Flags of one endpoint from its form factor (empty when it could not be
// read) and its friendly name. Headphones: form factor 3 or 5. S/PDIF: 7 or 8,
// or a name with "digital output", "spdif", "s/pdif" or "optical". HDMI: 9 or
// 10, or a name with "hdmi", "display audio", "displayport", "av receiver" or
// "avr". Names are compared lower-cased.
AudioEndpointFlags ClassifyAudioEndpoint(std::optional<uint32_t> form_factor, std::wstring_view friendly_name);

// Where the enumerations get their IMMDeviceEnumerator: a function returning a
// new reference, or null. The default creates the MMDevice enumerator; tests
// put a fake in. Passing null restores the default. Returns the previous one.
using AudioEndpointEnumeratorFactory = IMMDeviceEnumerator* (*)();
AudioEndpointEnumeratorFactory SetAudioEndpointEnumeratorFactory(AudioEndpointEnumeratorFactory factory);
// A new reference from the factory in force, or null.
IMMDeviceEnumerator* NewAudioEndpointEnumerator();

// The active render endpoints in Windows' order; `selected` marks the default
// endpoint (console role), whose id goes to `default_id` when given.
std::vector<AudioOutputDevice> EnumerateAudioOutputDevices(std::string* default_id);

// Friendly names of the active render endpoints, in Windows' order.
std::vector<std::wstring> EnumerateAudioOutputNames();
// Replaces `*names` with EnumerateAudioOutputNames; null does nothing.
void ListAudioOutputNames(std::vector<std::wstring>* names);

// PKEY_Device_FriendlyName of the endpoint; empty when unavailable.
std::wstring GetAudioDeviceFriendlyName(IMMDevice* endpoint);

// Friendly name of the default render endpoint (console role). Clears `*name`
// first; true when the name is not empty. Null does nothing and gives false.
bool QueryDefaultAudioOutputName(std::wstring* name);
bool GetDefaultAudioOutputName(std::wstring* name);

enum class AudioOutputFlag { Headphones, Spdif, Hdmi };

// The flag of the endpoint with this id; a null or empty id means the default
// endpoint. `name` (may be null) receives its friendly name, or is cleared
// when no endpoint matches; no match gives false.
bool QueryAudioOutputFlag(const std::string* device_id, std::wstring* name, AudioOutputFlag flag);
bool IsHeadphonesOutput(const std::string* device_id, std::wstring* name);
bool IsSpdifOutput(const std::string* device_id, std::wstring* name);
bool IsHdmiOutput(const std::string* device_id, std::wstring* name);

// An active render endpoint has exactly this id (byte comparison); false for
// an empty id.
bool AudioOutputIdExists(const std::string& device_id);
// An active render endpoint's friendly name equals this one ignoring case;
// false for an empty name.
bool AudioOutputNameExists(const std::wstring& name);

}  // namespace player::platform
