// A language file over any bytes: its texts go into a small panel (also in
// the settings form's place, which keeps inputs fast), the message
// translations are looked up as texts and as formats.

#include "fuzz/support/forms.h"
#include "fuzz/support/memory_settings_services.h"
#include "player/platform/localized_text.h"
#include "player/platform/player_settings.h"
#include "player/settings_ui/ui_language.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::MemorySettingsServices services;
    player::settings::PlayerSettings settings;
    if (!player::settings::InitSettingsPaths(services, &settings)) std::abort();
    settings.SelLang = L"english";
    services.files[settings.language_folder + L"english.ini"] = fuzz_support::Bytes(data, size);

    test_support::fmx::FakeServices forms;
    const std::string& form = fuzz_support::RepositoryFile("fuzz/corpus/form_loader/panel.fmx");
    // One scene in both places: the same form was loaded twice before.
    const ui::fmx::ScenePtr panel = fuzz_support::LoadForm(forms, form, "PanelTopMenu");
    player::settings::LoadUiLanguage(services, &settings, panel.get(), nullptr, panel.get(), nullptr, nullptr,
                                     nullptr);
    player::settings::TranslateScene(services, &settings, panel.get(), "OpenURL");

    for (const auto& [key, text] : settings.translations) {
        (void)player::settings::LocalizedText(&settings, key.c_str(), L"x");
        (void)player::settings::LocalizedFormat(&settings, key.c_str(), L"%d / %s (%.1f%%)");
        (void)player::settings::HasSameConversions(text.c_str(), L"%ls %I64d %5.2f %c");
    }
    return 0;
}
