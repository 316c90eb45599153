#pragma once

// Menu entry ids to command numbers. Platform-free and stateless: a form
// menu entry carries its object name ("MSetup"), a generated entry a prefix
// and a value ("__track:audio:" + a track id). The dispatcher switches on
// the number and parses the numbers inside the argument itself.

#include <cstddef>
#include <cstdint>
#include <string>

namespace player_core {

// The command numbers; 0 is no command.
enum MenuCommandId : int32_t {
    kMenuCommandNone = 0,
    kMenuOpenSubtitlesResult = 1,   // "__opensub:result:" n
    kMenuPlaylistAddFiles = 2,
    kMenuPlaylistAddList = 3,
    kMenuPlaylistAddFolder = 4,
    kMenuPlaylistAddFolderRecursive = 5,
    kMenuComboItem = 6,             // "__combo_item:" combo name ":" row
    kMenuAudioTrack = 7,            // "__track:audio:" id
    kMenuVideoTrack = 8,            // "__track:video:" id
    kMenuSubtitleTrack = 9,         // "__track:text:" id or "none"
    kMenuLocalSubtitle = 10,        // "__local_sub:" n
    kMenuAudioOutputDefault = 11,
    kMenuAudioOutputDevice = 12,    // "__audioout:" libVLC device id
    kMenuAudioOutputSystem = 13,    // "__audioout_sys:" n
    kMenuAudioVisualization = 14,   // "__audio_visual:" name
    kMenuColorControl = 15,
    kMenuSizeUp = 16,
    kMenuSizeDown = 17,
    kMenuSpdif = 18,
    kMenuHdmiPassthrough = 19,
    kMenuHeadphone = 20,
    kMenuBinaural = 21,
    kMenuSubtitlesOnOff = 22,
    kMenuOpenSubtitleFile = 23,
    kMenuNapisy24Download = 24,
    kMenuOpenSubtitlesSearch = 25,
    kMenuNapiProjektDownload = 26,
    kMenuNapiProjektSend = 27,
    kMenuOpenVideo = 28,
    kMenuOpenAudio = 29,
    kMenuOpenAudioCd = 30,
    kMenuOpenUrl = 31,
    kMenuAutoResume = 32,
    kMenuVisualizationsOff = 33,
    kMenuCloseNormal = 34,          // 34..40: the after-playback actions 1..7
    kMenuCloseForce = 35,
    kMenuCloseHibernate = 36,
    kMenuCloseSuspend = 37,
    kMenuCloseLogout = 38,
    kMenuCloseMonitor = 39,
    kMenuCloseDevUrorov = 40,
    kMenuSnapshot = 41,
    kMenuFlipHorizontal = 42,
    kMenuFlipVertical = 43,
    kMenuRotate90 = 44,
    kMenuFullScreen = 45,
    kMenuPlaylist = 46,
    kMenuSetup = 47,
    kMenuNarrator = 48,
    kMenuClose = 49,
    kMenuAspectOriginal = 50,
    kMenuAspect16x9 = 51,
    kMenuAspect4x3 = 52,
    kMenuAspectFill = 53,
    kMenuOsdTimeOff = 54,
    kMenuOsdTimeClock = 55,
    kMenuOsdTimePlayback = 56,
    kMenuOsdTimeRemaining = 57,
    kMenuRecentFile = 58,           // "__recent:file:" n
    kMenuRecentClear = 59,
    kMenuLanguage = 60,             // "__language:" language name
};

struct MenuCommand {
    int32_t id = kMenuCommandNone;
    std::string argument;  // the text after a prefix; a combo item's row
    std::string target;    // a combo item's combo name
};

struct MenuCommandKey {
    const char* key;
    int32_t id;
};

// The form entries of the commands 22..57, searched in this order.
inline constexpr MenuCommandKey kMenuCommandKeys[] = {
    {"MTXTOn", kMenuSubtitlesOnOff},
    {"MTXTSearch", kMenuOpenSubtitleFile},
    {"MTxtNapisy24", kMenuNapisy24Download},
    {"MTXTOpenSubSearch", kMenuOpenSubtitlesSearch},
    {"MTxtNapi", kMenuNapiProjektDownload},
    {"MSendNapi", kMenuNapiProjektSend},
    {"MOpenVideo", kMenuOpenVideo},
    {"MOpenAudio", kMenuOpenAudio},
    {"MOpenAudioCD", kMenuOpenAudioCd},
    {"MOpenURL", kMenuOpenUrl},
    {"MAutoResume", kMenuAutoResume},
    {"MVisualPluginOff", kMenuVisualizationsOff},
    {"MCloseNormal", kMenuCloseNormal},
    {"MCloseForce", kMenuCloseForce},
    {"MCloseHibernate", kMenuCloseHibernate},
    {"MCloseSuspend", kMenuCloseSuspend},
    {"MCloseLogout", kMenuCloseLogout},
    {"MCloseMonitor", kMenuCloseMonitor},
    {"MCloseDEVUrorov", kMenuCloseDevUrorov},
    {"MFSnapShot", kMenuSnapshot},
    {"MFFlipHorizontal", kMenuFlipHorizontal},
    {"MFFlipVertical", kMenuFlipVertical},
    {"MFFlip90", kMenuRotate90},
    {"MFullScreen", kMenuFullScreen},
    {"MPlayList", kMenuPlaylist},
    {"MSetup", kMenuSetup},
    {"MNarrator", kMenuNarrator},
    {"MClose", kMenuClose},
    {"MAspOrg", kMenuAspectOriginal},
    {"MAsp16x9", kMenuAspect16x9},
    {"MAsp4x3", kMenuAspect4x3},
    {"MAspManual", kMenuAspectFill},
    {"MOSDTime1", kMenuOsdTimeOff},
    {"MOSDTime2", kMenuOsdTimeClock},
    {"MOSDTime3", kMenuOsdTimePlayback},
    {"MOSDTime4", kMenuOsdTimeRemaining},
};
inline constexpr size_t kMenuCommandKeyCount = sizeof(kMenuCommandKeys) / sizeof(kMenuCommandKeys[0]);

// Byte-exact and case-sensitive; an unknown id gives 0 with empty strings.
MenuCommand ParseMenuCommand(const std::string& item_id);

}  // namespace player_core
