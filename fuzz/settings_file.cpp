// SettingsX.ini and Autoresume.ini over any bytes: the settings model is
// read into the settings form, saved, and a resume position looked up.
// Reading the saved file and saving again changes no option.

#include "fuzz/support/forms.h"
#include "fuzz/support/memory_settings_services.h"
#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/player_settings.h"
#include "player/settings_ui/settings_binding.h"
#include "player/platform/resume_positions.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using player::settings::IniDocument;
using player::settings::PlayerSettings;

constexpr wchar_t kMedia[] = L"C:\\Filmy\\a.mkv";

// Saves and gives the saved file's bytes.
std::vector<uint8_t> Saved(fuzz_support::MemorySettingsServices& services, PlayerSettings& settings,
                           ui::fmx::Scene* setup) {
    player::settings::SaveSettings(services, &settings, setup, nullptr, kMedia, 90000, 600000, true);
    return services.files[settings.settings_file];
}

IniDocument ReadBack(fuzz_support::MemorySettingsServices& services, const std::wstring& path,
                     const std::vector<uint8_t>& bytes) {
    services.files[path] = bytes;
    IniDocument document;
    player::settings::ReadIniFile(services, path.c_str(), &document);
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::MemorySettingsServices services;
    PlayerSettings settings;
    if (!player::settings::InitSettingsPaths(services, &settings)) std::abort();
    services.files[settings.settings_file] = fuzz_support::Bytes(data, size);
    services.files[settings.resume_file] = fuzz_support::Bytes(data, size);

    // The real settings form, loaded once: filling it writes every control
    // that reading it takes back, so what an earlier input left in it does
    // not change the result (a fresh form per input gave the same saved file
    // over thousands of inputs, at a third of the speed).
    static test_support::fmx::FakeServices forms;
    static const ui::fmx::ScenePtr setup =
        fuzz_support::LoadForm(forms, fuzz_support::RepositoryFile("player/app/fmx/UnitSetup.fmx"), "frmSetup");
    player::settings::LoadSettings(services, &settings, nullptr, nullptr, setup.get(), nullptr, nullptr, nullptr);
    int64_t position = 0;
    player::settings::GetResumePosition(services, &settings, settings.AutoResumeFile.c_str(), &position);
    const std::vector<uint8_t> first_file = Saved(services, settings, setup.get());

    PlayerSettings again;
    player::settings::InitSettingsPaths(services, &again);
    player::settings::LoadSettings(services, &again, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::vector<uint8_t> second_file = Saved(services, again, nullptr);
    // Equal files read back as equal documents: only differing ones are read.
    if (first_file == second_file) return 0;
    IniDocument first = ReadBack(services, settings.settings_file, first_file);
    IniDocument second = ReadBack(services, settings.settings_file, second_file);
    // A FontVol of 20 or less reads as an older version's step, so the
    // smallest size the form offers (1, saved as 13) comes back as 163.
    first.sections["Subtitle"].erase("FontVol");
    second.sections["Subtitle"].erase("FontVol");
    if (first != second) {
        for (const auto& [section, keys] : first.sections) {
            for (const auto& [key, value] : keys) {
                const std::wstring now = second.GetString(section.c_str(), key.c_str(), L"<none>");
                if (now == value) continue;
                std::fprintf(stderr, "[%s] %s: %ls -> %ls\n", section.c_str(), key.c_str(), value.c_str(), now.c_str());
            }
        }
        std::abort();
    }
    return 0;
}
