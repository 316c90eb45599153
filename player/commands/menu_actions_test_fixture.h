#pragma once

// A player over the fake libVLC (player p1) and a fixed shell clock for the
// menu command and action tests.

#include "player/app/shell_clock.h"
#include "player/playback/vlc_lib.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace menu_actions_test {

inline constexpr uint64_t kNow = 100000;

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fake_vlc::Reset();
        instance_ = vlc_lib::CreateInstance();
        player_ = std::make_unique<render_context>();
        player_->vlc_instance = instance_;
        player_->media_player = vlc_lib::CreatePlayer(instance_);
        ASSERT_NE(player_->media_player, nullptr);
        // Saves go to a folder of the test's own.
        player::settings::PlayerSettings& settings = player_->settings;
        settings.settings_folder = folder_.path().wstring() + L"\\";
        settings.settings_file = settings.settings_folder + L"SettingsX.ini";
        settings.resume_file = settings.settings_folder + L"Autoresume.ini";
        settings.playlist_file = settings.settings_folder + L"PlayList.pls";
        settings.language_folder = settings.settings_folder;
        player_windows::SetShellClockForTesting([] { return kNow; });
        fake_vlc::ClearCalls();
    }
    void TearDown() override {
        player_windows::SetShellClockForTesting(nullptr);
        vlc_lib::ReleasePlayer(player_->media_player);
        player_->media_player = nullptr;
        player_.reset();
        vlc_lib::ReleaseInstance(instance_);
    }
    // Calls of the fake starting with the prefix, joined by "; ".
    static std::string CallsOf(const std::string& prefix) {
        std::string out;
        for (const std::string& call : fake_vlc::CallsStartingWith(prefix)) out += (out.empty() ? "" : "; ") + call;
        return out;
    }
    std::string Osd() const { return vlc_lib::WideToUtf8(player_->osd_text); }

    test_support::TempDir folder_;
    libvlc_instance_t* instance_ = nullptr;
    std::unique_ptr<render_context> player_;
};

}  // namespace menu_actions_test
