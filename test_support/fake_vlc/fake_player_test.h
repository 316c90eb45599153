#pragma once

// A test fixture over the fake libVLC: a fresh script, one instance and one
// player (named p1), and an empty call record when the test body starts.
// The player and the instance are released after the test body.

#include "player/playback/vlc_lib.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

namespace fake_vlc {

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        instance_ = vlc_lib::CreateInstance();
        player_ = vlc_lib::CreatePlayer(instance_);
        ASSERT_NE(player_, nullptr);
        Reset();
    }
    void TearDown() override {
        vlc_lib::ReleasePlayer(player_);
        vlc_lib::ReleaseInstance(instance_);
    }

    libvlc_instance_t* instance_ = nullptr;
    libvlc_media_player_t* player_ = nullptr;
};

}  // namespace fake_vlc
