/*
 * Loads the player's settings from an INI file into a PlayerSettings and stores them back. Tables
 * pair a section and key with a member pointer, and ReadOptions and WriteOptions walk the same
 * tables, so a key added there is both read and written. WriteSettingsModel parses the file again
 * and lays the player's values over it, so keys the code does not name survive outside the list
 * sections. ReadSettingsModel and WriteSettingsModel share settings_file_unreadable: a failed read
 * sets it, and writes are then held back until a later read clears it.
 */
#include "player/platform/player_settings.h"

#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/language_codes.h"
#include "player/platform/resume_positions.h"
#include "player/platform/secret_protector.h"
#include "player/platform/settings_services.h"
#include "player/platform/text.h"
#include "player/platform/windows_secret_protector.h"

#include <charconv>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <locale>
#include <sstream>
#include <string_view>

namespace player::settings {

#ifndef DEVUROROV_OPENSUBTITLES_API_KEY
#define DEVUROROV_OPENSUBTITLES_API_KEY ""  // trees without the build setting
#endif

std::wstring DefaultOpenSubtitlesApiKey() {
    static constexpr char kKey[] = DEVUROROV_OPENSUBTITLES_API_KEY;
    // sizeof counts the terminating null, hence the minus one. Each char becomes one wchar_t,
    // which suits ASCII text.
    return std::wstring(kKey, kKey + sizeof(kKey) - 1);
}

namespace {

constexpr char kGeneral[] = "General";
constexpr char kMenu[] = "Menu";
constexpr char kRadio[] = "Radio";
constexpr char kPlaylist[] = "Playlist";
constexpr char kSubtitle[] = "Subtitle";
constexpr char kColorControl[] = "ColorControl";
constexpr char kVorizu[] = "Vorizu";
constexpr char kLastOpenList[] = "LastOpenList";
constexpr char kOpenUrl[] = "OpenURL";

// Marks a secret stored in protected form: the prefix, then the protector's text.
constexpr std::wstring_view kProtectedPrefix = L"dpapi:";

// Caps the lists both when they are read and when PutList writes them.
constexpr size_t kMaxStoredListEntries = 10;
// How many numbered keys are tried when reading recent files. It is larger than the list itself
// because entries whose file is gone are passed over.
constexpr int kMaxRecentFileKeys = 99;

// Ties one INI key to one member of PlayerSettings. The member pointer lets a single loop serve a
// whole table, as in settings.*b.member.
template <typename T>
struct Binding {
    const char* section;
    const char* key;
    T PlayerSettings::*member;
};

constexpr Binding<bool> kBools[] = {
    {kGeneral, "AutoResume", &PlayerSettings::AutoResume},
    {kGeneral, "OneWindow", &PlayerSettings::OneWindow},
    {kGeneral, "StopAfterMin", &PlayerSettings::StopAfterMin},
    {kGeneral, "FullScreenStart", &PlayerSettings::FullScreenStart},
    {kGeneral, "Bright", &PlayerSettings::Bright},
    {kGeneral, "ShowPreview", &PlayerSettings::ShowPreview},
    {kGeneral, "RemoteOn", &PlayerSettings::RemoteOn},
    {kGeneral, "SnapShotDest", &PlayerSettings::SnapShotDest},
    {kGeneral, "AutoStartNextFile", &PlayerSettings::AutoStartNextFile},
    {kGeneral, "repeat1", &PlayerSettings::repeat1},
    {kGeneral, "repeat2", &PlayerSettings::repeat2},
    {kGeneral, "AudioSPDIF", &PlayerSettings::AudioSPDIF},
    {kGeneral, "AudioHDMIPassthrough", &PlayerSettings::AudioHDMIPassthrough},
    {kMenu, "MVisualPluginOff", &PlayerSettings::MVisualPluginOff},
    {kSubtitle, "IQLoadTXT", &PlayerSettings::IQLoadTXT},
    {kSubtitle, "CSubOS", &PlayerSettings::CSubOS},
    {kSubtitle, "CSubOS2", &PlayerSettings::CSubOS2},
    {kSubtitle, "CSubNapisy24Check", &PlayerSettings::CSubNapisy24Check},
    {kSubtitle, "CSubNapisy24Upl", &PlayerSettings::CSubNapisy24Upl},
    {kSubtitle, "CSubNapiCheck", &PlayerSettings::CSubNapiCheck},
    {kSubtitle, "CSubNapiKill", &PlayerSettings::CSubNapiKill},
    {kSubtitle, "CSubNapiUpl", &PlayerSettings::CSubNapiUpl},
    {kVorizu, "cVorizuInsertAudioTrack", &PlayerSettings::cVorizuInsertAudioTrack},
};

constexpr Binding<int32_t> kInts[] = {
    {kGeneral, "SkipBackTime", &PlayerSettings::SkipBackTime},
    {kGeneral, "Volume", &PlayerSettings::Volume},
    {kGeneral, "ShowPreviewHeight", &PlayerSettings::ShowPreviewHeight},
    {kGeneral, "AudioHeadphoneMode", &PlayerSettings::AudioHeadphoneMode},
    {kRadio, "RadioStation", &PlayerSettings::RadioStation},
    {kRadio, "LastUpdate", &PlayerSettings::LastUpdate},
    {kSubtitle, "FontVol", &PlayerSettings::FontVol},
    {kSubtitle, "VerticalPercent", &PlayerSettings::VerticalPercent},
    {kSubtitle, "FontShadow", &PlayerSettings::FontShadow},
    {kVorizu, "AITrackVolumeDiv", &PlayerSettings::AITrackVolumeDiv},
};

// A missing key keeps the current value.
constexpr Binding<std::wstring> kKeptStrings[] = {
    {kGeneral, "SelLang", &PlayerSettings::SelLang},
    {kGeneral, "FilterAudioOut", &PlayerSettings::FilterAudioOut},
    {kGeneral, "FilterAudioOutId", &PlayerSettings::FilterAudioOutId},
    {kMenu, "AudioVisualizationEffect", &PlayerSettings::AudioVisualizationEffect},
    {kSubtitle, "FontFamily", &PlayerSettings::FontFamily},
    {kSubtitle, "ESubOSApiKey", &PlayerSettings::ESubOSApiKey},
};

// A missing key empties the value.
constexpr Binding<std::wstring> kClearedStrings[] = {
    {kGeneral, "AutoResumeFile", &PlayerSettings::AutoResumeFile},
    {kRadio, "RadioStationList", &PlayerSettings::RadioStationList},
    {kPlaylist, "SourceLocation", &PlayerSettings::SourceLocation},
    {kSubtitle, "ESubOSUser", &PlayerSettings::ESubOSUser},
    {kSubtitle, "CSubLang", &PlayerSettings::CSubLang},
    {kVorizu, "eDadoriZIUserEmail", &PlayerSettings::eDadoriZIUserEmail},
    {kVorizu, "cVorizuLang", &PlayerSettings::cVorizuLang},
};

// Kept apart from the other strings because these pass through UnprotectSecret on reading and
// ProtectSecret on writing; in an ordinary string table they would be stored as plain text.
constexpr Binding<std::wstring> kSecrets[] = {
    {kSubtitle, "ESubOSPass", &PlayerSettings::ESubOSPass},
    {kVorizu, "eDadoriZIUserCode", &PlayerSettings::eDadoriZIUserCode},
};

constexpr Binding<double> kPanelRatios[] = {
    {kPlaylist, "PanelWidthRatio", &PlayerSettings::PanelWidthRatio},
    {kPlaylist, "PanelHeightRatio", &PlayerSettings::PanelHeightRatio},
};

// Has no section field, since these keys are all in kColorControl. The neutral value is used when
// Bright is off and when the key is missing.
struct ColourBinding {
    const char* key;
    double PlayerSettings::*member;
    double neutral;
};

constexpr ColourBinding kColourControls[] = {
    {"Brightness", &PlayerSettings::Brightness, 0},
    {"Contrast", &PlayerSettings::Contrast, 0},
    {"Saturation", &PlayerSettings::Saturation, 1},
};

// The leading decimal number of the text, read as in the "C" locale
// whatever the process locale is; 0 when there is none.
double ParseDouble(const std::wstring& text) {
    // One stream a thread, set up once: building and imbuing one costs more than the read.
    thread_local std::wistringstream in = [] {
        std::wistringstream stream;
        stream.imbue(std::locale::classic());
        return stream;
    }();
    // The previous read may have left the end-of-file or fail flag set on this reused stream, and
    // with either one set the next extraction would fail.
    in.clear();
    in.str(text);
    double value = 0;
    in >> value;
    // A number too large for a double sets the fail flag as well and so gives 0. In the classic
    // locale a comma ends the number, so "1,5" reads as 1.
    return in.fail() ? 0 : value;
}

// Fixed point with six decimals, always with ".".
// Into `out`, whose buffer is kept.
void AssignDouble(std::wstring& out, double value) {
    // Room for the longest fixed form of a finite double: a sign, 309 digits, the point and six
    // decimals make 317 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) {
        out = L"0.000000";
        return;
    }
    platform::AssignBytesAsUnits(out, buffer, static_cast<size_t>(result.ptr - buffer));
}

std::wstring FormatDouble(double value) {
    std::wstring text;
    AssignDouble(text, value);
    return text;
}

// Plain decimal text into `out`, whose buffer is kept.
void AssignInteger(std::wstring& out, int64_t value) {
    // The longest int64_t text is "-9223372036854775808", 20 characters, so the conversion cannot
    // run out of room and its error code is not looked at.
    char buffer[24];
    const char* end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
    platform::AssignBytesAsUnits(out, buffer, static_cast<size_t>(end - buffer));
}

std::wstring FormatColour(uint32_t colour) {
    // The longest result is "$" and eight digits, nine characters and the null. ParseColour reads
    // this form back.
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"$%08X", static_cast<unsigned>(colour));
    return text;
}

// "$AARRGGBB", "claWhite", "claBlack", or a C integer in any base; a text
// that is not wholly a number leaves the colour.
uint32_t ParseColour(const std::wstring& stored, uint32_t current) {
    std::wstring text = TrimWide(stored);
    if (text.empty()) return current;
    if (text == L"claWhite") return 0xFFFFFFFF;
    if (text == L"claBlack") return 0xFF000000;
    // With base 0, wcstoul takes "0x" as hexadecimal, so "$FF000000" is read as 0xFF000000.
    if (text.front() == L'$') text.replace(0, 1, L"0x");
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 0);
    // The number must reach the end of the text. "$12 px" stops at the space and keeps the current
    // colour, and so does a lone "$", which has become "0x".
    if (end == text.c_str() || end != text.c_str() + text.size()) return current;
    return static_cast<uint32_t>(value);
}

std::wstring UnprotectSecret(platform::SecretProtector& secrets, const std::wstring& stored) {
    // Text without the prefix is taken as a plain secret and returned as it stands; the next write
    // passes it through ProtectSecret. A text shorter than the prefix compares as different, so
    // the substr below is reached only with the prefix present.
    if (stored.compare(0, kProtectedPrefix.size(), kProtectedPrefix) != 0) return stored;
    std::wstring plain;
    if (!secrets.Unprotect(stored.substr(kProtectedPrefix.size()), &plain)) return {};
    return plain;
}

// Empty stays empty; a secret that cannot be protected is not stored at all.
std::wstring ProtectSecret(platform::SecretProtector& secrets, const std::wstring& plain) {
    if (plain.empty()) return {};
    std::wstring text;
    if (!secrets.Protect(plain, &text)) return {};
    return std::wstring(kProtectedPrefix) + text;
}

// Turns a zero-based index into the key names ReadListSection looks for: index 0 is stored under
// "1".
std::string NarrowKey(size_t index) { return std::to_string(index + 1); }

// Keys read section by section: the bindings come grouped by section, so
// each section is looked up once for its run of keys.
class SectionReader {
public:
    explicit SectionReader(const IniDocument& document) : document_(document) {}

    const std::wstring* Find(const char* section, const char* key) {
        // Sections are compared by pointer, not by text, which works because the tables share the
        // constants above. An equal name at another address would only cost one more lookup. The
        // flag marks that a lookup was made, whatever it returned, so its result is reused for the
        // whole run of keys.
        if (!looked_up_ || section != section_) {
            section_ = section;
            keys_ = document_.FindSection(section);
            looked_up_ = true;
        }
        return FindKey(keys_, key);
    }
    std::wstring String(const char* section, const char* key, const std::wstring& default_text) {
        const std::wstring* value = Find(section, key);
        return value != nullptr ? *value : default_text;
    }

private:
    const IniDocument& document_;
    const char* section_ = nullptr;
    const IniSection* keys_ = nullptr;
    bool looked_up_ = false;
};

// The same for storing: each section is found or created once for its keys.
class SectionWriter {
public:
    explicit SectionWriter(IniDocument& document) : document_(document) {}

    std::wstring& Slot(const char* section, const char* key) {
        // A null keys_ is enough to mean that no section has been chosen yet, since SectionEntry
        // returns a reference and the pointer is set on each change of section.
        if (keys_ == nullptr || section != section_) {
            section_ = section;
            keys_ = &SectionEntry(document_, section);
        }
        return KeyEntry(*keys_, key);
    }

private:
    IniDocument& document_;
    const char* section_ = nullptr;
    IniSection* keys_ = nullptr;
};

// The entries of a list section under the keys "1", "2", ...: up to the
// first empty one, or all of them with the empty ones skipped.
void ReadListSection(const IniDocument& document, const char* section, size_t keys, size_t wanted,
                     bool stop_at_empty, const std::function<bool(const std::wstring&)>& keep,
                     std::vector<std::wstring>& list) {
    // The list is replaced, not extended, so reading the settings again does not double the
    // entries.
    list.clear();
    const IniSection* entries = document.FindSection(section);
    char name[8];
    // Two limits apply: keys bounds the numbers tried, wanted the entries kept. With 99 and 10, a
    // recent-files section of twelve entries whose files 1 and 3 are gone still yields ten.
    for (size_t i = 1; i <= keys && list.size() < wanted; ++i) {
        *std::to_chars(name, name + sizeof(name) - 1, i).ptr = '\0';
        const std::wstring* value = FindKey(entries, name);
        if (value == nullptr || value->empty()) {
            if (stop_at_empty) break;
            continue;
        }
        // An entry turned down by keep does not end the search, even in a section where an empty
        // one would.
        if (keep(*value)) list.push_back(*value);
    }
}

void ReadLists(platform::SettingsServices& services, const IniDocument& document, PlayerSettings& settings) {
    const auto any = [](const std::wstring&) { return true; };
    // Only recent files are checked for existence; playback history and URLs are taken as stored.
    ReadListSection(document, kLastOpenList, kMaxRecentFileKeys, kMaxStoredListEntries, true,
                    [&](const std::wstring& path) { return FileExists(services, path); }, settings.recent_files);
    ReadListSection(document, "PlaybackHistory", kMaxStoredListEntries, kMaxStoredListEntries, false, any,
                    settings.playback_history);
    ReadListSection(document, kOpenUrl, kMaxStoredListEntries, kMaxStoredListEntries, true, any,
                    settings.url_history);
}

void PutList(IniDocument& document, const char* section, const std::vector<std::wstring>& list) {
    IniSection& keys = SectionEntry(document, section);
    // Without this, a list that shrank from five entries to three would leave the old "4" and "5"
    // in the file, and they would come back on the next read.
    keys.clear();
    for (size_t i = 0; i < list.size() && i < kMaxStoredListEntries; ++i) keys.emplace(NarrowKey(i), list[i]);
}

void ReadOptions(platform::SettingsServices& services, platform::SecretProtector& secrets,
                 const IniDocument& document, PlayerSettings& settings) {
    // The order below matters: Bright must be read before the colour controls, and the strings
    // before the audio device and resume file are checked.
    SectionReader keys(document);
    for (const auto& b : kBools) settings.*b.member = BoolValue(keys.Find(b.section, b.key), settings.*b.member);
    for (const auto& b : kInts) settings.*b.member = Int32Value(keys.Find(b.section, b.key), settings.*b.member);
    for (const auto& b : kKeptStrings) {
        if (const std::wstring* value = keys.Find(b.section, b.key)) settings.*b.member = *value;
    }
    for (const auto& b : kClearedStrings) settings.*b.member = keys.String(b.section, b.key, {});
    for (const auto& b : kSecrets) settings.*b.member = UnprotectSecret(secrets, keys.String(b.section, b.key, {}));
    // A missing ratio is read as "0", so it becomes 0 and does not keep the value in memory.
    for (const auto& b : kPanelRatios) settings.*b.member = ParseDouble(keys.String(b.section, b.key, L"0"));
    settings.AutoResumePos = Int64Value(keys.Find(kGeneral, "AutoResumePos"), 0);

    if (settings.FontFamily.empty()) settings.FontFamily = L"Arial";
    // Holds the volume to 25..150 whatever the file says: 10 becomes 25 and 200 becomes 150.
    if (settings.Volume < 25) settings.Volume = 25;
    if (settings.Volume > 150) settings.Volume = 150;
    if (const std::wstring* colour = keys.Find(kSubtitle, "FontColor")) {
        settings.FontColor = ParseColour(*colour, settings.FontColor);
    }
    // Older versions stored the control's step (1..20) instead of the size.
    if (settings.FontVol <= 20) settings.FontVol = static_cast<int32_t>(std::lround(settings.FontVol * 12.5));

    for (const auto& c : kColourControls) {
        // With Bright on, a missing key goes through the text of its neutral value: Saturation
        // reads "1.000000" and gets 1. With Bright off, stored values are ignored.
        settings.*c.member = settings.Bright ? ParseDouble(keys.String(kColorControl, c.key, FormatDouble(c.neutral)))
                                             : c.neutral;
    }
    // An id whose device is gone is cleared here, and the empty id then makes the next step take
    // the default device's name. The two steps must stay in this order.
    if (!settings.FilterAudioOutId.empty() &&
        !services.AudioOutputDeviceExists(WideToUtf8(settings.FilterAudioOutId))) {
        settings.FilterAudioOutId.clear();
    }
    if (settings.FilterAudioOutId.empty()) {
        std::wstring name;
        // The name may end up empty if the default cannot be found; in either case it replaces the
        // name read from the file.
        if (!services.DefaultAudioOutputDeviceName(&name)) name.clear();
        settings.FilterAudioOut = std::move(name);
    }

    ReadLists(services, document, settings);

    // The position belongs to the file, so both are dropped together; otherwise an old position
    // would be left with no file.
    if (!settings.AutoResumeFile.empty() && !FileExists(services, settings.AutoResumeFile)) {
        settings.AutoResumeFile.clear();
        settings.AutoResumePos = 0;
    }
}

void WriteOptions(platform::SecretProtector& secrets, const PlayerSettings& settings, IniDocument& document) {
    // The slots are assigned one by one in the document just read, which leaves the other keys of
    // these sections as they were.
    SectionWriter keys(document);
    for (const auto& b : kBools) keys.Slot(b.section, b.key) = settings.*b.member ? L"true" : L"false";
    for (const auto& b : kInts) AssignInteger(keys.Slot(b.section, b.key), settings.*b.member);
    for (const auto& b : kKeptStrings) keys.Slot(b.section, b.key) = settings.*b.member;
    for (const auto& b : kClearedStrings) keys.Slot(b.section, b.key) = settings.*b.member;
    for (const auto& b : kSecrets) keys.Slot(b.section, b.key) = ProtectSecret(secrets, settings.*b.member);
    for (const auto& b : kPanelRatios) AssignDouble(keys.Slot(b.section, b.key), settings.*b.member);
    AssignInteger(keys.Slot(kGeneral, "AutoResumePos"), settings.AutoResumePos);
    keys.Slot(kSubtitle, "FontColor") = FormatColour(settings.FontColor);

    PutList(document, kLastOpenList, settings.recent_files);
    PutList(document, kOpenUrl, settings.url_history);
    PutPlaybackHistory(&document, &settings);

    // The colour keys are in the file only while Bright is on. Turning it off removes them, so
    // turning it on again after a reload starts from the neutral values.
    if (settings.Bright) {
        for (const auto& c : kColourControls) AssignDouble(keys.Slot(kColorControl, c.key), settings.*c.member);
    } else if (const auto colours = document.sections.find(kColorControl); colours != document.sections.end()) {
        // Only the three known keys are erased, and the section goes only if that empties it; a
        // key from elsewhere keeps it in place.
        for (const auto& c : kColourControls) colours->second.erase(c.key);
        if (colours->second.empty()) document.sections.erase(colours);
    }
}

// `folder` + `name`, or empty when that is longer than a path member holds.
std::wstring PathIn(const std::wstring& folder, const wchar_t* name) {
    // The two are joined as they are, so the folder must already end with a separator.
    std::wstring path = folder + name;
    if (path.size() > kMaxSettingsPath) path.clear();
    return path;
}

bool EnsureSettingsPaths(platform::SettingsServices& services, PlayerSettings& settings) {
    // A filled settings_file counts as set up. That keeps InitSettingsPaths, which also resets the
    // language, the titles and the translations, from running over values already loaded.
    return !settings.settings_file.empty() || InitSettingsPaths(services, &settings);
}

}  // namespace

// Takes the texts from a newly built PlayerSettings, so the default titles are defined in one
// place. A title added to the struct must be added here too, or it keeps its translated text after
// a reset.
void ResetLocalizedTitles(PlayerSettings& settings) {
    const PlayerSettings defaults;
    settings.setup_title = defaults.setup_title;
    settings.open_media_title = defaults.open_media_title;
    settings.choose_subtitles_title = defaults.choose_subtitles_title;
    settings.snapshot_title = defaults.snapshot_title;
    settings.media_filter_name = defaults.media_filter_name;
    settings.video_filter_name = defaults.video_filter_name;
    settings.audio_filter_name = defaults.audio_filter_name;
    settings.subtitle_filter_name = defaults.subtitle_filter_name;
    settings.all_files_filter_name = defaults.all_files_filter_name;
}

bool InitSettingsPaths(platform::SettingsServices& services, PlayerSettings* settings) {
    if (settings == nullptr) return false;
    // Emptied first so that, after the attempts below, an empty folder means that no usable one
    // was found.
    settings->settings_folder.clear();
    std::wstring common;
    if (services.CommonAppDataFolder(&common)) {
        const std::wstring folder = services.JoinPath(common, L"DEVUrorov");
        // The second test accepts a folder that is already there even if EnsureDirectory reports
        // failure.
        if (folder.size() <= kMaxSettingsPath && (services.EnsureDirectory(folder) || services.IsDirectory(folder))) {
            settings->settings_folder = folder;
        }
    }
    if (settings->settings_folder.empty()) return false;
    settings->settings_file = PathIn(settings->settings_folder, L"SettingsX.ini");
    settings->resume_file = PathIn(settings->settings_folder, L"Autoresume.ini");
    settings->playlist_file = PathIn(settings->settings_folder, L"PlayList.pls");

    std::wstring exe_folder;
    if (!services.ExeFolder(&exe_folder)) return false;
    std::wstring languages = services.JoinPath(exe_folder, L"Lang");
    if (languages.size() > kMaxSettingsPath) return false;
    // Looks for Lang beside the executable first, then one level up: from C:\Player\bin it tries
    // C:\Player\bin\Lang and settles on C:\Player\bin\..\Lang. The second path is not checked for
    // existence.
    if (!services.IsDirectory(languages)) {
        languages = services.JoinPath(services.JoinPath(exe_folder, L".."), L"Lang");
        if (languages.size() > kMaxSettingsPath) return false;
    }
    settings->language_folder = languages;

    // From here on the language state starts afresh, so a caller that wants another language must
    // choose it after this function has run.
    settings->SelLang = services.DefaultLanguageName();
    ResetLocalizedTitles(*settings);
    settings->translations.clear();
    return true;
}

// Chooses the interface, subtitle and voice-over languages from the system locale.
// InitSettingsPaths must have run before: it fills language_folder, which is used here, and it
// would overwrite the SelLang chosen here.
void DeriveFirstRunLanguages(platform::SettingsServices& services, PlayerSettings& settings,
                             const std::vector<std::wstring>& subtitle_codes) {
    const std::wstring locale = services.UiLocaleName();
    settings.SelLang = UiLanguageForLocale(locale);
    // "Polski" is accepted without a language file; any other choice needs its .ini in the
    // language folder, or english is used.
    if (settings.SelLang != L"Polski" &&
        !FileExists(services, settings.language_folder + settings.SelLang + L".ini")) {
        settings.SelLang = L"english";
    }
    // Each list is matched on its own, so the two codes can differ; an empty match becomes "en".
    settings.CSubLang = MatchLanguageCode(locale, subtitle_codes);
    if (settings.CSubLang.empty()) settings.CSubLang = L"en";
    settings.cVorizuLang = MatchLanguageCode(locale, VoiceoverLanguageCodes());
    if (settings.cVorizuLang.empty()) settings.cVorizuLang = L"en";
}

SettingsFileRead ReadSettingsModel(platform::SettingsServices& services, PlayerSettings* settings,
                                   platform::SecretProtector* secrets) {
    if (settings == nullptr || !EnsureSettingsPaths(services, *settings)) return SettingsFileRead::Failed;
    if (!FileExists(services, settings->settings_file)) {
        // With no file there is nothing to preserve, so the flag is cleared and the next write may
        // create one.
        settings->settings_file_unreadable = false;
        return SettingsFileRead::Missing;
    }
    // A null secrets argument selects the default protector; passing one lets the caller replace
    // it.
    platform::SecretProtector& protector = secrets != nullptr ? *secrets : platform::DefaultSecretProtector();
    IniDocument document;
    const bool read = ReadIniFile(services, settings->settings_file.c_str(), &document);
    // An unreadable file is most likely being rewritten by another instance:
    // what it holds is still there, so keep the values in memory and leave
    // the file alone.
    settings->settings_file_unreadable = !read;
    if (!read) return SettingsFileRead::Unreadable;
    ReadOptions(services, protector, document, *settings);
    return SettingsFileRead::Read;
}

// The return value tells only whether the settings file was written. The members of settings
// change even when it was not, and the resume position is recorded separately.
bool WriteSettingsModel(platform::SettingsServices& services, PlayerSettings* settings, const wchar_t* media_path,
                        int64_t position_ms, int64_t length_ms, bool playing, platform::SecretProtector* secrets) {
    if (settings == nullptr || !EnsureSettingsPaths(services, *settings)) return false;
    platform::SecretProtector& protector = secrets != nullptr ? *secrets : platform::DefaultSecretProtector();

    const bool has_media = media_path != nullptr && media_path[0] != L'\0';
    // The resume file is kept only if media is playing at the time of the write; otherwise an
    // earlier one is cleared, so that the next start does not resume it.
    if (playing && has_media) {
        settings->AutoResumeFile = media_path;
        settings->AutoResumePos = position_ms;
    } else {
        settings->AutoResumeFile.clear();
        settings->AutoResumePos = 0;
    }

    bool written = false;
    IniDocument document;
    // A missing file is no obstacle: the document then stays empty and the settings are written
    // from scratch.
    const bool file_exists = FileExists(services, settings->settings_file);
    // An existing file that cannot be read is left alone: writing it anew
    // would drop the keys and sections the player does not own.
    if (!settings->settings_file_unreadable &&
        (!file_exists || ReadIniFile(services, settings->settings_file.c_str(), &document))) {
        WriteOptions(protector, *settings, document);
        written = WriteIniFile(services, settings->settings_file.c_str(), document);
    }

    // Does not depend on written, so the position is still recorded when the settings file had to
    // be left alone.
    if (playing && has_media && settings->AutoResume) {
        RecordResumePosition(services, *settings, media_path, position_ms, length_ms);
    }
    return written;
}

// The setting is inverted here: OneWindow set gives false, and so does a null settings pointer.
bool UseSingleInstance(const PlayerSettings* settings) { return settings != nullptr && !settings->OneWindow; }

bool FileExists(platform::SettingsServices& services, const std::wstring& path) {
    // An empty path is answered here without asking the services, so callers can pass members that
    // were never filled.
    return !path.empty() && services.IsFile(path);
}

}  // namespace player::settings
