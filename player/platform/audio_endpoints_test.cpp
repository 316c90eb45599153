#include "player/platform/audio_endpoints.h"

#include <windows.h>
#include <mmdeviceapi.h>
#include <propidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>

namespace {

using namespace player::platform;

// A scriptable Core Audio: endpoints with ids, names and form factors, each
// part of which can fail.
struct FakeEndpoint {
    std::wstring id;
    bool get_id_fails = false;
    std::optional<std::wstring> name;
    std::optional<uint32_t> form_factor;
    bool store_fails = false;
};

struct FakeSystem {
    std::vector<FakeEndpoint> endpoints;
    int default_index = -1;
    bool enumerate_fails = false;
};

FakeSystem g_system;
std::atomic<long> g_live_objects{0};

// COM interfaces have no virtual destructor: objects delete themselves in
// Release, through the derived type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <typename Interface>
class FakeUnknown : public Interface {
public:
    FakeUnknown() { ++g_live_objects; }
    virtual ~FakeUnknown() { --g_live_objects; }
    FakeUnknown(const FakeUnknown&) = delete;
    FakeUnknown& operator=(const FakeUnknown&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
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
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    std::atomic<long> refs_{1};
};

wchar_t* CoTaskCopy(const std::wstring& text) {
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return copy;
}

bool SameKey(const PROPERTYKEY& a, const PROPERTYKEY& b) {
    return a.fmtid == b.fmtid && a.pid == b.pid;
}

class FakeStore final : public FakeUnknown<IPropertyStore> {
public:
    explicit FakeStore(const FakeEndpoint& endpoint) : endpoint_(endpoint) {}
    HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override {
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
    FakeEndpoint endpoint_;
};

class FakeDevice final : public FakeUnknown<IMMDevice> {
public:
    explicit FakeDevice(const FakeEndpoint& endpoint) : endpoint_(endpoint) {}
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
    FakeEndpoint endpoint_;
};

class FakeCollection final : public FakeUnknown<IMMDeviceCollection> {
public:
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = static_cast<UINT>(g_system.endpoints.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override {
        *device = nullptr;
        if (index >= g_system.endpoints.size()) return E_INVALIDARG;
        *device = new FakeDevice(g_system.endpoints[index]);
        return S_OK;
    }
};

class FakeEnumerator final : public FakeUnknown<IMMDeviceEnumerator> {
public:
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection** out) override {
        *out = nullptr;
        if (g_system.enumerate_fails || flow != eRender || mask != DEVICE_STATE_ACTIVE) return E_FAIL;
        *out = new FakeCollection;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** out) override {
        *out = nullptr;
        if (g_system.default_index < 0 || flow != eRender || role != eConsole) return E_FAIL;
        *out = new FakeDevice(g_system.endpoints[static_cast<size_t>(g_system.default_index)]);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
};

#pragma GCC diagnostic pop

IMMDeviceEnumerator* MakeFakeEnumerator() { return new FakeEnumerator; }
IMMDeviceEnumerator* NoEnumerator() { return nullptr; }

class AudioEndpointsWithFake : public ::testing::Test {
protected:
    void SetUp() override {
        g_system = FakeSystem{};
        previous_ = SetAudioEndpointEnumeratorFactory(&MakeFakeEnumerator);
    }
    void TearDown() override {
        SetAudioEndpointEnumeratorFactory(previous_);
        EXPECT_EQ(g_live_objects.load(), 0) << "a COM object was not released";
    }

    // Speakers over HDMI by name, a nameless headset, the default S/PDIF
    // output whose form factor cannot be read, one whose id cannot be read,
    // and one whose property store cannot be opened.
    static void UseFiveEndpoints() {
        g_system.endpoints = {
            {L"{0.0.0.00000000}.{hdmi}", false, L"Speakers (HDMI Audio)", 1u, false},
            {L"{0.0.0.00000000}.{headset}", false, std::nullopt, 5u, false},
            {L"{0.0.0.00000000}.{ż-digital}", false, L"Realtek Digital Output", std::nullopt, false},
            {L"", true, L"Monitor", 10u, false},
            {L"{0.0.0.00000000}.{closed}", false, std::nullopt, std::nullopt, true},
        };
        g_system.default_index = 2;
    }

private:
    AudioEndpointEnumeratorFactory previous_ = nullptr;
};

TEST(ClassifyAudioEndpoint, FormFactorsAndNames) {
    struct Case {
        std::optional<uint32_t> form_factor;
        const wchar_t* name;
        bool headphones, spdif, hdmi;
    };
    const Case cases[] = {
        {1u, L"Speakers (HDMI Audio)", false, false, true},
        {std::nullopt, L"Realtek Digital Output", false, true, false},
        {1u, L"Realtek DIGITAL OUTPUT", false, true, false},
        {5u, L"Headset", true, false, false},
        {3u, L"", true, false, false},
        {10u, L"", false, false, true},
        {9u, L"", false, false, true},
        {7u, L"", false, true, false},
        {8u, L"", false, true, false},
        {1u, L"Optical (S/PDIF)", false, true, false},
        {1u, L"LG DisplayPort", false, false, true},
        {1u, L"Denon AVR-X", false, false, true},
        {1u, L"AV Receiver", false, false, true},
        {1u, L"Intel Display Audio", false, false, true},
        {std::nullopt, L"Headphones", false, false, false},  // headphones need the form factor
        {1u, L"Speakers", false, false, false},
        {8u, L"HDMI", false, true, true},
    };
    for (const Case& c : cases) {
        const AudioEndpointFlags flags = ClassifyAudioEndpoint(c.form_factor, c.name);
        const std::wstring label = std::wstring(c.name) + L" / " +
                                   (c.form_factor ? std::to_wstring(*c.form_factor) : std::wstring(L"none"));
        EXPECT_EQ(flags.headphones, c.headphones) << testing::PrintToString(label);
        EXPECT_EQ(flags.spdif, c.spdif) << testing::PrintToString(label);
        EXPECT_EQ(flags.hdmi, c.hdmi) << testing::PrintToString(label);
    }
}

TEST_F(AudioEndpointsWithFake, EnumeratesEndpointsWithFlagsAndTheDefault) {
    UseFiveEndpoints();
    std::string default_id = "stale";
    const std::vector<AudioOutputDevice> devices = EnumerateAudioOutputDevices(&default_id);
    EXPECT_EQ(default_id, "{0.0.0.00000000}.{\xC5\xBC-digital}");

    ASSERT_EQ(devices.size(), 5u);
    struct Expected {
        const char* id;
        const wchar_t* name;
        bool selected, headphones, spdif, hdmi;
    };
    const Expected expected[] = {
        {"{0.0.0.00000000}.{hdmi}", L"Speakers (HDMI Audio)", false, false, false, true},
        {"{0.0.0.00000000}.{headset}", L"Audio output", false, true, false, false},
        {"{0.0.0.00000000}.{\xC5\xBC-digital}", L"Realtek Digital Output", true, false, true, false},
        {"", L"Monitor", false, false, false, true},
        {"{0.0.0.00000000}.{closed}", L"Audio output", false, false, false, false},
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(devices[i].id, expected[i].id);
        EXPECT_EQ(devices[i].name, expected[i].name);
        EXPECT_EQ(devices[i].selected, expected[i].selected);
        EXPECT_EQ(devices[i].headphones, expected[i].headphones);
        EXPECT_EQ(devices[i].spdif, expected[i].spdif);
        EXPECT_EQ(devices[i].hdmi, expected[i].hdmi);
    }
    EXPECT_EQ(EnumerateAudioOutputDevices(nullptr).size(), 5u);
}

TEST_F(AudioEndpointsWithFake, LooksUpFlagsIdsAndNames) {
    UseFiveEndpoints();
    std::wstring name = L"stale";
    EXPECT_TRUE(IsSpdifOutput(nullptr, &name)) << "null id means the default endpoint";
    EXPECT_EQ(name, L"Realtek Digital Output");
    const std::string empty;
    EXPECT_FALSE(IsHdmiOutput(&empty, &name)) << "empty id means the default endpoint";
    EXPECT_EQ(name, L"Realtek Digital Output");

    const std::string hdmi = "{0.0.0.00000000}.{hdmi}";
    EXPECT_TRUE(IsHdmiOutput(&hdmi, &name));
    EXPECT_EQ(name, L"Speakers (HDMI Audio)");
    EXPECT_FALSE(IsHeadphonesOutput(&hdmi, nullptr));
    const std::string headset = "{0.0.0.00000000}.{headset}";
    EXPECT_TRUE(IsHeadphonesOutput(&headset, nullptr));

    const std::string unknown = "{0.0.0.00000000}.{gone}";
    EXPECT_FALSE(IsSpdifOutput(&unknown, &name));
    EXPECT_TRUE(name.empty());

    EXPECT_TRUE(AudioOutputIdExists("{0.0.0.00000000}.{\xC5\xBC-digital}"));
    EXPECT_FALSE(AudioOutputIdExists("{0.0.0.00000000}.{HDMI}")) << "ids compare byte for byte";
    EXPECT_FALSE(AudioOutputIdExists("")) << "the endpoint without an id is no match for an empty id";
    EXPECT_TRUE(AudioOutputNameExists(L"speakers (HDMI audio)"));
    EXPECT_FALSE(AudioOutputNameExists(L""));
    EXPECT_FALSE(AudioOutputNameExists(L"Speakers"));

    std::wstring default_name = L"stale";
    EXPECT_TRUE(QueryDefaultAudioOutputName(&default_name));
    EXPECT_EQ(default_name, L"Realtek Digital Output");
    EXPECT_FALSE(QueryDefaultAudioOutputName(nullptr));

    std::vector<std::wstring> names{L"stale"};
    ListAudioOutputNames(&names);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Speakers (HDMI Audio)", L"Audio output", L"Realtek Digital Output",
                                                L"Monitor", L"Audio output"}));
    ListAudioOutputNames(nullptr);
}

TEST_F(AudioEndpointsWithFake, NamelessDefaultGivesNoDefaultName) {
    UseFiveEndpoints();
    g_system.default_index = 1;
    std::wstring name = L"stale";
    EXPECT_FALSE(GetDefaultAudioOutputName(&name));
    EXPECT_TRUE(name.empty());
}

TEST_F(AudioEndpointsWithFake, FailuresGiveEmptyResults) {
    UseFiveEndpoints();
    g_system.enumerate_fails = true;
    std::string default_id;
    EXPECT_TRUE(EnumerateAudioOutputDevices(&default_id).empty());
    EXPECT_FALSE(default_id.empty()) << "the default is read before the collection";
    EXPECT_FALSE(IsSpdifOutput(nullptr, nullptr));

    g_system = FakeSystem{};
    std::wstring name = L"stale";
    EXPECT_TRUE(EnumerateAudioOutputDevices(&default_id).empty());
    EXPECT_TRUE(default_id.empty());
    EXPECT_FALSE(IsHeadphonesOutput(nullptr, &name));
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(QueryDefaultAudioOutputName(&name));

    SetAudioEndpointEnumeratorFactory(&NoEnumerator);
    default_id = "stale";
    EXPECT_TRUE(EnumerateAudioOutputDevices(&default_id).empty());
    EXPECT_TRUE(default_id.empty());
    EXPECT_FALSE(AudioOutputIdExists("x"));
    EXPECT_TRUE(EnumerateAudioOutputNames().empty());
}

// The real enumerator: Wine has no audio endpoints, so only the empty paths
// run; on Windows with devices the results must still agree with each other.
TEST(AudioEndpointsSystem, RealEnumeratorAgreesWithItself) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string default_id;
    const std::vector<AudioOutputDevice> devices = EnumerateAudioOutputDevices(&default_id);
    std::wstring name;
    const bool has_default_name = QueryDefaultAudioOutputName(&name);
    if (devices.empty()) {
        EXPECT_FALSE(IsSpdifOutput(nullptr, &name));
        EXPECT_TRUE(name.empty());
        EXPECT_FALSE(IsHdmiOutput(nullptr, nullptr));
        EXPECT_FALSE(IsHeadphonesOutput(nullptr, nullptr));
        EXPECT_TRUE(EnumerateAudioOutputNames().empty());
    } else {
        for (const AudioOutputDevice& device : devices) {
            EXPECT_FALSE(device.name.empty());
            if (!device.id.empty()) {
                EXPECT_TRUE(AudioOutputIdExists(device.id));
            }
        }
        if (has_default_name) {
            EXPECT_FALSE(name.empty());
        }
    }
    EXPECT_FALSE(AudioOutputIdExists("{no such endpoint}"));
    if (SUCCEEDED(init)) CoUninitialize();
}

}  // namespace
