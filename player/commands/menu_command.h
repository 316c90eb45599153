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
    kMenuSubtitlesOnOff = 22,       // 22..57: the rows of kMenuCommandKeys
    kMenuCloseNormal = 34,          // 34..40: the after-playback actions 1..7
    kMenuCloseDevUrorov = 40,
    kMenuOsdTime4 = 57,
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
    {"MTXTOn", 22},           {"MTXTSearch", 23},        {"MTxtNapisy24", 24},     {"MTXTOpenSubSearch", 25},
    {"MTxtNapi", 26},         {"MSendNapi", 27},         {"MOpenVideo", 28},       {"MOpenAudio", 29},
    {"MOpenAudioCD", 30},     {"MOpenURL", 31},          {"MAutoResume", 32},      {"MVisualPluginOff", 33},
    {"MCloseNormal", 34},     {"MCloseForce", 35},       {"MCloseHibernate", 36},  {"MCloseSuspend", 37},
    {"MCloseLogout", 38},     {"MCloseMonitor", 39},     {"MCloseDEVUrorov", 40},  {"MFSnapShot", 41},
    {"MFFlipHorizontal", 42}, {"MFFlipVertical", 43},    {"MFFlip90", 44},         {"MFullScreen", 45},
    {"MPlayList", 46},        {"MSetup", 47},            {"MNarrator", 48},        {"MClose", 49},
    {"MAspOrg", 50},          {"MAsp16x9", 51},          {"MAsp4x3", 52},          {"MAspManual", 53},
    {"MOSDTime1", 54},        {"MOSDTime2", 55},         {"MOSDTime3", 56},        {"MOSDTime4", 57},
};
inline constexpr size_t kMenuCommandKeyCount = sizeof(kMenuCommandKeys) / sizeof(kMenuCommandKeys[0]);

// Byte-exact and case-sensitive; an unknown id gives 0 with empty strings.
MenuCommand ParseMenuCommand(const std::string& item_id);

}  // namespace player_core
