#pragma once

// A scriptable Core Audio for tests: an IMMDeviceEnumerator whose render
// endpoints (ids, friendly names, form factors) and failures a test sets.
// Install it with player::platform::SetAudioEndpointEnumeratorFactory, or
// with the Installed guard.

#include "player/platform/audio_endpoints.h"

#include <windows.h>
#include <mmdeviceapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake_core_audio {

struct Endpoint {
    std::wstring id;
    bool get_id_fails = false;
    std::optional<std::wstring> name;     // none: no friendly name property
    std::optional<uint32_t> form_factor;  // none: no form factor property
    bool store_fails = false;             // OpenPropertyStore fails
};

struct System {
    std::vector<Endpoint> endpoints;
    int default_index = -1;  // the console default; -1: none
    bool enumerate_fails = false;
    // Endpoint notifications: what registration answers, the clients
    // registered now (not referenced, as Core Audio keeps them) and the
    // calls made.
    HRESULT register_result = S_OK;
    std::vector<IMMNotificationClient*> registered;
    int register_calls = 0;
    int unregister_calls = 0;
};

// The endpoints the fake enumerator reports (read at each call).
System& system();
// A new fake enumerator (one reference).
IMMDeviceEnumerator* CreateEnumerator();
// Fake COM objects not yet released.
long LiveObjects();

// Installs the fake with an empty system for its lifetime.
class Installed {
public:
    Installed();
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    player::platform::AudioEndpointEnumeratorFactory previous_;
};

}  // namespace fake_core_audio
