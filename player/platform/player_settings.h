#pragma once

// The player's options and their file, SettingsX.ini in the settings folder.
// Everything here runs on the UI thread; the model has no lock of its own.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace player::platform {
class SecretProtector;
class SettingsServices;
}  // namespace player::platform

namespace player::settings {

// Longest path kept in a path member; longer ones stay empty.
inline constexpr size_t kMaxSettingsPath = 259;

// Every option of the player, named after its key in SettingsX.ini. The
// members start at their defaults, so a model is usable before any file is
// read.
// The build setting DEVUROROV_OPENSUBTITLES_API_KEY; empty without one.
std::wstring DefaultOpenSubtitlesApiKey();

struct PlayerSettings {
    // Paths, set by InitSettingsPaths; each at most kMaxSettingsPath characters.
    std::wstring settings_folder;  // ends with a backslash
    std::wstring settings_file;    // SettingsX.ini
    std::wstring resume_file;      // Autoresume.ini
    std::wstring playlist_file;    // PlayList.pls
    std::wstring language_folder;  // ends with a backslash

    bool AutoResume = false;
    bool FullScreenStart = false;
    bool MVisualPluginOff = false;
    bool OneWindow = false;  // true lets several players run at once
    bool StopAfterMin = true;
    bool Bright = false;     // the colour controls are in force (and stored)
    bool ShowPreview = true;
    bool RemoteOn = true;
    bool SnapShotDest = false;  // true: snapshots beside the media file
    bool AutoStartNextFile = true;
    bool repeat1 = false;
    bool repeat2 = false;
    bool AudioSPDIF = false;
    bool AudioHDMIPassthrough = false;
    bool IQLoadTXT = true;
    bool CSubOS = true;
    bool CSubOS2 = false;
    bool CSubNapisy24Check = true;
    bool CSubNapisy24Upl = true;
    bool CSubNapiCheck = true;
    bool CSubNapiKill = true;
    bool CSubNapiUpl = false;
    bool cVorizuInsertAudioTrack = false;

    int32_t SkipBackTime = 5;         // seconds
    int32_t Volume = 150;             // 25..150 after loading
    int32_t ShowPreviewHeight = 185;  // pixels
    int32_t FontVol = 100;
    int32_t AITrackVolumeDiv = 40;    // playback volume minus narration volume
    int32_t AudioHeadphoneMode = 0;   // 0 off, 1 multichannel, 2 binaural
    int32_t VerticalPercent = 98;
    int32_t FontShadow = 3;
    int32_t RadioStation = 0;
    int32_t LastUpdate = -1;
    uint32_t FontColor = 0xFFFFFFFF;  // ARGB

    double Brightness = 0;
    double Contrast = 0;
    double Saturation = 1;
    double PanelWidthRatio = 0;
    double PanelHeightRatio = 0;

    std::wstring AutoResumeFile;  // the medium playing at the last save
    int64_t AutoResumePos = 0;    // its position, ms

    std::wstring SelLang;  // UI language name; set by InitSettingsPaths
    std::wstring FontFamily = L"Arial";
    std::wstring ESubOSUser;
    std::wstring ESubOSPass;  // plain text in memory, protected in the file
    std::wstring CSubLang;
    // The OpenSubtitles REST API key (32 characters; not in the settings
    // window); the build's setting by default, empty when it has none.
    std::wstring ESubOSApiKey = DefaultOpenSubtitlesApiKey();
    std::wstring eDadoriZIUserEmail;
    std::wstring eDadoriZIUserCode;  // plain text in memory, protected in the file
    std::wstring cVorizuLang;
    std::wstring FilterAudioOut;    // friendly name of the audio output
    std::wstring FilterAudioOutId;  // endpoint id; empty: the default output
    std::wstring AudioVisualizationEffect = L"spectrum";
    std::wstring RadioStationList;
    std::wstring SourceLocation;

    // Dialog titles and file filter names of the active language.
    std::wstring setup_title = L"DEVUrorov - Ustawienia";
    std::wstring open_media_title = L"DEVUrorov - Otwórz plik";
    std::wstring choose_subtitles_title = L"DEVUrorov - Wybierz napisy";
    std::wstring snapshot_title = L"Gdzie zapisać zrzut ekranu?";
    std::wstring media_filter_name = L"Pliki multimedialne";
    std::wstring video_filter_name = L"Pliki wideo";
    std::wstring audio_filter_name = L"Pliki audio";
    std::wstring subtitle_filter_name = L"Pliki z napisami";
    std::wstring all_files_filter_name = L"Wszystkie pliki";

    // Message texts of the active language by key; empty for Polish.
    std::map<std::string, std::wstring> translations;

    // Element 0 is stored under key "1".
    std::vector<std::wstring> recent_files;
    std::vector<std::wstring> playback_history;
    std::vector<std::wstring> url_history;

    // SettingsX.ini existed but could not be read at the last load. Until a
    // load reads it, nothing is saved over it, so that the values it holds
    // (secrets, lists, unknown keys) are not replaced by the ones in memory.
    bool settings_file_unreadable = false;
};

// The nine titles and filter names back to their Polish texts.
void ResetLocalizedTitles(PlayerSettings& settings);

// Sets up the settings folder (created under the common application data
// folder), the file paths and the language folder; SelLang becomes the
// system's default language, the titles Polish, the translations empty.
// False for null settings, an unusable settings folder or no executable
// folder.
bool InitSettingsPaths(platform::SettingsServices& services, PlayerSettings* settings);

// The model half of loading and saving, without the forms; LoadSettings and
// SaveSettings (settings_binding.h) compose these with the form binding.

enum class SettingsFileRead {
    Failed,      // null settings or no usable settings folder
    Missing,     // first run: no SettingsX.ini; the model is unchanged
    Read,        // the options were read into the model
    Unreadable,  // the file exists but cannot be read; the model is unchanged
};

// Reads SettingsX.ini into the model (setting up the paths first when they
// are not). The secrets are unprotected with `secrets`, or
// DefaultSecretProtector when null. Sets settings_file_unreadable.
SettingsFileRead ReadSettingsModel(platform::SettingsServices& services, PlayerSettings* settings,
                                   platform::SecretProtector* secrets = nullptr);

// The first run's languages from the system locale: the UI language (when
// its file exists, else "english"), and the subtitle language among
// `subtitle_codes` and the voice-over language, each "en" when none fits.
void DeriveFirstRunLanguages(platform::SettingsServices& services, PlayerSettings& settings,
                             const std::vector<std::wstring>& subtitle_codes);

// Writes every option into SettingsX.ini, keeping the keys and sections the
// player does not use. With `playing` and a media path, the medium becomes
// AutoResumeFile and, with AutoResume on, its position is recorded in
// Autoresume.ini. True when SettingsX.ini was written; false, without
// writing, when it exists but could not be read.
bool WriteSettingsModel(platform::SettingsServices& services, PlayerSettings* settings, const wchar_t* media_path,
                        int64_t position_ms, int64_t length_ms, bool playing,
                        platform::SecretProtector* secrets = nullptr);

// True when OneWindow is off, so a second start hands its file over.
bool UseSingleInstance(const PlayerSettings* settings);

// True for a non-empty path of an existing file that is not a directory.
bool FileExists(platform::SettingsServices& services, const std::wstring& path);

}  // namespace player::settings
