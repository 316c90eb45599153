/*
 * Moves settings between a PlayerSettings model and the controls of the setup form, colour panel
 * and bottom panel. Tables pairing control names with model members drive both directions for
 * check boxes and sliders, while values that need scaling, clamping or language lookup have their
 * own code. FillSetupDialog builds the language lists from the form's flag images or, failing
 * that, the voiceover table, then selects the stored languages; ReadSetupDialog takes the edited
 * state back through ReadGeneralOptions and ReadServiceOptions. Both directions refresh the
 * visibility of the Polish service groups after the languages are settled.
 */
#include "player/settings_ui/setup_binding.h"

#include "player/platform/language_codes.h"
#include "player/platform/player_settings.h"
#include "player/platform/settings_services.h"
#include "player/platform/text.h"
#include "ui/fmx/node_access.h"
#include "ui/fmx/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace player::settings {

namespace {

constexpr char kFlagList[] = "ImageFlag";

using platform::EqualsIgnoreCase;
using platform::LowerCase;

// Entry names of the form's flag list; false when there is no such list.
bool FlagNames(ui::fmx::Scene* setup, std::vector<std::wstring>* names) {
    return ui::fmx::get_image_list_names(setup, kFlagList, names);
}

// Ties a control name to a bool member, so one table row serves both FillChecks and ReadChecks and
// the two directions cannot drift apart.
struct CheckBinding {
    const char* control;
    bool PlayerSettings::*member;
};

constexpr CheckBinding kGeneralChecks[] = {
    {"COneWindow", &PlayerSettings::OneWindow},
    {"CStopAfterMin", &PlayerSettings::StopAfterMin},
    {"CFullScreenStart", &PlayerSettings::FullScreenStart},
    {"CBright", &PlayerSettings::Bright},
    {"cShowPreview", &PlayerSettings::ShowPreview},
    {"CRemoteOn", &PlayerSettings::RemoteOn},
};

// Kept apart from the general checks because ReadServiceOptions can be called without the rest of
// the dialog.
constexpr CheckBinding kServiceChecks[] = {
    {"CSubOS", &PlayerSettings::CSubOS},
    {"CSubOS2", &PlayerSettings::CSubOS2},
    {"CSubNapisy24Check", &PlayerSettings::CSubNapisy24Check},
    {"CSubNapisy24Upl", &PlayerSettings::CSubNapisy24Upl},
    {"CSubNapiCheck", &PlayerSettings::CSubNapiCheck},
    {"CSubNapiKill", &PlayerSettings::CSubNapiKill},
    {"CSubNapiUpl", &PlayerSettings::CSubNapiUpl},
};

// Read back by the settings save only.
constexpr CheckBinding kOtherChecks[] = {
    {"cAutoStartNextFile", &PlayerSettings::AutoStartNextFile},
    {"CIQLoadTXT", &PlayerSettings::IQLoadTXT},
    {"chkVorizuInsertAudioTrack", &PlayerSettings::cVorizuInsertAudioTrack},
};

// Like CheckBinding, but for double members, which are passed to and from the control without
// scaling or rounding.
struct SliderBinding {
    const char* control;
    double PlayerSettings::*member;
};

constexpr SliderBinding kColourSliders[] = {
    {"SliderBright", &PlayerSettings::Brightness},
    {"SliderContrast", &PlayerSettings::Contrast},
    {"SliderSaturation", &PlayerSettings::Saturation},
};

// Each share of the subtitle size control stands for 12.5 size units.
constexpr double kFontVolStep = 12.5;
// Upper limit of the SpeechAIVolume control, applied both when filling it and when reading it
// back.
constexpr int32_t kMaxNarrationVolume = 200;

// Rounded half away from zero, saturated to the int32 range (NaN gives 0).
int32_t RoundToInt(double value) {
    // NaN has to be caught first: it compares false with both limits, so std::clamp would pass it
    // on to std::lround, which has no defined result for it.
    if (std::isnan(value)) return 0;
    // Limiting comes before rounding because long has 32 bits on Windows, so std::lround could not
    // represent a larger result. For example, 3e9 becomes 2147483647.
    const double limited = std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                      static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(std::lround(limited));
}

void FillChecks(ui::fmx::Scene* setup, const PlayerSettings& settings, std::span<const CheckBinding> checks) {
    for (const CheckBinding& check : checks) ui::fmx::set_node_checked(setup, check.control, settings.*check.member);
}

void ReadChecks(ui::fmx::Scene* setup, PlayerSettings& settings, std::span<const CheckBinding> checks) {
    for (const CheckBinding& check : checks) ui::fmx::get_node_checked(setup, check.control, &(settings.*check.member));
}

// Writes *out only when the control could be read, so callers keep their previous value on
// failure.
bool ReadRoundedValue(ui::fmx::Scene* scene, const char* control, int32_t* out) {
    double value = 0;
    if (!ui::fmx::get_node_value(scene, control, &value)) return false;
    *out = RoundToInt(value);
    return true;
}

// Selects the item whose value equals `code` ignoring case; false when none.
bool SelectCodeIgnoringCase(ui::fmx::Scene* setup, const char* combo, const std::vector<std::wstring>& codes,
                            const std::wstring& code) {
    for (size_t i = 0; i < codes.size(); ++i) {
        // The position in codes serves as the item index, so codes must be the same list, in the
        // same order, that filled the combo. The result is that of set_combo_index, so a failed
        // selection also sends the caller to its text fallback.
        if (EqualsIgnoreCase(codes[i], code)) return ui::fmx::set_combo_index(setup, combo, static_cast<int32_t>(i));
    }
    return false;
}

// Builds entries straight from the voiceover table, in table order; the image index -1 stands for
// no flag.
std::vector<SubtitleLanguageEntry> VoiceoverEntries() {
    std::vector<SubtitleLanguageEntry> entries;
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) entries.push_back({row.label, row.code, -1});
    return entries;
}

// The entries for the form's flag names (null: the form has no flag list).
std::vector<SubtitleLanguageEntry> EntriesForFlags(platform::SettingsServices& services,
                                                   const std::vector<std::wstring>* flags) {
    if (flags == nullptr) return VoiceoverEntries();
    std::vector<SubtitleLanguageEntry> entries;
    std::vector<std::wstring> sort_keys;
    for (size_t i = 0; i < flags->size(); ++i) {
        const std::wstring& flag = (*flags)[i];
        // Flag names are mostly used as language codes, but "ua" becomes the language code "uk".
        // "pb" stays the stored code and is replaced by "pt-BR" only for the name lookup below.
        // Both comparisons are case-sensitive.
        std::wstring code = flag == L"ua" ? L"uk" : flag;
        std::wstring name = services.LocaleDisplayName(code == L"pb" ? L"pt-BR" : code);
        // A flag without a display name is left out. Later entries still get the right picture
        // because the image index is the flag's position in the form's list, not the entry's
        // position here.
        if (name.empty()) continue;
        // The key must be taken before name is moved into the entry on the next line; both vectors
        // grow together, so equal indexes belong together.
        sort_keys.push_back(LowerCase(name));
        entries.push_back({std::move(name), std::move(code), static_cast<int32_t>(i)});
    }
    // A flag list from which no name could be resolved is treated like a missing one, rather than
    // giving an empty combo.
    if (entries.empty()) return VoiceoverEntries();
    // By name ignoring case; equal names keep the list's order.
    std::vector<size_t> order(entries.size());
    // Indexes are sorted instead of entries, so the lower-cased keys are computed once and still
    // match their entries during the sort.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sort_keys[a] < sort_keys[b]; });
    std::vector<SubtitleLanguageEntry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs exactly once in order, so no entry is moved from twice.
    for (const size_t i : order) sorted.push_back(std::move(entries[i]));
    return sorted;
}

void FillSubtitleLanguages(platform::SettingsServices& services, const PlayerSettings& settings,
                           ui::fmx::Scene* setup, const std::vector<std::wstring>* flags) {
    std::vector<std::wstring> names;
    std::vector<std::wstring> codes;
    std::vector<int32_t> images;
    // The three vectors stay parallel: position i holds the name, code and image of the same combo
    // item.
    for (SubtitleLanguageEntry& entry : EntriesForFlags(services, flags)) {
        names.push_back(std::move(entry.name));
        codes.push_back(std::move(entry.code));
        images.push_back(entry.image_index);
    }
    ui::fmx::set_combo_items_with_values(setup, "CSubLang", names, codes);
    ui::fmx::set_combo_item_images(setup, "CSubLang", kFlagList, images);
    // With no stored language the combo shows the interface language; the model itself is not
    // changed here.
    const std::wstring shown = settings.CSubLang.empty() ? services.UiLanguageCode() : settings.CSubLang;
    if (!SelectCodeIgnoringCase(setup, "CSubLang", codes, shown)) {
        // Reached when no item could be selected, for example for a stored code that has no entry
        // in the list.
        ui::fmx::set_node_text(setup, "CSubLang", VoiceoverLanguageLabel(services, settings.CSubLang));
    }
}

void FillVoiceoverLanguages(platform::SettingsServices& services, const PlayerSettings& settings,
                            ui::fmx::Scene* setup, const std::vector<std::wstring>* flags) {
    // Lower-cased copies keep the order of the flag list, so a position found here is also the
    // image index.
    std::vector<std::wstring> folded_flags;
    if (flags != nullptr) {
        folded_flags.reserve(flags->size());
        for (const std::wstring& flag : *flags) folded_flags.push_back(LowerCase(flag));
    }
    std::vector<std::wstring> labels;
    std::vector<std::wstring> codes;
    std::vector<int32_t> images;
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) {
        labels.push_back(row.label);
        codes.push_back(row.code);
        const auto flag = std::find(folded_flags.begin(), folded_flags.end(), LowerCase(row.flag));
        // With the flags "DE" and "PL", a row whose flag is "pl" gets image 1, and a row whose
        // flag is not in the list gets -1. Without a flag list, every row gets -1.
        images.push_back(flag != folded_flags.end() ? static_cast<int32_t>(flag - folded_flags.begin()) : -1);
    }
    ui::fmx::set_combo_items_with_values(setup, "cVorizuLang", labels, codes);
    ui::fmx::set_combo_item_images(setup, "cVorizuLang", kFlagList, images);
    // The stored value may be a label as well as a code, so it is reduced to a code before it is
    // compared with the row codes.
    const std::wstring shown =
        settings.cVorizuLang.empty() ? services.UiLanguageCode() : LanguageCodeFromLabel(settings.cVorizuLang);
    if (!SelectCodeIgnoringCase(setup, "cVorizuLang", codes, shown)) {
        ui::fmx::set_node_text(setup, "cVorizuLang", VoiceoverLanguageLabel(services, shown));
    }
}

bool IsPolish(const std::wstring& text) { return IsPolishLanguageName(text.c_str(), text.size()); }

}  // namespace

// Copies the model into the form and does nothing if either is null. The flag list is read once
// and shared by both language combos.
void FillSetupDialog(platform::SettingsServices& services, const PlayerSettings* settings, ui::fmx::Scene* setup) {
    if (settings == nullptr || setup == nullptr) return;
    FillChecks(setup, *settings, kGeneralChecks);
    // Only the chosen one of the two controls is set. ReadGeneralOptions looks at SnapShotDest2
    // alone, so that control's state decides the member's value.
    ui::fmx::set_node_checked(setup, settings->SnapShotDest ? "SnapShotDest2" : "SnapShotDest1", true);
    FillChecks(setup, *settings, kOtherChecks);
    FillChecks(setup, *settings, kServiceChecks);

    ui::fmx::set_node_value(setup, "ButtonSkipBack", settings->SkipBackTime);
    // The control counts whole steps: a FontVol of 100 shows as 8, and 110 gives 8.8, which shows
    // as 9.
    ui::fmx::set_node_value(setup, "FontVol", std::round(settings->FontVol / kFontVolStep));
    // AITrackVolumeDiv is how far the narration lies below the main volume: volume 100 with a
    // difference of 30 shows 70, and a negative difference makes the narration louder. The
    // subtraction is done in 64 bits so that extreme stored values cannot overflow.
    const int64_t narration = static_cast<int64_t>(settings->Volume) - settings->AITrackVolumeDiv;
    ui::fmx::set_node_value(setup, "SpeechAIVolume",
                            static_cast<double>(std::clamp<int64_t>(narration, 0, kMaxNarrationVolume)));

    ui::fmx::set_node_text(setup, "ESubOSUser", settings->ESubOSUser);
    ui::fmx::set_node_text(setup, "ESubOSPass", settings->ESubOSPass);

    ui::fmx::set_combo_items(setup, "EFontName", services.InstalledFontFamilies());
    ui::fmx::set_node_text(setup, "EFontName", settings->FontFamily);
    ui::fmx::set_node_font_family(setup, "PanelWzor", settings->FontFamily.c_str());

    std::vector<std::wstring> flags;
    // The pointer passed on is null only when the form has no flag list, which keeps that case
    // distinct from a list that exists but is empty.
    const bool has_flags = FlagNames(setup, &flags);
    FillSubtitleLanguages(services, *settings, setup, has_flags ? &flags : nullptr);
    FillVoiceoverLanguages(services, *settings, setup, has_flags ? &flags : nullptr);
    UpdatePolishServiceGroups(settings, setup, IsPolish(services.UiLanguageCode()));

    ui::fmx::set_node_text(setup, "eDadoriZIUserEmail", settings->eDadoriZIUserEmail);
    ui::fmx::set_node_text(setup, "eDadoriZIUserCode", settings->eDadoriZIUserCode);
}

// Returns the skip-back time after reading, or 0 for null settings, so a caller can use the new
// value at once.
int32_t ReadGeneralOptions(PlayerSettings* settings, ui::fmx::Scene* setup) {
    if (settings == nullptr) return 0;
    ReadChecks(setup, *settings, kGeneralChecks);
    ui::fmx::get_node_checked(setup, "SnapShotDest2", &settings->SnapShotDest);
    ReadRoundedValue(setup, "ButtonSkipBack", &settings->SkipBackTime);
    return settings->SkipBackTime;
}

// Reads the service accounts, checks and languages. The caller passes polish, which says whether
// the interface language is Polish, as no services object is available here.
void ReadServiceOptions(PlayerSettings* settings, ui::fmx::Scene* setup, bool polish) {
    if (settings == nullptr) return;
    ReadChecks(setup, *settings, kServiceChecks);
    ui::fmx::get_node_text(setup, "ESubOSUser", &settings->ESubOSUser);
    ui::fmx::get_node_text(setup, "ESubOSPass", &settings->ESubOSPass);
    // The current value is the fallback, so a combo that yields nothing does not erase the stored
    // language.
    settings->CSubLang = LanguageCodeFromLabel(ReadComboText(setup, "CSubLang", settings->CSubLang));
    settings->cVorizuLang = LanguageCodeFromLabel(ReadComboText(setup, "cVorizuLang", settings->cVorizuLang));
    // Has to follow the two language reads, because the group visibility depends on the values
    // just stored.
    UpdatePolishServiceGroups(settings, setup, polish);
}

// Reads the whole form into the model by running the two partial readers first and then the fields
// that only a full save needs. The Volume member is used but never changed.
void ReadSetupDialog(platform::SettingsServices& services, PlayerSettings* settings, ui::fmx::Scene* setup) {
    if (settings == nullptr) return;
    ReadGeneralOptions(settings, setup);
    ReadServiceOptions(settings, setup, IsPolish(services.UiLanguageCode()));
    ReadChecks(setup, *settings, kOtherChecks);
    ReadRoundedValue(setup, "ButtonSkipBack", &settings->SkipBackTime);
    int32_t font_steps = 0;
    // Turns steps back into size units: 8 gives 100, while 9 gives 112.5, which is stored as 113.
    if (ReadRoundedValue(setup, "FontVol", &font_steps)) settings->FontVol = RoundToInt(font_steps * kFontVolStep);
    // Without a form the stored difference must stay as it is; otherwise the clamping below could
    // rewrite it although the user had edited nothing.
    if (setup != nullptr) {
        int64_t narration = static_cast<int64_t>(settings->Volume) - settings->AITrackVolumeDiv;
        int32_t control = 0;
        // If the control cannot be read, the narration level derived from the model is kept,
        // though it is still clamped.
        if (ReadRoundedValue(setup, "SpeechAIVolume", &control)) narration = control;
        narration = std::clamp<int64_t>(narration, 0, kMaxNarrationVolume);
        // Reverses the calculation in FillSetupDialog: with volume 100, a control value of 130 is
        // stored as -30.
        settings->AITrackVolumeDiv = static_cast<int32_t>(settings->Volume - narration);
    }
    ui::fmx::get_node_text(setup, "EFontName", &settings->FontFamily);
    // Ensures the model holds a usable font name even when the field was cleared.
    if (settings->FontFamily.empty()) settings->FontFamily = L"Arial";
    ui::fmx::get_node_text(setup, "eDadoriZIUserEmail", &settings->eDadoriZIUserEmail);
    ui::fmx::get_node_text(setup, "eDadoriZIUserCode", &settings->eDadoriZIUserCode);
}

void FillColourSliders(const PlayerSettings* settings, ui::fmx::Scene* colour_panel) {
    if (settings == nullptr) return;
    for (const SliderBinding& slider : kColourSliders) {
        ui::fmx::set_node_value(colour_panel, slider.control, settings->*slider.member);
    }
}

// Counterpart of FillColourSliders over the same table; each control's value goes directly into
// the member.
void ReadColourSliders(PlayerSettings* settings, ui::fmx::Scene* colour_panel) {
    if (settings == nullptr) return;
    for (const SliderBinding& slider : kColourSliders) {
        ui::fmx::get_node_value(colour_panel, slider.control, &(settings->*slider.member));
    }
}

void FillRepeatButton(const PlayerSettings* settings, ui::fmx::Scene* bottom_panel) {
    if (settings == nullptr) return;
    ui::fmx::set_button_pressed(bottom_panel, "BtRepeat", settings->repeat1, settings->repeat2);
}

// Tries the value of the selected item first, then the text shown in the control, for instance
// text set because no item matched, and finally the fallback.
std::wstring ReadComboText(ui::fmx::Scene* scene, const char* name, const std::wstring& fallback) {
    std::wstring text;
    if (scene != nullptr && ui::fmx::get_combo_value(scene, name, &text) && !text.empty()) return text;
    // The result of get_node_text is not checked, so the fallback is put in place beforehand; this
    // also discards anything the combo lookup left in text.
    text = fallback;
    ui::fmx::get_node_text(scene, name, &text);
    return text;
}

// One Polish language among the interface, the selected menu language, the subtitle language and
// the voiceover language is enough to show both groups. With null settings, polish alone decides.
void UpdatePolishServiceGroups(const PlayerSettings* settings, ui::fmx::Scene* scene, bool polish) {
    const bool visible = polish || (settings != nullptr && (IsPolish(settings->SelLang) ||
                                                            IsPolish(settings->CSubLang) ||
                                                            IsPolish(settings->cVorizuLang)));
    ui::fmx::set_node_visible(scene, "GSubNapisy24", visible);
    ui::fmx::set_node_visible(scene, "GSubNapi", visible);
}

// Uses the same builder as the CSubLang combo, so for the same form and services the entries come
// in the order the dialog shows.
std::vector<SubtitleLanguageEntry> SubtitleLanguageEntries(platform::SettingsServices& services,
                                                           ui::fmx::Scene* setup) {
    std::vector<std::wstring> flags;
    return EntriesForFlags(services, FlagNames(setup, &flags) ? &flags : nullptr);
}

// Position i matches entry i of SubtitleLanguageEntries, so an index into one list is valid in the
// other.
std::vector<std::wstring> SubtitleLanguageCodes(platform::SettingsServices& services, ui::fmx::Scene* setup) {
    std::vector<std::wstring> codes;
    for (SubtitleLanguageEntry& entry : SubtitleLanguageEntries(services, setup)) codes.push_back(std::move(entry.code));
    return codes;
}

// Reduces a label to a language code in three steps: a code in parentheses wins, then a voiceover
// table label that matches ignoring case.
std::wstring LanguageCodeFromLabel(const std::wstring& label) {
    std::wstring code = CodeInParentheses(label);
    if (!code.empty()) return code;
    for (const VoiceoverLanguageRow& row : VoiceoverLanguageTable()) {
        if (EqualsIgnoreCase(label, row.label)) return row.code;
    }
    // Text that neither step recognises is returned unchanged, which lets callers pass a value
    // that is already a bare code.
    return label;
}

}  // namespace player::settings
