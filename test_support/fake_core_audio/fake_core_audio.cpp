/*
 * Answers Core Audio's device calls out of one global System that a test fills in. The enumerator
 * hands out collections and devices, and a device its property store, each a new object whose one
 * reference the caller must release. Collections and the enumerator read the System at each call,
 * while devices and stores keep a copy of their endpoint, so a later change to the script does not
 * reach them.
 */
#include "test_support/fake_core_audio/fake_core_audio.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <atomic>
#include <cstring>

namespace fake_core_audio {

namespace {

System g_system;
// Raised and lowered by FakeUnknown's constructor and destructor, so a count that stays up after a
// test points to a missed Release.
std::atomic<long> g_live_objects{0};

// COM interfaces have no virtual destructor: objects delete themselves in
// Release, through the derived type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <typename Interface>
class FakeUnknown : public Interface {
public:
    FakeUnknown() { ++g_live_objects; }
    // Virtual so that the delete in Release, which sees only this base, also destroys the endpoint
    // copy of the derived class.
    virtual ~FakeUnknown() { --g_live_objects; }
    FakeUnknown(const FakeUnknown&) = delete;
    FakeUnknown& operator=(const FakeUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // Only IUnknown and the one Interface are known; asking a device for another interface
        // gives E_NOINTERFACE and a null pointer.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because refs_ is gone once the object has deleted itself.
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    // Starts at 1: the pointer from new already carries the caller's reference, so no creator here
    // calls AddRef.
    std::atomic<long> refs_{1};
};

wchar_t* CoTaskCopy(const std::wstring& text) {
    // Counts bytes with the ending null: "ab" takes (2 + 1) * 2 = 6 where wchar_t has two bytes.
    // The receiver frees it with CoTaskMemFree, which PropVariantClear also does for VT_LPWSTR.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

// Related properties can share a fmtid and differ only in pid, so both must match.
bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) {
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

class FakeStore final : public FakeUnknown<IPropertyStore> {
public:
    explicit FakeStore(const Endpoint& endpoint) : endpoint_(endpoint) {}
    // The store reports no entries and GetAt is not implemented: properties can be had by key but
    // not listed.
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
        // Sets VT_EMPTY, which stays when neither branch below applies.
        PropVariantInit(value);
        static constexpr PROPERTYKEY kFormFactor{
            {0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 0};
        static constexpr PROPERTYKEY kFriendlyName{
            {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
        if (SameKey(key, kFormFactor) && endpoint_.form_factor) {
            value->vt = VT_UI4;
            value->ulVal = *endpoint_.form_factor;
        } else if (SameKey(key, kFriendlyName) && endpoint_.name) {
            value->vt = VT_LPWSTR;
            value->pwszVal = CoTaskCopy(*endpoint_.name);
        }
        // A missing property is VT_EMPTY with S_OK, as Windows reports it.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

private:
    Endpoint endpoint_;
};

class FakeDevice final : public FakeUnknown<IMMDevice> {
public:
    // Copies the endpoint, so the device still works after the System's list is changed or
    // cleared.
    explicit FakeDevice(const Endpoint& endpoint) : endpoint_(endpoint) {}
    HRESULT STDMETHODCALLTYPE Activate(REFIID, DWORD, PROPVARIANT*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override {
        *store = nullptr;
        if (endpoint_.store_fails) return E_FAIL;
        *store = new FakeStore(endpoint_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        *id = nullptr;
        if (endpoint_.get_id_fails) return E_FAIL;
        *id = CoTaskCopy(endpoint_.id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }

private:
    Endpoint endpoint_;
};

class FakeCollection final : public FakeUnknown<IMMDeviceCollection> {
public:
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = static_cast<UINT>(g_system.endpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        *device = nullptr;
        // Checked against the list as it is now, which may be shorter than when GetCount was
        // called.
        if (index >= g_system.endpoints.size()) return E_INVALIDARG;
        *device = new FakeDevice(g_system.endpoints[index]);
        return S_OK;
    }
};

class FakeEnumerator final : public FakeUnknown<IMMDeviceEnumerator> {
public:
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** out) override {
        *out = nullptr;
        // Only active render endpoints are scripted, so a caller that asks for capture devices or
        // another state mask fails just as with enumerate_fails.
        if (g_system.enumerate_fails || flow != eRender || mask != DEVICE_STATE_ACTIVE) return E_FAIL;
        *out = new FakeCollection;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** out) override {
        *out = nullptr;
        // default_index must be negative or a valid index into endpoints. Roles other than
        // eConsole fail even when a default is set.
        if (g_system.default_index < 0 || flow != eRender || role != eConsole) return E_FAIL;
        *out = new FakeDevice(g_system.endpoints[static_cast<size_t>(g_system.default_index)]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        // Counted before the result is chosen, so refused registrations count as well.
        ++g_system.register_calls;
        if (FAILED(g_system.register_result)) return g_system.register_result;
        // A client registered twice is listed twice, and each unregistration takes out one entry.
        g_system.registered.push_back(client);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        ++g_system.unregister_calls;
        auto& registered = g_system.registered;
        for (auto it = registered.begin(); it != registered.end(); ++it) {
            if (*it == client) {
                registered.erase(it);
                return S_OK;
            }
        }
        // An unknown client is refused, yet its call has been counted.
        return E_INVALIDARG;
    }
};

#pragma GCC diagnostic pop

}  // namespace

System& system() { return g_system; }

IMMDeviceEnumerator* CreateEnumerator() { return new FakeEnumerator; }

long LiveObjects() { return g_live_objects.load(); }

// Swapping the factory returns the one before it, which the destructor puts back. The System is
// emptied at both ends, so no script, client or call count passes from one test to the next.
Installed::Installed() : previous_(player::platform::SetAudioEndpointEnumeratorFactory(&CreateEnumerator)) {
    g_system = System{};
}

Installed::~Installed() {
    player::platform::SetAudioEndpointEnumeratorFactory(previous_);
    g_system = System{};
}

}  // namespace fake_core_audio
