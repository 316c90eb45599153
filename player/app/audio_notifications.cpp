/*
 * Tells the main window about a new default audio output. Registration makes an enumerator and a
 * client, and keeps both in globals only once Core Audio has accepted the client. From then on a
 * change reaches the window as a posted message, until unregistration undoes the steps in reverse.
 */
#include "player/app/audio_notifications.h"

#include "player/app/window_messages.h"
#include "player/platform/audio_endpoints.h"

namespace {

// UI thread only.
IMMDeviceEnumerator* g_enumerator = nullptr;
AppAudioNotificationClient* g_client = nullptr;

}  // namespace

HRESULT AppAudioNotificationClient::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != __uuidof(IUnknown) && iid != __uuidof(IMMNotificationClient)) return E_NOINTERFACE;
    *out = static_cast<IMMNotificationClient*>(this);
    // The caller receives its own reference and must release it.
    AddRef();
    return S_OK;
}

ULONG AppAudioNotificationClient::AddRef() { return ++references_; }

ULONG AppAudioNotificationClient::Release() {
    const ULONG left = --references_;
    // Uses the local count, as the members are gone after the delete.
    if (left == 0) delete this;
    return left;
}

HRESULT AppAudioNotificationClient::OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR) {
    if (flow == eRender && role == eConsole && window_ != nullptr)
        PostMessageW(window_, WM_PLAYER_AUDIO_DEVICE_CHANGED, 0, 0);
    return S_OK;
}

void RegisterAudioNotifications(HWND window) {
    if (window == nullptr || g_client != nullptr) return;
    IMMDeviceEnumerator* enumerator = player::platform::NewAudioEndpointEnumerator();
    if (enumerator == nullptr) return;
    auto* client = new AppAudioNotificationClient(window);
    if (FAILED(enumerator->RegisterEndpointNotificationCallback(client))) {
        // Drops the only reference held here; the globals stay null, so a later call can try
        // again.
        client->Release();
        enumerator->Release();
        return;
    }
    g_enumerator = enumerator;
    g_client = client;
}

void UnregisterAudioNotifications() {
    // Unregisters before the release, while the client is still alive.
    if (g_enumerator != nullptr && g_client != nullptr) g_enumerator->UnregisterEndpointNotificationCallback(g_client);
    if (g_client != nullptr) g_client->Release();
    g_client = nullptr;
    if (g_enumerator != nullptr) g_enumerator->Release();
    g_enumerator = nullptr;
}
