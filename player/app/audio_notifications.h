#pragma once

// Follows the system's default audio output: one Core Audio endpoint
// notification client for the main window, which posts
// WM_PLAYER_AUDIO_DEVICE_CHANGED when the default console render device
// changes. Core Audio calls the client on its own threads; it only posts.
// Registration and unregistration run on the UI thread, with COM
// initialised. The enumerator comes from player/platform/audio_endpoints.h's
// factory.

#include <windows.h>
#include <mmdeviceapi.h>

#include <atomic>

// COM interfaces have no virtual destructor; Release frees.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AppAudioNotificationClient final : public IMMNotificationClient {
public:
    // Reference count 1.
    explicit AppAudioNotificationClient(HWND window) : window_(window) { ++live_; }

    // Clients not yet freed (for tests).
    static long Live() { return live_.load(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;  // frees at 0

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override { return S_OK; }
    // Render flow and console role only: posts the message (both params 0).
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR device_id) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }

private:
    ~AppAudioNotificationClient() { --live_; }

    static inline std::atomic<long> live_{0};

    std::atomic<ULONG> references_{1};
    const HWND window_;
};
#pragma GCC diagnostic pop

// Registers one client for the window; nothing for null or when one is
// registered already. A failed registration releases what it made.
void RegisterAudioNotifications(HWND window);
// Unregisters and releases the client and the enumerator; nothing when
// none is registered.
void UnregisterAudioNotifications();
