/*
 * Lists the active Windows playback endpoints, labels each with headphones, S/PDIF and HDMI flags,
 * and answers lookups by id or name. EnumerateAudioOutputDevices does the central work: it takes
 * an enumerator from the replaceable factory, reads the default endpoint's id, then turns each
 * item of the collection into a plain record. The flag queries and existence checks search that
 * list, so they hold no COM objects of their own. The default-name query goes directly to the
 * default endpoint instead and skips the list. The one piece of shared state is the atomic factory
 * pointer.
 */
#include "player/platform/audio_endpoints.h"

#include "player/platform/text.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <atomic>

namespace player::platform {

namespace {

// {1DA5D803-D492-4EDD-8C23-E0C0FFEE7F0E}, 0: VT_UI4 EndpointFormFactor.
constexpr PROPERTYKEY kFormFactorKey{{0x1da5d803, 0xd492, 0x4edd, {0x8c, 0x23, 0xe0, 0xc0, 0xff, 0xee, 0x7f, 0x0e}}, 0};
// {A45C254E-DF1C-4EFD-8020-67D146A850E0}, 14: VT_LPWSTR friendly name.
constexpr PROPERTYKEY kFriendlyNameKey{{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// Form factors that set a flag. Another value, such as 1, sets none by itself and leaves S/PDIF
// and HDMI to the name.
constexpr uint32_t kHeadphones = 3;
constexpr uint32_t kHeadset = 5;
constexpr uint32_t kUnknownDigitalPassthrough = 7;
constexpr uint32_t kSpdif = 8;
constexpr uint32_t kDigitalAudioDisplayDevice = 9;
constexpr uint32_t kUnknownFormFactor = 10;

// Owns one COM reference.
template <typename T>
class Com {
public:
    Com() = default;
    // Takes over the reference the caller already holds; there is no AddRef, so the caller must
    // not release it as well.
    explicit Com(T* p) : p_(p) {}
    ~Com() { Reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // Gives a COM call the slot to write into. The old reference is released first, because the
    // call overwrites the raw pointer and would leak it.
    T** Out() {
        Reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Owns one PROPVARIANT and whatever GetValue stored in it. Pointers read from it, such as pwszVal,
// are valid only while this object lives.
class PropVariant {
public:
    // The destructor clears the value even when GetValue failed, so it must start as a valid empty
    // variant.
    PropVariant() { PropVariantInit(&value_); }
    ~PropVariant() { PropVariantClear(&value_); }
    PropVariant(const PropVariant&) = delete;
    PropVariant& operator=(const PropVariant&) = delete;
    PROPVARIANT* get() { return &value_; }
    const PROPVARIANT& operator*() const { return value_; }

private:
    PROPVARIANT value_;
};

// The caller owns the returned reference; null when creation fails.
IMMDeviceEnumerator* CreateSystemEnumerator() {
    IMMDeviceEnumerator* enumerator = nullptr;
    const HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                        __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
    return SUCCEEDED(hr) ? enumerator : nullptr;
}

// Never null: the setter swaps a null argument for CreateSystemEnumerator, so callers can invoke
// the loaded pointer unchecked.
std::atomic<AudioEndpointEnumeratorFactory> g_factory{&CreateSystemEnumerator};

// Com can be neither copied nor moved, so this must return a fresh temporary, which C++17 builds
// directly in the caller's variable. A null from the factory becomes an empty Com.
Com<IMMDeviceEnumerator> CreateEnumerator() {
    return Com<IMMDeviceEnumerator>(g_factory.load()());
}

std::string ToUtf8(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

// GetId in UTF-8; empty when it fails.
std::string EndpointId(IMMDevice* endpoint) {
    LPWSTR id = nullptr;
    // The callee allocates the id, so it is converted first and then freed with CoTaskMemFree.
    if (FAILED(endpoint->GetId(&id)) || !id) return {};
    std::string result = ToUtf8(id);
    CoTaskMemFree(id);
    return result;
}

std::optional<uint32_t> ReadFormFactor(IPropertyStore* store) {
    PropVariant value;
    // A missing property can come back as success with an empty variant, so the type is checked
    // before the union is read.
    if (FAILED(store->GetValue(kFormFactorKey, value.get())) || (*value).vt != VT_UI4) return std::nullopt;
    return static_cast<uint32_t>((*value).ulVal);
}

bool Contains(const std::wstring& text, const wchar_t* word) {
    return text.find(word) != std::wstring::npos;
}

bool ContainsAny(const std::wstring& text, std::initializer_list<const wchar_t*> words) {
    for (const wchar_t* word : words) {
        if (Contains(text, word)) return true;
    }
    return false;
}

// The endpoint that `id` names: the default when id is empty.
bool FindDevice(const std::string* device_id, AudioOutputDevice* found) {
    std::string default_id;
    const std::vector<AudioOutputDevice> devices = EnumerateAudioOutputDevices(&default_id);
    // `default_id` is filled by the enumeration above, so the key must be chosen after it.
    const std::string& key = (device_id && !device_id->empty()) ? *device_id : default_id;
    // An endpoint whose id could not be read is listed with an empty id. Without this check, a
    // missing default would match that endpoint.
    if (key.empty()) return false;
    for (const AudioOutputDevice& device : devices) {
        if (device.id == key) {
            *found = device;
            return true;
        }
    }
    return false;
}

}  // namespace

// The flags are independent, so one endpoint can have several: form factor 8 with the name "HDMI"
// gives both S/PDIF and HDMI.
AudioEndpointFlags ClassifyAudioEndpoint(std::optional<uint32_t> form_factor, std::wstring_view friendly_name) {
    const std::wstring lower = LowerCase(friendly_name);

    const uint32_t ff = form_factor.value_or(0);
    // Keeps an unreadable form factor apart from a real 0.
    const bool known = form_factor.has_value();
    AudioEndpointFlags flags;
    // There is no name fallback here: "Headphones" without a form factor leaves the flag false.
    flags.headphones = known && (ff == kHeadphones || ff == kHeadset);
    flags.spdif = (known && (ff == kUnknownDigitalPassthrough || ff == kSpdif)) ||
                  ContainsAny(lower, {L"digital output", L"spdif", L"s/pdif", L"optical"});
    flags.hdmi = (known && (ff == kDigitalAudioDisplayDevice || ff == kUnknownFormFactor)) ||
                 ContainsAny(lower, {L"hdmi", L"display audio", L"displayport", L"av receiver", L"avr"});
    return flags;
}

AudioEndpointEnumeratorFactory SetAudioEndpointEnumeratorFactory(AudioEndpointEnumeratorFactory factory) {
    // The exchange hands back the previous factory in one step, so a caller can put it back later.
    return g_factory.exchange(factory ? factory : &CreateSystemEnumerator);
}

IMMDeviceEnumerator* NewAudioEndpointEnumerator() { return g_factory.load()(); }

std::wstring GetAudioDeviceFriendlyName(IMMDevice* endpoint) {
    if (!endpoint) return {};
    Com<IPropertyStore> store;
    if (FAILED(endpoint->OpenPropertyStore(STGM_READ, store.Out())) || !store) return {};
    PropVariant value;
    if (FAILED(store->GetValue(kFriendlyNameKey, value.get())) || (*value).vt != VT_LPWSTR || !(*value).pwszVal) {
        return {};
    }
    // The text is copied into the returned string before `value` is destroyed and frees it.
    return (*value).pwszVal;
}

std::vector<AudioOutputDevice> EnumerateAudioOutputDevices(std::string* default_id) {
    // Cleared up front so that an early return does not leave an old id behind.
    if (default_id) default_id->clear();
    std::vector<AudioOutputDevice> devices;
    Com<IMMDeviceEnumerator> enumerator = CreateEnumerator();
    if (!enumerator) return devices;

    std::string default_endpoint;
    {
        // Read before the collection, so the caller still gets the default id when listing the
        // endpoints fails.
        Com<IMMDevice> endpoint;
        if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.Out())) && endpoint) {
            default_endpoint = EndpointId(endpoint.get());
        }
    }
    if (default_id) *default_id = default_endpoint;

    Com<IMMDeviceCollection> collection;
    if (FAILED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, collection.Out())) || !collection) {
        return devices;
    }
    UINT count = 0;
    if (FAILED(collection->GetCount(&count))) count = 0;
    devices.reserve(count);

    for (UINT i = 0; i < count; ++i) {
        Com<IMMDevice> endpoint;
        // An item that cannot be fetched is skipped, so the list can be shorter than `count`.
        if (FAILED(collection->Item(i, endpoint.Out())) || !endpoint) continue;

        AudioOutputDevice device;
        device.id = EndpointId(endpoint.get());
        device.name = GetAudioDeviceFriendlyName(endpoint.get());

        Com<IPropertyStore> store;
        // If the store cannot be opened the device is still listed, with its three flags false.
        if (SUCCEEDED(endpoint->OpenPropertyStore(STGM_READ, store.Out())) && store) {
            // Classification sees the name as Windows gave it; the placeholder is filled in
            // afterwards.
            const AudioEndpointFlags flags = ClassifyAudioEndpoint(ReadFormFactor(store.get()), device.name);
            device.headphones = flags.headphones;
            device.spdif = flags.spdif;
            device.hdmi = flags.hdmi;
        }
        if (device.name.empty()) device.name = L"Audio output";
        // The empty check stops an endpoint without a readable id from being marked selected when
        // the default is unknown too.
        device.selected = !default_endpoint.empty() && device.id == default_endpoint;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<std::wstring> EnumerateAudioOutputNames() {
    std::vector<std::wstring> names;
    for (AudioOutputDevice& device : EnumerateAudioOutputDevices(nullptr)) names.push_back(std::move(device.name));
    return names;
}

void ListAudioOutputNames(std::vector<std::wstring>* names) {
    if (names) *names = EnumerateAudioOutputNames();
}

// A nameless default gives false and an empty name here, whereas the enumeration would show it as
// "Audio output".
bool QueryDefaultAudioOutputName(std::wstring* name) {
    if (!name) return false;
    name->clear();
    Com<IMMDeviceEnumerator> enumerator = CreateEnumerator();
    if (!enumerator) return false;
    Com<IMMDevice> endpoint;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.Out())) || !endpoint) return false;
    *name = GetAudioDeviceFriendlyName(endpoint.get());
    return !name->empty();
}

bool GetDefaultAudioOutputName(std::wstring* name) {
    return QueryDefaultAudioOutputName(name);
}

bool QueryAudioOutputFlag(const std::string* device_id, std::wstring* name, AudioOutputFlag flag) {
    AudioOutputDevice device;
    // An id that matches nothing does not fall back to the default endpoint.
    if (!FindDevice(device_id, &device)) {
        if (name) name->clear();
        return false;
    }
    if (name) *name = device.name;
    switch (flag) {
    case AudioOutputFlag::Headphones: return device.headphones;
    case AudioOutputFlag::Spdif: return device.spdif;
    case AudioOutputFlag::Hdmi: return device.hdmi;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

bool IsHeadphonesOutput(const std::string* device_id, std::wstring* name) {
    return QueryAudioOutputFlag(device_id, name, AudioOutputFlag::Headphones);
}

bool IsSpdifOutput(const std::string* device_id, std::wstring* name) {
    return QueryAudioOutputFlag(device_id, name, AudioOutputFlag::Spdif);
}

bool IsHdmiOutput(const std::string* device_id, std::wstring* name) {
    return QueryAudioOutputFlag(device_id, name, AudioOutputFlag::Hdmi);
}

bool AudioOutputIdExists(const std::string& device_id) {
    if (device_id.empty()) return false;
    for (const AudioOutputDevice& device : EnumerateAudioOutputDevices(nullptr)) {
        if (device.id == device_id) return true;
    }
    return false;
}

bool AudioOutputNameExists(const std::wstring& name) {
    if (name.empty()) return false;
    for (const AudioOutputDevice& device : EnumerateAudioOutputDevices(nullptr)) {
        // The comparison covers placeholder names as well, so "audio output" matches while a
        // nameless endpoint is listed.
        if (_wcsicmp(device.name.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace player::platform
