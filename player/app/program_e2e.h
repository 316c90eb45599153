#pragma once

// The fixture of the end-to-end cases: the prerequisites, and the settings
// folder removed before each case (seeded on request) and after it. The
// folder is machine-wide, so the cases hold the devurorov_instance lock.

#include "test_support/player_client/player_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

class PlayerProgramTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(player_client::PrerequisitesBuilt(&why)) << why;
        folder_ = player_client::SettingsFolder();
        ASSERT_FALSE(folder_.empty());
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void Seed(const std::string& settings) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / L"SettingsX.ini", std::ios::binary) << settings;
    }

    std::filesystem::path folder_;
};
