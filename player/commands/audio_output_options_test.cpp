/*
 * Checks the audio options in two layers. The first runs the rules and menu choices on a bare
 * PlayerState with capabilities given by hand. The second uses a fixture player with a scripted
 * libVLC and a fake list of audio endpoints: a test picks an output through FilterAudioOutId,
 * calls a function, then reads back the settings, the recorded libVLC calls or the OSD text. The
 * headphone and visualisation tables reuse one player for all rows, so each row sets again the
 * fields it varies.
 */
#include "player/commands/audio_output_options.h"

#include "player/commands/menu_actions_test_fixture.h"
#include "player/commands/menu_command.h"
#include "test_support/fake_core_audio/fake_core_audio.h"

#include <gtest/gtest.h>

namespace {

using player_core::MenuCommand;

MenuCommand Command(int32_t id, const std::string& argument = {}) {
    MenuCommand command;
    command.id = id;
    command.argument = argument;
    return command;
}

// The steps share one state, and each starts from what the previous one left, so their order
// cannot be changed freely. Commands 18 and 19 toggle S/PDIF and HDMI, 20 and 21 choose headphone
// modes 1 and 2, 14 names a visualisation and 33 switches visualisations off or on.
TEST(ApplyAudioMenuChoice, CapabilitiesByCommand) {
    const AudioOutputCapabilities both{false, true, true};
    const AudioOutputCapabilities phones{true, false, false};
    const AudioOutputCapabilities speakers{};
    player_core::PlayerState state;
    auto& settings = state.settings;

    settings.AudioSPDIF = true;
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(19), both));
    EXPECT_TRUE(settings.AudioHDMIPassthrough);
    EXPECT_FALSE(settings.AudioSPDIF) << "HDMI turns S/PDIF off";
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(18), both));
    EXPECT_TRUE(settings.AudioSPDIF);
    EXPECT_FALSE(settings.AudioHDMIPassthrough) << "S/PDIF turns HDMI off";

    EXPECT_FALSE(player_core::ApplyAudioMenuChoice(state, Command(21), speakers));
    EXPECT_TRUE(settings.AudioSPDIF) << "no capability, no change (not even the rules)";
    // S/PDIF is still on from above and these headphones lack it, so the rules clear it before the
    // mode goes from 0 to 2. The same command again brings the mode back to 0.
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(21), phones));
    EXPECT_EQ(settings.AudioHeadphoneMode, 2);
    EXPECT_FALSE(settings.AudioSPDIF) << "the rules ran first";
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(21), phones));
    EXPECT_EQ(settings.AudioHeadphoneMode, 0);
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(20), phones));
    EXPECT_EQ(settings.AudioHeadphoneMode, 1);
    EXPECT_FALSE(player_core::ApplyAudioMenuChoice(state, Command(18), phones));
    EXPECT_FALSE(player_core::ApplyAudioMenuChoice(state, Command(19), phones));

    settings.MVisualPluginOff = true;
    // Names are compared with case, so "Spectrum" is refused, and the refusal must not turn
    // visualisations back on.
    EXPECT_FALSE(player_core::ApplyAudioMenuChoice(state, Command(14, "Spectrum"), speakers));
    EXPECT_TRUE(settings.MVisualPluginOff);
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(14, "vuMeter"), speakers));
    EXPECT_FALSE(settings.MVisualPluginOff);
    EXPECT_EQ(settings.AudioVisualizationEffect, L"vuMeter");
    // The vuMeter choice has just cleared the off flag, so this toggle sets it again.
    EXPECT_TRUE(player_core::ApplyAudioMenuChoice(state, Command(33), speakers));
    EXPECT_TRUE(settings.MVisualPluginOff);
    // 22 is not an audio menu command here and falls to the default branch, whatever the output
    // can do.
    EXPECT_FALSE(player_core::ApplyAudioMenuChoice(state, Command(22), both));
}

TEST(ApplyAudioOutputRules, ClearWhatTheOutputLacks) {
    // Capabilities are given in the order headphones, spdif, hdmi. The third row has both
    // passthroughs on and supported, so S/PDIF stays and HDMI goes; the last two bring the modes 7
    // and -1 back to 0.
    struct Row {
        AudioOutputCapabilities capabilities;
        bool spdif, hdmi;
        int32_t mode;
        bool want_spdif, want_hdmi;
        int32_t want_mode;
    } rows[] = {
        {{false, false, false}, true, true, 1, false, false, 0},
        {{false, false, true}, false, true, 2, false, true, 0},
        {{false, true, true}, true, true, 0, true, false, 0},
        {{true, false, false}, false, false, 2, false, false, 2},
        {{true, false, false}, false, false, 7, false, false, 0},
        {{true, false, false}, false, false, -1, false, false, 0},
    };
    for (const Row& row : rows) {
        // A new state for each row, so nothing cleared by one row can hide a failure in the next.
        player_core::PlayerState state;
        state.settings.AudioSPDIF = row.spdif;
        state.settings.AudioHDMIPassthrough = row.hdmi;
        state.settings.AudioHeadphoneMode = row.mode;
        player_core::ApplyAudioOutputRules(state, row.capabilities);
        EXPECT_EQ(state.settings.AudioSPDIF, row.want_spdif);
        EXPECT_EQ(state.settings.AudioHDMIPassthrough, row.want_hdmi);
        EXPECT_EQ(state.settings.AudioHeadphoneMode, row.want_mode);
    }
}

TEST(Visualizations, ExactNames) {
    EXPECT_NE(FindVisualization("scope"), nullptr);
    EXPECT_EQ(FindVisualization("Scope"), nullptr);
    EXPECT_EQ(CurrentVisualizationName(nullptr), "spectrum");
    render_context player;
    player.settings.AudioVisualizationEffect = L"Spectrum";
    // A stored name in the wrong case counts as unknown and gives an empty result. Only clearing
    // the setting brings back the default.
    EXPECT_EQ(CurrentVisualizationName(&player), "");
    player.settings.AudioVisualizationEffect.clear();
    EXPECT_EQ(CurrentVisualizationName(&player), "spectrum");
}

class AudioActionsTest : public menu_actions_test::PlayerFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first; the endpoints are then replaced with the three that
        // these tests choose by id.
        PlayerFixture::SetUp();
        fake_core_audio::system().endpoints = {{L"{speakers}", false, L"Speakers", 1u, false},
                                               {L"{optical}", false, L"Optical", 8u, false},
                                               {L"{phones}", false, L"Phones", 3u, false}};
        // With no id chosen, the speakers are the output. In the tests below they support neither
        // S/PDIF nor headphone modes.
        fake_core_audio::system().default_index = 0;
    }
    // As a member, the fake is constructed before SetUp fills in its endpoints and is destroyed
    // together with the test object.
    fake_core_audio::Installed fake_;
};

TEST_F(AudioActionsTest, ResolveUsesTheChosenOutput) {
    player_->settings.FilterAudioOutId = L"{speakers}";
    player_->settings.AudioSPDIF = true;
    player_->settings.AudioHeadphoneMode = 1;
    ResolveAudioOutput(player_.get());
    EXPECT_FALSE(player_->settings.AudioSPDIF);
    EXPECT_EQ(player_->settings.AudioHeadphoneMode, 0);
    player_->settings.FilterAudioOutId = L"{optical}";
    // The first resolve cleared the setting, so it has to be turned on again before the optical
    // output is tried.
    player_->settings.AudioSPDIF = true;
    EXPECT_TRUE(IsSpdifPassthroughActive(player_.get()));
    // The HDMI setting was never turned on and S/PDIF is active, and either one is enough for
    // false.
    EXPECT_FALSE(IsHdmiPassthroughActive(player_.get()));
}

TEST_F(AudioActionsTest, ReopenKeepsTimeAndPause) {
    player_->settings.FilterAudioOutId = L"{optical}";
    player_->settings.AudioSPDIF = true;
    player_->current_path = L"C:\\m\\film.mkv";
    player_->subtitle_file = L"C:\\m\\film.srt";
    player_->repeat_a_ms = 1000;
    player_->repeat_b_ms = 2000;
    player_->video_output_seen = 1;
    fake_vlc::script().state = libvlc_Paused;
    // The script counts in microseconds and the player in milliseconds, so 42000000 here is
    // expected as 42000 below.
    fake_vlc::script().time_us = 42000000;
    ASSERT_TRUE(ReopenWithPassthrough(player_.get()));
    EXPECT_EQ(player_->resume_pending, 1);
    EXPECT_EQ(player_->resume_time_ms, 42000);
    EXPECT_EQ(player_->resume_pause, 1);
    EXPECT_EQ(player_->repeat_a_ms, -1);
    EXPECT_EQ(player_->repeat_b_ms, -1);
    EXPECT_EQ(player_->video_output_seen, 0);
    EXPECT_EQ(player_->subtitle_file_pending, 1);
    // S/PDIF has to reach libVLC as an option of the reopened media; the setting alone would
    // change nothing in playback.
    EXPECT_NE(CallsOf("libvlc_media_add_option").find("spdif"), std::string::npos);
    EXPECT_NE(CallsOf("libvlc_media_player_add_slave").find("film.srt, select"), std::string::npos);

    // The media player still exists here, so it is the empty path alone that makes the reopen
    // fail.
    player_->current_path.clear();
    EXPECT_FALSE(ReopenWithPassthrough(player_.get()));
}

TEST_F(AudioActionsTest, HeadphoneMixModes) {
    struct Row {
        const wchar_t* output;
        int32_t mode;
        const char* mix;
        const char* osd;
    } rows[] = {
        {L"{phones}", 1, "5", "Wyjście audio: Phones (Multichannel)"},
        {L"{phones}", 2, "2", "Wyjście audio: Phones (Binaural)"},
        {L"{phones}", 0, "0", ""},
        {L"{speakers}", 1, "0", ""},
    };
    for (const Row& row : rows) {
        // Earlier calls and OSD text are dropped so that each row is judged only by what it causes
        // itself.
        fake_vlc::ClearCalls();
        player_->osd_text.clear();
        player_->settings.FilterAudioOutId = row.output;
        player_->settings.AudioHeadphoneMode = row.mode;
        ApplyHeadphoneMode(player_.get());
        // The call is expected in every row, also with mix 0: on the speakers mode 1 sends 0 and
        // shows no notice.
        EXPECT_EQ(CallsOf("libvlc_audio_set_mixmode"), std::string("libvlc_audio_set_mixmode(p1, ") + row.mix + ")");
        EXPECT_EQ(Osd(), row.osd);
    }
}

TEST_F(AudioActionsTest, VisualizationState) {
    struct Row {
        bool audio_only, failed, off, spdif;
        libvlc_state_t state;
        const wchar_t* effect;
        int kind;
    } rows[] = {
        {true, false, false, false, libvlc_Playing, L"scope", 2},
        {true, false, false, false, libvlc_Paused, L"scope", 2},
        {false, false, false, false, libvlc_Playing, L"scope", 0},
        {true, true, false, false, libvlc_Playing, L"scope", 0},
        {true, false, true, false, libvlc_Playing, L"scope", 0},
        {true, false, false, true, libvlc_Playing, L"scope", 0},
        {true, false, false, false, libvlc_Playing, L"Spectrum", 0},
    };
    for (const Row& row : rows) {
        player_->audio_only = row.audio_only;
        player_->playback_failed = row.failed;
        player_->settings.MVisualPluginOff = row.off;
        player_->settings.AudioSPDIF = row.spdif;
        player_->settings.AudioVisualizationEffect = row.effect;
        fake_vlc::script().state = row.state;
        UpdateVisualizationState(player_.get());
        EXPECT_EQ(player_->visualization_kind.load(), row.kind);
    }
}

TEST_F(AudioActionsTest, MuteUnderPassthroughShowsTheNotice) {
    player_->settings.FilterAudioOutId = L"{optical}";
    player_->settings.AudioSPDIF = true;
    ToggleMute(player_.get());
    // Under passthrough the mute command must not reach libVLC at all; only the notice appears.
    EXPECT_EQ(CallsOf("libvlc_audio_toggle_mute"), "");
    EXPECT_EQ(Osd(), "S/PDIF - brak regulacji głośności");
    player_->settings.AudioSPDIF = false;
    ToggleMute(player_.get());
    // The recorded calls were not cleared in between, so exactly one entry also shows that the
    // first attempt sent nothing.
    EXPECT_EQ(CallsOf("libvlc_audio_toggle_mute"), "libvlc_audio_toggle_mute(p1)");
}

}  // namespace
