/*
 * Checks endpoint classification, enumeration and lookups, mostly against a fake Core Audio
 * system. The classification test is a plain table and needs no COM. The fixture tests describe
 * endpoints in the fake's system state, call the public functions and compare ids, names and
 * flags; after each one the fixture checks that no COM object is still alive. The last test uses
 * the real enumerator, so it can only check that the results agree with each other.
 */
#include "player/platform/audio_endpoints.h"

#include "test_support/fake_core_audio/fake_core_audio.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace player::platform;

// Plays a factory that cannot create an enumerator.
IMMDeviceEnumerator* NoEnumerator() { return nullptr; }

class AudioEndpointsWithFake : public ::testing::Test {
protected:
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the count is taken while `fake_`
        // still exists. A missing Release in the code under test shows up here.
        EXPECT_EQ(fake_core_audio::LiveObjects(), 0) << "a COM object was not released";
    }

    // Speakers over HDMI by name, a nameless headset, the default S/PDIF
    // output whose form factor cannot be read, one whose id cannot be read,
    // and one whose property store cannot be opened.
    static void UseFiveEndpoints() {
        // The order matters: the tests compare by position and choose the default by index. The
        // non-ASCII letter in the third id exercises the UTF-8 conversion.
        fake_core_audio::system().endpoints = {
            {L"{0.0.0.00000000}.{hdmi}", false, L"Speakers (HDMI Audio)", 1u, false},
            {L"{0.0.0.00000000}.{headset}", false, std::nullopt, 5u, false},
            {L"{0.0.0.00000000}.{ż-digital}", false, L"Realtek Digital Output", std::nullopt, false},
            {L"", true, L"Monitor", 10u, false},
            {L"{0.0.0.00000000}.{closed}", false, std::nullopt, std::nullopt, true},
        };
        // Zero-based, so this is the Realtek endpoint.
        fake_core_audio::system().default_index = 2;
    }

private:
    fake_core_audio::Installed fake_;
};

TEST(ClassifyAudioEndpoint, FormFactorsAndNames) {
    struct Case {
        std::optional<uint32_t> form_factor;
        const wchar_t* name;
        bool headphones, spdif, hdmi;
    };
    // The rows cover a form factor alone, a name alone, mixed case, and both sources together. In
    // the last row 8 sets S/PDIF while the name sets HDMI.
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
        // Names the failing row, since the expectations share the same lines for the whole table.
        const std::wstring label = std::wstring(c.name) + L" / " +
                                   (c.form_factor ? std::to_wstring(*c.form_factor) : std::wstring(L"none"));
        EXPECT_EQ(flags.headphones, c.headphones) << testing::PrintToString(label);
        EXPECT_EQ(flags.spdif, c.spdif) << testing::PrintToString(label);
        EXPECT_EQ(flags.hdmi, c.hdmi) << testing::PrintToString(label);
    }
}

TEST_F(AudioEndpointsWithFake, EnumeratesEndpointsWithFlagsAndTheDefault) {
    UseFiveEndpoints();
    // Starts with old text to show that the output is replaced, not kept or appended to.
    std::string default_id = "stale";
    const std::vector<AudioOutputDevice> devices = EnumerateAudioOutputDevices(&default_id);
    // The letter ż is U+017C, which UTF-8 encodes as the two bytes C5 BC.
    EXPECT_EQ(default_id, "{0.0.0.00000000}.{\xC5\xBC-digital}");

    // Stops the test on a wrong count, because the loop below indexes `expected` by the size of
    // `devices`.
    ASSERT_EQ(devices.size(), 5u);
    struct Expected {
        const char* id;
        const wchar_t* name;
        bool selected, headphones, spdif, hdmi;
    };
    // The headset keeps its flag although its name is the placeholder. The fourth row has no id
    // but is still listed, with HDMI from form factor 10. The closed store gives neither name nor
    // flags.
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
    // The id output is optional.
    EXPECT_EQ(EnumerateAudioOutputDevices(nullptr).size(), 5u);
}

TEST_F(AudioEndpointsWithFake, LooksUpFlagsIdsAndNames) {
    UseFiveEndpoints();
    std::wstring name = L"stale";
    EXPECT_TRUE(IsSpdifOutput(nullptr, &name)) << "null id means the default endpoint";
    EXPECT_EQ(name, L"Realtek Digital Output");
    const std::string empty;
    // The result is false because the default is the S/PDIF endpoint; the name shows that an
    // endpoint was found.
    EXPECT_FALSE(IsHdmiOutput(&empty, &name)) << "empty id means the default endpoint";
    EXPECT_EQ(name, L"Realtek Digital Output");

    const std::string hdmi = "{0.0.0.00000000}.{hdmi}";
    EXPECT_TRUE(IsHdmiOutput(&hdmi, &name));
    EXPECT_EQ(name, L"Speakers (HDMI Audio)");
    // The name output may be null when only the flag is wanted.
    EXPECT_FALSE(IsHeadphonesOutput(&hdmi, nullptr));
    const std::string headset = "{0.0.0.00000000}.{headset}";
    EXPECT_TRUE(IsHeadphonesOutput(&headset, nullptr));

    const std::string unknown = "{0.0.0.00000000}.{gone}";
    // `name` still holds the HDMI speakers' name from above, so the next check proves that a
    // failed lookup clears it.
    EXPECT_FALSE(IsSpdifOutput(&unknown, &name));
    EXPECT_TRUE(name.empty());

    EXPECT_TRUE(AudioOutputIdExists("{0.0.0.00000000}.{\xC5\xBC-digital}"));
    EXPECT_FALSE(AudioOutputIdExists("{0.0.0.00000000}.{HDMI}")) << "ids compare byte for byte";
    EXPECT_FALSE(AudioOutputIdExists("")) << "the endpoint without an id is no match for an empty id";
    EXPECT_TRUE(AudioOutputNameExists(L"speakers (HDMI audio)"));
    EXPECT_FALSE(AudioOutputNameExists(L""));
    // The whole name must match; a leading part is not enough.
    EXPECT_FALSE(AudioOutputNameExists(L"Speakers"));

    std::wstring default_name = L"stale";
    EXPECT_TRUE(QueryDefaultAudioOutputName(&default_name));
    EXPECT_EQ(default_name, L"Realtek Digital Output");
    EXPECT_FALSE(QueryDefaultAudioOutputName(nullptr));

    std::vector<std::wstring> names{L"stale"};
    ListAudioOutputNames(&names);
    // Both nameless endpoints appear under the placeholder, so duplicates are kept.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Speakers (HDMI Audio)", L"Audio output", L"Realtek Digital Output",
                                                L"Monitor", L"Audio output"}));
    ListAudioOutputNames(nullptr);
}

TEST_F(AudioEndpointsWithFake, NamelessDefaultGivesNoDefaultName) {
    UseFiveEndpoints();
    // Index 1 is the headset, which has no name. The default-name query must not report the
    // placeholder for it.
    fake_core_audio::system().default_index = 1;
    std::wstring name = L"stale";
    EXPECT_FALSE(GetDefaultAudioOutputName(&name));
    EXPECT_TRUE(name.empty());
}

TEST_F(AudioEndpointsWithFake, FailuresGiveEmptyResults) {
    UseFiveEndpoints();
    // Only the collection fails; the default endpoint can still be read.
    fake_core_audio::system().enumerate_fails = true;
    std::string default_id;
    EXPECT_TRUE(EnumerateAudioOutputDevices(&default_id).empty());
    EXPECT_FALSE(default_id.empty()) << "the default is read before the collection";
    // The default id is known here, but the list it would be looked up in is empty.
    EXPECT_FALSE(IsSpdifOutput(nullptr, nullptr));

    // A fresh System has no endpoints and no default, so the id filled in above must now be
    // cleared.
    fake_core_audio::system() = fake_core_audio::System{};
    std::wstring name = L"stale";
    EXPECT_TRUE(EnumerateAudioOutputDevices(&default_id).empty());
    EXPECT_TRUE(default_id.empty());
    EXPECT_FALSE(IsHeadphonesOutput(nullptr, &name));
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(QueryDefaultAudioOutputName(&name));

    SetAudioEndpointEnumeratorFactory(&NoEnumerator);
    // Set again because the previous step left it empty, which would hide a missing clear on the
    // no-enumerator path.
    default_id = "stale";
    EXPECT_TRUE(EnumerateAudioOutputDevices(&default_id).empty());
    EXPECT_TRUE(default_id.empty());
    EXPECT_FALSE(AudioOutputIdExists("x"));
    EXPECT_TRUE(EnumerateAudioOutputNames().empty());
}

// The real enumerator: Wine has no audio endpoints, so only the empty paths
// run; on Windows with devices the results must still agree with each other.
TEST(AudioEndpointsSystem, RealEnumeratorAgreesWithItself) {
    // The result is kept because only a successful call, S_FALSE included, may be balanced by
    // CoUninitialize.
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
            // Holds even for nameless hardware, thanks to the placeholder.
            EXPECT_FALSE(device.name.empty());
            // An unreadable id is empty, and AudioOutputIdExists rejects empty ids.
            if (!device.id.empty()) {
                EXPECT_TRUE(AudioOutputIdExists(device.id));
            }
        }
        // A default without a name is legitimate, so a false result is not treated as an error.
        if (has_default_name) {
            EXPECT_FALSE(name.empty());
        }
    }
    EXPECT_FALSE(AudioOutputIdExists("{no such endpoint}"));
    if (SUCCEEDED(init)) CoUninitialize();
}

}  // namespace
