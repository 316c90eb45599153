// SettingsX.ini and Autoresume.ini over any bytes: the settings model is
// read into the settings form, saved again and a resume position looked up.

#include "fuzz/support/forms.h"
#include "fuzz/support/memory_settings_services.h"
#include "player/platform/player_settings.h"
#include "player/platform/resume_positions.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::MemorySettingsServices services;
    player::settings::PlayerSettings settings;
    if (!player::settings::InitSettingsPaths(services, &settings)) std::abort();
    services.files[settings.settings_file] = fuzz_support::Bytes(data, size);
    services.files[settings.resume_file] = fuzz_support::Bytes(data, size);

    test_support::fmx::FakeServices forms;
    const ui::fmx::ScenePtr setup = fuzz_support::LoadForm(
        forms, fuzz_support::RepositoryFile("player/app/fmx/UnitSetup.fmx"), "frmSetup");
    player::settings::LoadSettings(services, &settings, nullptr, nullptr, setup.get(), nullptr, nullptr, nullptr);
    int64_t position = 0;
    player::settings::GetResumePosition(services, &settings, settings.AutoResumeFile.c_str(), &position);
    player::settings::SaveSettings(services, &settings, setup.get(), nullptr, L"C:\\Filmy\\a.mkv", 90000, 600000,
                                   true);
    return 0;
}
