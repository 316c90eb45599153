/*
 * Rebuilds context-menu submenus in place from lists the caller passes in, and answers the
 * language and output questions those menus depend on. Each filler clears or trims what an earlier
 * fill left before it appends, so the same entry can be filled again and again. Child ids are a
 * fixed prefix plus a track id, a list index or a name. A track's language is normalised, turned
 * into a flag code by TrackLanguageLabel and then looked up as a picture in the player's setup
 * scene. The replaceable source of system language names is the one piece of mutable state held
 * here.
 */
#include "player/commands/menu_fillers.h"

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/language_codes.h"
#include "player/platform/localized_text.h"
#include "player/playback/vlc_lib.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <string_view>
#include <utility>

using player::settings::LocalizedText;

// The second column is the length of the name without its terminator, for example 8 for
// "spectrum", so a renamed row needs its number changed too.
const std::array<VisualizationRow, 4> kVisualizations = {{
    {"spectrum", 8, "VisualizationSpectrum", L"Widmo"},
    {"scope", 5, "VisualizationScope", L"Oscyloskop"},
    {"spectrometer", 12, "VisualizationSpectrometer", L"Spektrometr"},
    {"vuMeter", 7, "VisualizationVuMeter", L"Wska\u017anik VU"},
}};

namespace {

// Language subtag -> flag code, for languages whose flag is not their code.
constexpr std::pair<std::wstring_view, std::wstring_view> kFlagTable[] = {
    {L"af", L"za"},  {L"as", L"in"}, {L"az", L"az"}, {L"be", L"by"},  {L"bn", L"bd"}, {L"bs", L"ba"},
    {L"ca", L"ca"},  {L"cmn", L"zh"}, {L"et", L"et"}, {L"fil", L"ph"}, {L"fo", L"fo"}, {L"ga", L"ie"},
    {L"gu", L"in"},  {L"hy", L"hy"}, {L"is", L"is"}, {L"ka", L"ge"},  {L"kk", L"kk"}, {L"km", L"kh"},
    {L"kn", L"in"},  {L"lo", L"la"}, {L"lt", L"lt"}, {L"lv", L"lv"},  {L"mk", L"mk"}, {L"ml", L"in"},
    {L"mn", L"mn"},  {L"mr", L"in"}, {L"ms", L"my"}, {L"mt", L"mt"},  {L"my", L"mm"}, {L"ne", L"np"},
    {L"or", L"in"},  {L"pa", L"in"}, {L"si", L"lk"}, {L"sq", L"sq"},  {L"sw", L"tz"}, {L"ta", L"in"},
    {L"te", L"te"},  {L"tg", L"tj"}, {L"tl", L"ph"}, {L"uk", L"ua"},  {L"ur", L"pk"}, {L"uz", L"uz"},
    {L"yue", L"hk"},
};
// Adding or dropping a row stops the build until this count is changed as well.
static_assert(std::size(kFlagTable) == 43);

// A field whose Windows call fails stays empty, and IsPolishSystemLanguage takes an empty name as
// not Polish.
SystemLanguageNames SystemLanguageNamesFromWindows() {
    SystemLanguageNames names;
    wchar_t language[8] = {};
    // GetUserDefaultUILanguage gives a LANGID while GetLocaleInfoW takes an LCID, hence the
    // MAKELCID with the default sort order.
    if (GetLocaleInfoW(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), LOCALE_SISO639LANGNAME, language,
                       static_cast<int>(std::size(language))) > 0) {
        names.ui_language = language;
    }
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(locale, static_cast<int>(std::size(locale))) > 0) {
        names.user_locale = locale;
    }
    return names;
}

// Null means that Windows is asked. The pointer is shared by the whole process, so a replacement
// stays in force until null is stored again.
std::atomic<SystemLanguageNamesFunction> system_language_names{nullptr};

// Compares the letters directly, so the result does not depend on the C locale's case rules.
bool IsPlLetters(wchar_t first, wchar_t second) {
    return (first == L'p' || first == L'P') && (second == L'l' || second == L'L');
}

MenuItem MakeItem(std::string id, std::wstring text) {
    MenuItem item;
    item.id = std::move(id);
    item.text = std::move(text);
    return item;
}

MenuItem MakeSeparator() {
    MenuItem item;
    item.separator = true;
    return item;
}

// Erasing comes before the descent, so the loop walks a vector that no longer changes at this
// level. A removed item takes its own children with it, while a parent emptied by the removal
// stays.
void RemovePolishItemsFrom(std::vector<MenuItem>& items) {
    std::erase_if(items, [](const MenuItem& item) { return item.id == "MTxtNapisy24" || item.id == "MNapiprojekt"; });
    for (MenuItem& item : items) RemovePolishItemsFrom(item.children);
}

}  // namespace

void SetSystemLanguageNamesFunctionForTesting(SystemLanguageNamesFunction function) {
    system_language_names.store(function);
}

// The comparisons are case-sensitive and expect a lower-case tag. The Brazilian and traditional
// Chinese tests look at the whole tag and must come before the primary subtag is used: "pt-br"
// would otherwise be looked up as plain "pt", losing "pb".
std::wstring TrackLanguageLabel(const std::wstring& tag) {
    const std::wstring primary = PrimaryLanguageSubtag(tag);
    if (primary.empty()) return {};
    if (tag == L"pt-latn-br" || tag == L"pt-br") return L"pb";
    if (tag == L"zh-tw" || tag.starts_with(L"zh-hant")) return L"tw";
    // This table is asked before the interface languages, so its row wins when both know a
    // language: "uk" gives "ua" here and the loop below is not reached.
    for (const auto& [subtag, flag] : kFlagTable) {
        if (primary == subtag) return std::wstring(flag);
    }
    for (const player::settings::UiLanguageRow& row : player::settings::UiLanguageTable()) {
        if (primary == row.code) return primary;
    }
    return {};
}

// "pb" and "tw" are put in by hand because they come from whole-tag rules and not from a table
// row. Interface codes pass through TrackLanguageLabel, so a language with its own flag row adds
// the flag and not its code. Shared flags such as "in", which several rows give, are added once.
std::vector<std::wstring> LanguageFlagCodes() {
    std::vector<std::wstring> codes = {L"pb", L"tw"};
    const auto add = [&codes](const std::wstring& code) {
        if (!code.empty() && std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
    };
    for (const auto& [subtag, flag] : kFlagTable) add(std::wstring(flag));
    for (const player::settings::UiLanguageRow& row : player::settings::UiLanguageTable()) {
        add(TrackLanguageLabel(row.code));
    }
    return codes;
}

// The code is normalised first because TrackLanguageLabel needs lower-case tags. The fallback
// returns the caller's spelling, not the normalised one.
std::wstring LanguageFlagName(const std::wstring& code) {
    std::wstring flag = TrackLanguageLabel(vlc_lib::NormalizeLanguageCode(code));
    return flag.empty() ? code : flag;
}

void FillTrackSubmenu(render_context* player, MenuItem& entry, const std::vector<vlc_lib::TrackInfo>& tracks,
                      const char* prefix, bool off_entry) {
    // A null player is allowed: the settings and the setup scene are then passed on as null.
    const player::settings::PlayerSettings* settings = player != nullptr ? &player->settings : nullptr;
    const std::wstring disabled_text = LocalizedText(settings, "Disabled", L"Wy\u0142\u0105czone");
    const std::wstring none_text = LocalizedText(settings, "None", L"Brak");
    const std::string base = prefix != nullptr ? prefix : "";

    entry.children.clear();
    entry.enabled = true;
    if (tracks.empty()) {
        if (off_entry) {
            MenuItem off = MakeItem(base + "none", disabled_text);
            off.checked = true;
            entry.children.push_back(std::move(off));
        } else {
            MenuItem empty = MakeItem(base + "empty", none_text);
            empty.enabled = false;
            entry.children.push_back(std::move(empty));
        }
        return;
    }
    if (off_entry) {
        MenuItem off = MakeItem(base + "none", disabled_text);
        // With a selected track in the list the off entry stays unchecked, so the two marks do not
        // appear together.
        off.checked = std::none_of(tracks.begin(), tracks.end(), [](const vlc_lib::TrackInfo& t) { return t.selected; });
        entry.children.push_back(std::move(off));
    }
    // The prefix also tells the kind of track. A caller that changes these strings loses the
    // flags, because no other argument says audio or text.
    const bool audio = base == "__track:audio:";
    const bool text = base == "__track:text:";
    ui::fmx::Scene* setup = player != nullptr ? player->setup_scene.get() : nullptr;
    for (const vlc_lib::TrackInfo& track : tracks) {
        MenuItem child = MakeItem(base + track.id, track.name);
        child.checked = track.selected;
        // A first slash at index 32 marks a text track added from a file: 32 characters, then "/0"
        // for instance. An id such as "spu/2" has its slash at index 3 and so qualifies for a
        // flag.
        const bool flagged = audio || (text && track.id.find('/') != 32);
        if (flagged && !track.language.empty()) {
            const std::wstring code = TrackLanguageLabel(vlc_lib::NormalizeLanguageCode(track.language));
            HBITMAP icon = nullptr;
            int width = 0;
            int height = 0;
            // An empty code skips the lookup, and the icon fields are set after a successful one,
            // so a track without a picture is still listed, just without an icon.
            if (!code.empty() && player_windows::fmx_bridge::get_list_image_bitmap(setup, "ImageFlag", code.c_str(),
                                                                                  &icon, &width, &height)) {
                child.icon = icon;
                child.icon_width = width;
                child.icon_height = height;
            }
        }
        entry.children.push_back(std::move(child));
    }
}

void FillAudioOutputSubmenu(render_context* player, MenuItem& entry, const std::vector<std::wstring>& outputs,
                            const std::wstring& chosen_name) {
    // Refilling relies on the form supplying exactly five fixed children ahead of the generated
    // ones. After a fill with two outputs there are 5 + 1 + 2 = 8 children, and the next fill cuts
    // them back to 5.
    if (entry.children.size() > 5) entry.children.resize(5);
    entry.enabled = true;
    const player::settings::PlayerSettings* settings = player != nullptr ? &player->settings : nullptr;
    MenuItem fallback = MakeItem("__audioout:default", LocalizedText(settings, "WindowsDefault", L"Domy\u015blne Windows"));
    fallback.checked = chosen_name.empty();
    entry.children.push_back(std::move(fallback));
    for (size_t i = 0; i < outputs.size(); ++i) {
        // The id holds the position in `outputs`, so it has meaning only against a list in the
        // same order.
        MenuItem output = MakeItem("__audioout_sys:" + std::to_string(i), outputs[i]);
        // The ordinal comparison ignores case without applying a language's sorting rules. A
        // chosen name that matches no output leaves every generated entry unchecked, the default
        // included.
        output.checked = !chosen_name.empty() && CompareStringOrdinal(chosen_name.c_str(), -1, outputs[i].c_str(), -1,
                                                                      TRUE) == CSTR_EQUAL;
        entry.children.push_back(std::move(output));
    }
}

void FillRecentFilesSubmenu(MenuItem& entry, const std::vector<std::wstring>& files, const std::wstring& empty_text,
                            const std::wstring& clear_text, size_t limit) {
    entry.children.clear();
    entry.enabled = true;
    if (files.empty()) {
        MenuItem empty = MakeItem("__recent:empty", empty_text);
        empty.enabled = false;
        entry.children.push_back(std::move(empty));
    }
    // The index in the id is the position in `files`. A limit of 0 with files present leaves just
    // the separator and an enabled clear entry.
    for (size_t i = 0; i < files.size() && i < limit; ++i) {
        entry.children.push_back(MakeItem("__recent:file:" + std::to_string(i), files[i]));
    }
    entry.children.push_back(MakeSeparator());
    MenuItem clear = MakeItem("__recent:clear", clear_text);
    clear.enabled = !files.empty();
    entry.children.push_back(std::move(clear));
}

void FillVisualizationSubmenu(MenuItem& entry, const std::vector<VisualizationEntry>& visualisations,
                              const std::string& current, bool off, const std::wstring& empty_text) {
    // The old visualisations go first, since that uncovers the separator an earlier fill put
    // before them. The trailing separators can then be dropped and a single one added back, which
    // keeps refills from piling them up. The prefix also matches the "empty" entry.
    std::erase_if(entry.children, [](const MenuItem& item) { return item.id.starts_with("__audio_visual:"); });
    while (!entry.children.empty() && entry.children.back().separator) entry.children.pop_back();
    // A submenu with no entries of its own gets no separator, so it does not open with one.
    if (!entry.children.empty()) entry.children.push_back(MakeSeparator());
    entry.enabled = true;
    for (const VisualizationEntry& visualisation : visualisations) {
        MenuItem item = MakeItem("__audio_visual:" + visualisation.name, visualisation.label);
        item.checked = !off && visualisation.name == current;
        entry.children.push_back(std::move(item));
    }
    if (visualisations.empty()) {
        MenuItem empty = MakeItem("__audio_visual:empty", empty_text);
        empty.enabled = false;
        entry.children.push_back(std::move(empty));
    }
}

// The interface language must be exactly two letters, while the locale may carry a region: "pl"
// and "pl-PL" pass, but "plx-PL" fails because its third character is not a hyphen.
bool IsPolishSystemLanguage() {
    // The pointer is loaded once, so the null test and the call use the same value even if it is
    // replaced in between.
    const SystemLanguageNamesFunction seam = system_language_names.load();
    const SystemLanguageNames names = seam != nullptr ? seam() : SystemLanguageNamesFromWindows();
    if (names.ui_language.size() == 2 && IsPlLetters(names.ui_language[0], names.ui_language[1])) return true;
    const std::wstring& locale = names.user_locale;
    return locale.size() >= 2 && IsPlLetters(locale[0], locale[1]) && (locale.size() == 2 || locale[2] == L'-');
}

bool PolishServicesEnabled(const render_context* player) {
    // Tested before the system language, so a null player gives false on a Polish system too.
    if (player == nullptr) return false;
    if (IsPolishSystemLanguage()) return true;
    const player::settings::PlayerSettings& settings = player->settings;
    // The three settings are visited through pointers, which avoids copying the strings; one
    // Polish name among them is enough.
    for (const std::wstring* name : {&settings.SelLang, &settings.CSubLang, &settings.cVorizuLang}) {
        if (IsPolishLanguageName(name->c_str(), name->size())) return true;
    }
    return false;
}

void RemovePolishServiceItems(std::vector<MenuItem>& items, bool services_enabled) {
    if (!services_enabled) RemovePolishItemsFrom(items);
}

AudioOutputCapabilities GetAudioOutputCapabilities(render_context* player) {
    std::string id;
    if (player != nullptr && !player->settings.FilterAudioOutId.empty()) {
        id = vlc_lib::WideToUtf8(player->settings.FilterAudioOutId);
    }
    AudioOutputCapabilities capabilities;
    // The headphones test takes a device id, with null standing for no chosen output, while the
    // two tests below take the player itself.
    capabilities.headphones = player::platform::IsHeadphonesOutput(id.empty() ? nullptr : &id, nullptr);
    capabilities.spdif = DeviceSupportsSpdif(player);
    capabilities.hdmi = DeviceSupportsHdmi(player);
    return capabilities;
}
