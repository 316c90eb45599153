/*
 * Fills in a popup menu from the player's current state just before it opens. PrepareContextMenu
 * runs the steps in order: it refreshes the player's media and audio lists, inserts the dynamic
 * entries, sets the check marks, then fills the submenus from the refreshed lists. Entries are
 * found by id, and a step whose entry is missing does nothing. Generated entries have ids with a
 * "__" prefix followed by an index or a name; for the two kinds inserted among fixed entries, the
 * prefix is also how an earlier run's entries are recognised and removed.
 */
#include "player/commands/context_menu_builder.h"

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/app/media_events.h"
#include "player/commands/menu_fillers.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/localized_text.h"
#include "player/settings_ui/ui_language.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_audio.h"
#include "player/subtitles/subtitle_queues.h"
#include "player/voiceover/window_glue.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

using player::settings::LocalizedText;

namespace {

// Ordinal comparison does not depend on the user's locale, which suits the file paths and file
// names compared here. A failed call returns 0 and so counts as different.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Folds the letters A to Z alone, so "PL" equals "pl" whatever the locale; other bytes must match
// exactly. Used for language codes.
bool EqualsAsciiIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Changes the check mark and leaves the enabled flag as it was; an id the menu lacks is ignored.
void SetChecked(std::vector<MenuItem>& items, const char* id, bool checked) {
    if (MenuItem* item = FindMenuItem(items, id)) item->checked = checked;
}

MenuItem MakeItem(std::string id, std::wstring text) {
    MenuItem item;
    item.id = std::move(id);
    item.text = std::move(text);
    return item;
}

// Looks the flag up in the "ImageFlag" list of the settings form's scene. When the lookup fails,
// the item keeps its empty icon and is still shown.
void FlagIcon(render_context* player, const std::wstring& flag, MenuItem& item) {
    HBITMAP icon = nullptr;
    int width = 0;
    int height = 0;
    if (player_windows::fmx_bridge::get_list_image_bitmap(player->setup_scene.get(), "ImageFlag", flag.c_str(), &icon,
                                                          &width, &height)) {
        item.icon = icon;
        item.icon_width = width;
        item.icon_height = height;
    }
}

// Without a media player the device id and device list keep their earlier values, while the
// system's output names are read in both cases. ResolveAudioOutput comes last, once the lists and
// the default name are up to date.
void RefreshAudioOutputLists(render_context* player) {
    if (player->media_player != nullptr) {
        player::platform::ListAudioOutputDevices(player->media_player, nullptr, &player->audio_device_id);
        player::platform::ListAudioOutputDevices(player->media_player, &player->audio_devices, nullptr);
    }
    player::platform::ListAudioOutputNames(&player->system_audio_devices);
    if (player->settings.FilterAudioOutId.empty()) {
        player::platform::GetDefaultAudioOutputName(&player->settings.FilterAudioOut);
    }
    ResolveAudioOutput(player);
}

void AddLocalSubtitleEntries(render_context* player, PopupMenu& menu) {
    // Old entries go first, so preparing the same menu twice does not double them. This must come
    // before the search for "LastTXT", because erasing invalidates iterators into the list.
    std::erase_if(menu.items, [](const MenuItem& item) { return item.id.starts_with("__local_sub:"); });
    const auto last = std::find_if(menu.items.begin(), menu.items.end(),
                                   [](const MenuItem& item) { return item.id == "LastTXT"; });
    if (last == menu.items.end()) return;
    // The entries are collected in a vector of their own, since adding them to menu.items one by
    // one would invalidate `last`. The number in the id is the index in local_subtitles, so the
    // two must stay in step while the menu is in use.
    std::vector<MenuItem> entries;
    for (size_t n = 0; n < player->local_subtitles.size(); ++n) {
        const player_core::LocalSubtitleCandidate& candidate = player->local_subtitles[n];
        MenuItem entry = MakeItem("__local_sub:" + std::to_string(n), candidate.label);
        entry.checked = player->subtitles_off == 0 && EqualsIgnoringCase(candidate.path, player->subtitle_file);
        entries.push_back(std::move(entry));
    }
    menu.items.insert(last, std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

// Joins the language, the file name and a note for results not matched by hash, for example
// "English — film.srt [dopasowanie po nazwie]". Without a language name the ISO code takes its
// place.
std::wstring OpenSubtitlesResultText(const render_context* player, const opensubtitles::Result& result) {
    std::wstring text = !result.language_name.empty() ? result.language_name : vlc_lib::Utf8ToWide(result.iso639.c_str());
    if (!result.file_name.empty()) text += L" \u2014 " + result.file_name;
    if (!result.matched_by_hash) {
        text += L" [";
        text += LocalizedText(&player->settings, "OpenSubNameMatch", L"dopasowanie po nazwie");
        text += L"]";
    }
    return text;
}

void AddOpenSubtitlesResults(render_context* player, PopupMenu& menu) {
    MenuItem* e = FindMenuItem(menu.items, "MTXTOpenSub");
    if (e == nullptr) return;
    // The prefix covers the separator added below as well as the results. Removal comes before the
    // early return, so results of another media file do not linger in the menu.
    std::erase_if(e->children, [](const MenuItem& item) { return item.id.starts_with("__opensub:"); });
    if (MenuItem* search = FindMenuItem(e->children, "MTXTOpenSubSearch")) search->enabled = !opensubtitles::IsBusy();

    const player_core::SubtitleServiceState& state = player->subtitle_service_state;
    const std::vector<opensubtitles::Result>& results = state.opensubtitles_results;
    if (results.empty() || !EqualsIgnoringCase(state.opensubtitles_results_media_path, player->current_path)) return;

    // Finds the index of the marker among the direct children; the results go in front of it.
    // Without the marker the position stays 0 and they go to the top of the submenu.
    size_t position = 0;
    for (size_t i = 0; i < e->children.size(); ++i) {
        if (e->children[i].id == "LastTXTOS") {
            position = i;
            break;
        }
    }
    const std::string preferred = vlc_lib::WideToUtf8(player->settings.CSubLang);
    // Counts the run of preferred-language results at the start of the list; a later one after a
    // different language is not counted. For codes pl, pl, en and preferred "pl" the count is 2,
    // so the separator comes before result 2. When the whole list is preferred, the loop never
    // reaches that index and no separator is added.
    size_t preferred_count = 0;
    if (!preferred.empty()) {
        while (preferred_count < results.size() && EqualsAsciiIgnoringCase(results[preferred_count].iso639, preferred)) {
            ++preferred_count;
        }
    }
    const std::wstring link = CurrentOpenSubtitlesLink(*player);

    std::vector<MenuItem> entries;
    for (size_t n = 0; n < results.size(); ++n) {
        if (n == preferred_count && preferred_count > 0) {
            MenuItem separator;
            separator.id = "__opensub:preferred_separator";
            separator.separator = true;
            entries.push_back(std::move(separator));
        }
        const opensubtitles::Result& result = results[n];
        // The id uses the index in the result list, not the position in the menu: after a
        // separator, result 2 is the fourth new entry but keeps the number 2.
        MenuItem entry = MakeItem("__opensub:result:" + std::to_string(n), OpenSubtitlesResultText(player, result));
        // Without the check for an empty link, a result lacking a zip_link would be marked
        // whenever no download is recorded.
        entry.checked = !link.empty() && link == result.zip_link;
        FlagIcon(player, LanguageFlagName(vlc_lib::Utf8ToWide(result.iso639.c_str())), entry);
        entries.push_back(std::move(entry));
    }
    e->children.insert(e->children.begin() + static_cast<std::ptrdiff_t>(position),
                       std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

void FillSubtitleTracks(render_context* player, PopupMenu& menu) {
    MenuItem* e = FindMenuItem(menu.items, "MTXTStream");
    if (e == nullptr) return;
    const bool external_file = !player->subtitle_file.empty();
    std::vector<vlc_lib::TrackInfo> shown;
    // Works on a copy, so the player's track list stays complete. While a subtitle file is open,
    // the selected track and the one whose id is subtitle_track_name are left out. Tracks that
    // match a local subtitle candidate are left out with or without an open file.
    for (const vlc_lib::TrackInfo& track : player->subtitle_tracks) {
        if (external_file &&
            (track.selected || (!player->subtitle_track_name.empty() && track.id == player->subtitle_track_name))) {
            continue;
        }
        const bool from_local_file =
            std::any_of(player->local_subtitles.begin(), player->local_subtitles.end(),
                        [&](const player_core::LocalSubtitleCandidate& c) { return vlc_lib::TrackMatchesSlaveFile(track, c.path); });
        if (!from_local_file) shown.push_back(track);
    }
    FillTrackSubmenu(player, *e, shown, "__track:text:", true);
    // With a file open, the selected tracks were skipped above, so the list passed on has no
    // selected track. The first entry must not stay checked while the file's subtitles are on.
    if (external_file && player->subtitles_off == 0 && !e->children.empty()) e->children.front().checked = false;
}

void FillRecentFiles(render_context* player, PopupMenu& menu) {
    MenuItem* e = FindMenuItem(menu.items, "MLastOpen");
    if (e == nullptr) return;
    std::vector<std::wstring>& files = player->settings.recent_files;
    // Edits the settings' own list, not a copy. An empty path, a folder or a path whose attributes
    // cannot be read is dropped, which includes files on a drive that is not reachable now. Each
    // remaining path costs a file-system query when the menu is prepared.
    std::erase_if(files, [](const std::wstring& path) {
        if (path.empty()) return true;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    });
    FillRecentFilesSubmenu(*e, files, LocalizedText(&player->settings, "None", L"Brak"),
                           LocalizedText(&player->settings, "Screen_Menu.MClearLastOpen", L"Wyczy\u015b\u0107 list\u0119"),
                           10);
}

// Returns bare file names with their extension. The folder must end in a separator, because the
// pattern is appended directly. The pattern and its terminator must fit in 260 characters, so a
// folder of 254 characters is searched and one of 255 gives an empty list, as does a failed
// search.
std::vector<std::wstring> LanguageFileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    constexpr size_t kPatternCapacity = 260;
    const std::wstring pattern = folder + L"*.ini";
    if (folder.empty() || pattern.size() >= kPatternCapacity) return names;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so the body runs before the next one
    // is requested.
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

void FillLanguages(render_context* player, PopupMenu& menu) {
    MenuItem* e = FindMenuItem(menu.items, "MLangMenu");
    if (e == nullptr) return;
    // The submenu is rebuilt from nothing, so language files added or removed since the last
    // opening are picked up.
    e->children.clear();
    e->enabled = true;
    for (const std::wstring& name :
         player::settings::OrderUiLanguageNames(LanguageFileNames(player->settings.language_folder))) {
        MenuItem entry = MakeItem("__language:" + vlc_lib::WideToUtf8(name), name);
        // Compares the name as listed, which is also the text shown and the tail of the id, so
        // SelLang has to be stored in the same form for its entry to be checked.
        entry.checked = EqualsIgnoringCase(name, player->settings.SelLang);
        e->children.push_back(std::move(entry));
    }
}

void FillVisualizations(render_context* player, PopupMenu& menu) {
    MenuItem* e = FindMenuItem(menu.items, "MVisPlugins");
    if (e == nullptr) return;
    std::vector<VisualizationEntry> visualisations;
    for (const VisualizationRow& row : kVisualizations) {
        // The length is passed along with the pointer, so the name does not have to end in a null
        // character.
        visualisations.push_back({std::string(row.name, row.name_length),
                                  LocalizedText(&player->settings, row.text_key, row.polish_default)});
    }
    FillVisualizationSubmenu(*e, visualisations, CurrentVisualizationName(player), player->settings.MVisualPluginOff,
                             LocalizedText(&player->settings, "NoVisualEffects", L"Brak dost\u0119pnych efekt\u00f3w"));
}

}  // namespace

// AddOpenSubtitlesResults compares this link with each result to find the one to check. A file
// that was not downloaded through the service has no recorded source and gives an empty string.
std::wstring CurrentOpenSubtitlesLink(const render_context& player) {
    if (player.subtitles_off != 0 || player.subtitle_file.empty()) return {};
    const auto& sources = player.subtitle_service_state.downloaded_subtitle_sources;
    const auto found = sources.find(player.subtitle_file);
    return found != sources.end() ? found->second : std::wstring();
}

void EnsureVisualizationAndNarratorItems(const SoundMenuLabels& labels, std::vector<MenuItem>& list) {
    const auto has = [&list](const char* id) {
        return std::any_of(list.begin(), list.end(), [id](const MenuItem& item) { return item.id == id; });
    };
    if (!has("MVisPlugins")) {
        MenuItem visualizations = MakeItem("MVisPlugins", labels.visualizations);
        visualizations.children.push_back(MakeItem("MVisualPluginOff", labels.visualizations_off));
        // When there is no narrator entry, the search returns the end and the insert becomes an
        // append. An empty list thus ends as "MVisPlugins", "MNarrator", and a list A, "MNarrator"
        // becomes A, "MVisPlugins", "MNarrator".
        const auto narrator =
            std::find_if(list.begin(), list.end(), [](const MenuItem& item) { return item.id == "MNarrator"; });
        list.insert(narrator, std::move(visualizations));
    }
    if (!has("MNarrator")) list.push_back(MakeItem("MNarrator", labels.narrator));
}

// `menu` serves for its name only; the changes go to `items`. A menu named "PopupMenuAudioTrack"
// gets the entries at its top level, in addition to those of a sound submenu it may hold.
void EnsureSoundMenuExtras(std::vector<MenuItem>& items, const PopupMenu& menu, const SoundMenuLabels& labels) {
    const auto sound =
        std::find_if(items.begin(), items.end(), [](const MenuItem& item) { return item.id == "MSoundMode"; });
    if (sound != items.end()) EnsureVisualizationAndNarratorItems(labels, sound->children);
    if (menu.name == "PopupMenuAudioTrack") EnsureVisualizationAndNarratorItems(labels, items);
}

// A null aspect ratio stands for the original one. The lambda tests for null first, as strcmp must
// not receive it; a ratio outside the three known strings leaves the four aspect entries
// unchecked.
void ApplyMenuCheckMarks(std::vector<MenuItem>& items, const render_context& player) {
    const char* aspect = player.aspect_ratio;
    const auto is_aspect = [aspect](const char* value) { return aspect != nullptr && std::strcmp(aspect, value) == 0; };
    SetChecked(items, "MAspOrg", aspect == nullptr);
    SetChecked(items, "MAsp16x9", is_aspect("16:9"));
    SetChecked(items, "MAsp4x3", is_aspect("4:3"));
    SetChecked(items, "MAspManual", is_aspect("fill"));
    SetChecked(items, "MFFlipHorizontal", player.video_transform.flip_horizontal != 0);
    SetChecked(items, "MFFlipVertical", player.video_transform.flip_vertical != 0);
    SetChecked(items, "MFFlip90", player.video_transform.rotate_90 != 0);
    SetChecked(items, "MAutoResume", player.settings.AutoResume);
    SetChecked(items, "MVisualPluginOff", player.settings.MVisualPluginOff);

    // Actions count from 1, and 0 checks nothing. Actions 1 to 5 also check the parent
    // "MCloseSystem": 3 marks it together with "MCloseHibernate", while 6 marks "MCloseMonitor"
    // alone.
    const int32_t action = player.after_playback_action;
    SetMenuItemState(items, "MCloseSystem", true, action >= 1 && action <= 5);
    // The order is the mapping: index i belongs to action i + 1. Moving a name changes which
    // action it shows, and the loop bound of 7 must match the length.
    static constexpr const char* kAfterPlayback[] = {"MCloseNormal",  "MCloseForce",   "MCloseHibernate",
                                                     "MCloseSuspend", "MCloseLogout",  "MCloseMonitor",
                                                     "MCloseDEVUrorov"};
    for (int32_t i = 0; i < 7; ++i) SetMenuItemState(items, kAfterPlayback[i], true, action == i + 1);

    for (int32_t i = 0; i < 4; ++i) {
        // The ids count from 1 and the modes from 0, so mode 0 checks "MOSDTime1".
        const std::string id = "MOSDTime" + std::to_string(i + 1);
        SetChecked(items, id.c_str(), player.osd_time_mode == i);
    }
    // Subtitles count as on when they are not switched off and there is something to show, either
    // an open file or a selected track.
    const bool track_selected = std::any_of(player.subtitle_tracks.begin(), player.subtitle_tracks.end(),
                                            [](const vlc_lib::TrackInfo& track) { return track.selected; });
    SetChecked(items, "MTXTOn", player.subtitles_off == 0 && (!player.subtitle_file.empty() || track_selected));
}

// Both ids of a pair get the same state, so the option agrees wherever it appears. Headphone and
// binaural share one capability and one mode setting, 1 or 2, so at most one of them is checked.
// Losing the capability clears the mark without touching the setting.
void ApplyAudioCheckMarks(std::vector<MenuItem>& items, const player::settings::PlayerSettings& settings,
                          AudioOutputCapabilities capabilities) {
    for (const char* id : {"MSPDIF", "MSPDIF2"}) {
        SetMenuItemState(items, id, capabilities.spdif, capabilities.spdif && settings.AudioSPDIF);
    }
    for (const char* id : {"MHDMIPassthrough", "MHDMIPassthrough2"}) {
        SetMenuItemState(items, id, capabilities.hdmi, capabilities.hdmi && settings.AudioHDMIPassthrough);
    }
    for (const char* id : {"MHeadphone", "MHeadphone2"}) {
        SetMenuItemState(items, id, capabilities.headphones,
                         capabilities.headphones && settings.AudioHeadphoneMode == 1);
    }
    for (const char* id : {"MBinaural", "MBinaural2"}) {
        SetMenuItemState(items, id, capabilities.headphones,
                         capabilities.headphones && settings.AudioHeadphoneMode == 2);
    }
}

void PrepareContextMenu(render_context* player, PopupMenu& menu) {
    if (player == nullptr) return;
    RemovePolishServiceItems(menu.items, PolishServicesEnabled(player));
    // Comes before the steps that read tracks, paths and devices; entries built earlier would
    // describe the previous state.
    RefreshMediaState(player, true);
    RefreshAudioOutputLists(player);
    if (menu.name == "MenuTXT") AddLocalSubtitleEntries(player, menu);
    AddOpenSubtitlesResults(player, menu);

    const SoundMenuLabels labels{
        LocalizedText(&player->settings, "Screen_Menu.MVisPlugins", L"Efekty wizualne audio"),
        LocalizedText(&player->settings, "Screen_Menu.MVisualPluginOff", L"Wy\u0142\u0105czone"),
        LocalizedText(&player->settings, "Screen_Menu.MNarrator", L"Vorizu AI"),
    };
    // Must run before the check marks and the submenu filling below, because they find
    // "MVisualPluginOff", "MNarrator" and "MVisPlugins" by id and would skip entries added later.
    EnsureSoundMenuExtras(menu.items, menu, labels);
    ApplyMenuCheckMarks(menu.items, *player);
    // The narrator's mark shows that it can be heard: while it is active but muted, the entry
    // stays unchecked.
    SetMenuItemChecked(menu.items, "MNarrator", vorizu_ai::IsNarratorActive() && !vorizu_ai::IsNarratorMuted());

    // The panel pointer may be null. The entry is checked when the panel exists, is visible and is
    // the side panel now open.
    const OverlayPanel* colour = player->overlay_layers[static_cast<size_t>(OverlayLayerId::ColorControl)].panel;
    SetChecked(menu.items, "MColorControl",
               colour != nullptr && colour->visible != 0 && player->open_side_panel == SidePanel::ColorControl);
    ApplyAudioCheckMarks(menu.items, player->settings, GetAudioOutputCapabilities(player));

    if (MenuItem* video = FindMenuItem(menu.items, "MstrVideo")) {
        FillTrackSubmenu(player, *video, player->video_tracks, "__track:video:", false);
    }
    // A menu may hold either id or both, so both are looked up and filled from the same track
    // list.
    for (const char* id : {"MstrAudio", "MstrAudio2"}) {
        if (MenuItem* audio = FindMenuItem(menu.items, id)) {
            FillTrackSubmenu(player, *audio, player->audio_tracks, "__track:audio:", false);
        }
    }
    // The default is checked when no output id is saved, as the refill of
    // the open submenu does; FilterAudioOut then names the default device.
    const std::wstring chosen_output =
        player->settings.FilterAudioOutId.empty() ? std::wstring() : player->settings.FilterAudioOut;
    for (const char* id : {"MAudioRenderer", "MAudioRenderer2"}) {
        if (MenuItem* outputs = FindMenuItem(menu.items, id)) {
            FillAudioOutputSubmenu(player, *outputs, player->system_audio_devices, chosen_output);
        }
    }
    // Relies on the track list refreshed at the start and on local_subtitles, and applies to menus
    // other than "MenuTXT" too if they hold the submenu.
    FillSubtitleTracks(player, menu);
    FillRecentFiles(player, menu);
    FillLanguages(player, menu);
    FillVisualizations(player, menu);
}
