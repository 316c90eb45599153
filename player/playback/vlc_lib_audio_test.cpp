/*
 * Checks the audio output functions against a scripted libVLC and a scripted Core Audio, by
 * comparing recorded calls, media options and the device list. The option test needs only a media;
 * the others run in a fixture that creates an instance and a player. Both fakes hold process-wide
 * scripts, so each test sets what it relies on before it calls, and changes the script between
 * steps to reach the next case.
 */
#include "player/playback/vlc_lib_audio.h"

#include "player/playback/vlc_lib.h"
#include "test_support/fake_core_audio/fake_core_audio.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Options = std::vector<std::string>;
using player::platform::ListAudioOutputDevices;

TEST(VlcLibAudio, MediaOptionsForEachPassthroughChoice) {
    struct Case {
        bool spdif, hdmi;
        std::optional<std::string> id;
        Options options;
    };
    // Rows three and four differ from five only by what is left out, which shows that HDMI and the
    // device id add their options independently. The last row sets both flags: S/PDIF wins.
    const Case cases[] = {
        {false, false, std::nullopt, {}},
        {false, false, "", {}},
        {false, false, "{dev}", {":mmdevice-audio-device={dev}"}},
        {false, true, std::nullopt, {":mmdevice-passthrough=2"}},
        {false, true, "{dev}", {":mmdevice-passthrough=2", ":mmdevice-audio-device={dev}"}},
        {true, false, "{dev}", {":aout=waveout", ":spdif"}},
        {true, true, "{dev}", {":aout=waveout", ":spdif"}},
    };
    fake_vlc::Reset();
    for (const Case& c : cases) {
        libvlc_media_t* media = libvlc_media_new_location("http://a.example/x");
        EXPECT_TRUE(vlc_lib::AddAudioMediaOptions(media, c.spdif, c.hdmi, c.id ? &*c.id : nullptr));
        EXPECT_EQ(fake_vlc::MediaOptions(media), c.options)
            << "spdif " << c.spdif << " hdmi " << c.hdmi << " id " << c.id.value_or("null");
        libvlc_media_release(media);
    }
    // The S/PDIF flag would return true by itself, so false here shows that the null check comes
    // first.
    EXPECT_FALSE(vlc_lib::AddAudioMediaOptions(nullptr, true, false, nullptr));
}

class VlcLibAudioPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        fake_vlc::Reset();
        instance_ = vlc_lib::CreateInstance();
        player_ = vlc_lib::CreatePlayer(instance_);
        ASSERT_NE(player_, nullptr);
        // Creating the instance and player records calls too; dropping them lets a test compare
        // the complete call list with its own.
        fake_vlc::ClearCalls();
    }
    // The player goes before the instance it was made from. The object count comes last and
    // catches any Core Audio object that the device listing failed to release.
    void TearDown() override {
        vlc_lib::ReleasePlayer(player_);
        vlc_lib::ReleaseInstance(instance_);
        EXPECT_EQ(fake_core_audio::LiveObjects(), 0);
    }

    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
    // As a member it outlives TearDown, so the fake is still installed when the live objects are
    // counted.
    fake_core_audio::Installed core_audio_;
};

TEST_F(VlcLibAudioPlayer, ModuleAndDevice) {
    EXPECT_TRUE(vlc_lib::SetAudioOutputModule(player_, true));
    EXPECT_TRUE(vlc_lib::SetAudioOutputModule(player_, false));
    EXPECT_TRUE(vlc_lib::SetAudioOutputDevice(player_, "{dev}"));
    EXPECT_TRUE(vlc_lib::SetAudioOutputDeviceId(player_, ""));
    // The last entry has nothing after the comma: the empty id is handed on as an empty string
    // instead of being skipped.
    EXPECT_EQ(fake_vlc::Calls(), (Options{"libvlc_audio_output_set(p1, waveout)", "libvlc_audio_output_set(p1, mmdevice)",
                                          "libvlc_audio_output_device_set(p1, {dev})",
                                          "libvlc_audio_output_device_set(p1, )"}));
    fake_vlc::script().audio_output_set_result = -1;
    fake_vlc::script().device_set_result = -1;
    EXPECT_FALSE(vlc_lib::SetAudioOutputModule(player_, false));
    EXPECT_FALSE(vlc_lib::SetAudioOutputDevice(player_, "{unknown}"));
    EXPECT_FALSE(vlc_lib::SetAudioOutputModule(nullptr, false));
    EXPECT_FALSE(vlc_lib::SetAudioOutputDeviceId(nullptr, "{dev}"));
}

TEST_F(VlcLibAudioPlayer, ListMarksLibvlcsCurrentDevice) {
    fake_core_audio::system().endpoints = {
        {L"{speakers}", false, L"Speakers", 1u, false},
        {L"{hdmi}", false, L"LG TV (HDMI)", 9u, false},
    };
    fake_core_audio::system().default_index = 0;
    // Reduces a list to its selected flags, so one comparison covers both the number of devices
    // and which one is marked.
    const auto selected = [](const std::vector<player::platform::AudioOutputDevice>& devices) {
        std::vector<bool> marks;
        for (const auto& device : devices) marks.push_back(device.selected);
        return marks;
    };

    struct Case {
        const char* label;
        std::optional<std::string> libvlc_device;
        std::string current;
        std::vector<bool> marks;
    };
    const Case cases[] = {
        {"libVLC plays on HDMI", "{hdmi}", "{hdmi}", {false, true}},
        {"libVLC's device is not an endpoint", "{gone}", "{gone}", {false, false}},
        {"libVLC reports none: the default stays", std::nullopt, "{speakers}", {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fake_vlc::script().current_device = c.libvlc_device;
        // One leftover device and a "stale" id show that the outs are replaced, not appended to or
        // left alone.
        std::vector<player::platform::AudioOutputDevice> devices(1);
        std::string current = "stale";
        ListAudioOutputDevices(player_, &devices, &current);
        EXPECT_EQ(current, c.current);
        EXPECT_EQ(selected(devices), c.marks);
        // Stops the test before devices[1] would read past a shorter list.
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_TRUE(devices[1].hdmi);
    }

    // libVLC's script names HDMI, but with a null player it is not asked, so the default speakers
    // stay current and marked.
    fake_vlc::script().current_device = "{hdmi}";
    std::vector<player::platform::AudioOutputDevice> devices;
    std::string current;
    ListAudioOutputDevices(nullptr, &devices, &current);
    EXPECT_EQ(current, "{speakers}") << "without a player the default is current";
    EXPECT_EQ(selected(devices), (std::vector<bool>{true, false}));
    ListAudioOutputDevices(player_, nullptr, &current);
    EXPECT_EQ(current, "{hdmi}");
    ListAudioOutputDevices(player_, &devices, nullptr);
    EXPECT_EQ(selected(devices), (std::vector<bool>{false, true}));

    // `devices` and `current` still hold results from the calls above, so empty values show that
    // they were cleared.
    fake_core_audio::system() = fake_core_audio::System{};
    fake_vlc::script().current_device.reset();
    ListAudioOutputDevices(player_, &devices, &current);
    EXPECT_TRUE(devices.empty());
    EXPECT_TRUE(current.empty()) << "no endpoints and no device from libVLC";
}

}  // namespace
