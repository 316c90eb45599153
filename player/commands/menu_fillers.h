#pragma once

// Fillers of whole submenus for the context-menu builder, the audio
// visualisations, and the small tests of player state the menus share:
// the Polish-only subtitle services, the system language, the chosen audio
// output's capabilities and the flag image of a language. UI thread only.

#include "player/commands/audio_output_options.h"
#include "player/commands/menu_model.h"
#include "player/playback/vlc_lib_tracks.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

struct render_context;

// One audio visualisation: the name the setting and the menu ids carry, and
// its text key with the Polish default.
struct VisualizationRow {
    const char* name;
    size_t name_length;
    const char* text_key;
    const wchar_t* polish_default;
};

// In menu order: spectrum, scope, spectrometer, vuMeter.
extern const std::array<VisualizationRow, 4> kVisualizations;

// A visualisation as the menu shows it.
struct VisualizationEntry {
    std::string name;
    std::wstring label;
};

// Replaces the entry's children with one child per track ("prefix" + id,
// the track's name, checked when selected), after an "off" entry when asked
// for (checked when none is selected). Without tracks: the checked "off"
// entry, or a disabled "empty" entry. Audio tracks, and text tracks not
// added from a file, get the flag of their language from the settings
// form's "ImageFlag" list.
void FillTrackSubmenu(render_context* player, MenuItem& entry, const std::vector<vlc_lib::TrackInfo>& tracks,
                      const char* prefix, bool off_entry);

// Keeps the first five children (the form's fixed entries), then appends
// the system default and one entry per output name; the default is checked
// for an empty chosen name, an output when its name equals it ignoring case.
void FillAudioOutputSubmenu(render_context* player, MenuItem& entry, const std::vector<std::wstring>& outputs,
                            const std::wstring& chosen_name);

// Up to `limit` files, a separator and the clear entry; a disabled empty
// entry for no files.
void FillRecentFilesSubmenu(MenuItem& entry, const std::vector<std::wstring>& files, const std::wstring& empty_text,
                            const std::wstring& clear_text, size_t limit);

// Drops the entries of an earlier fill and trailing separators, adds one
// separator after the remaining entries, then the visualisations (the
// current one checked unless `off`), or a disabled empty entry.
void FillVisualizationSubmenu(MenuItem& entry, const std::vector<VisualizationEntry>& visualisations,
                              const std::string& current, bool off, const std::wstring& empty_text);

// The flag code of a normalised language tag ("pt-br" gives "pb", "uk"
// gives "ua", "zh-cn" gives "zh"); empty for a language in no table.
std::wstring TrackLanguageLabel(const std::wstring& tag);
// Every code TrackLanguageLabel can give, each once.
std::vector<std::wstring> LanguageFlagCodes();
// The flag image name of a language code: its flag code, or the code itself
// when no table knows it.
std::wstring LanguageFlagName(const std::wstring& code);

// The Napisy24 and NapiProjekt services are offered: a Polish system, or a
// Polish interface, subtitle or voice-over language. False for null.
bool PolishServicesEnabled(const render_context* player);
// The user's interface language or the user locale is Polish.
bool IsPolishSystemLanguage();
// Removes "MTxtNapisy24" and "MNapiprojekt" with their submenus at every
// level unless the services are enabled.
void RemovePolishServiceItems(std::vector<MenuItem>& items, bool services_enabled);

// What the chosen output can do.
AudioOutputCapabilities GetAudioOutputCapabilities(render_context* player);

// Test seam for IsPolishSystemLanguage (process-wide): the ISO 639 name of
// the user's interface language and the user's locale name, each empty
// when the system gives none. Null restores the system's answers.
struct SystemLanguageNames {
    std::wstring ui_language;  // LOCALE_SISO639LANGNAME of GetUserDefaultUILanguage
    std::wstring user_locale;  // GetUserDefaultLocaleName
};
using SystemLanguageNamesFunction = SystemLanguageNames (*)();
void SetSystemLanguageNamesFunctionForTesting(SystemLanguageNamesFunction function);
