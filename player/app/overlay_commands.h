#pragma once

// The overlay's scene events turned into small command records, without
// touching a scene or the window: the control names live in this one table.
// The window runs the records (HandleOverlayClick, overlay_input.h). UI
// thread.

#include "ui/fmx/mouse_input.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

struct PlayerState;

// What the scene-event router needs of the window. The window builds the
// implementation on the stack next to each call.
class FmxActionServices {
public:
    virtual ~FmxActionServices() = default;

    // S/PDIF or HDMI passthrough is active: the volume slider is locked.
    virtual bool IsPassthroughActive() = 0;
    // The skip step in milliseconds.
    virtual int32_t SkipStepMs() = 0;
    // The playlist overlay panel is shown.
    virtual bool IsPlaylistPanelVisible() = 0;
};

enum class OverlayCommandKind : int32_t {
    ApplyVideoAdjust = 0,
    MarkSidePanelDirty = 1,  // panel
    NoVolumeNotice = 2,
    ChangeVolumeTo = 3,      // param old, param2 new
    ChangeNarratorVolume = 4,  // param
    ReadSubtitleStyle = 5,
    ApplySubtitleStyle = 6,
    ApplyOsdTextColor = 7,
    ApplyOsdTimeColor = 8,
    SeekToFraction = 9,      // value
    RevealBars = 10,         // flag top, param bottom
    OpenPopupMenu = 11,      // text
    PlayPause = 12,
    SkipBy = 13,             // param signed ms
    SaveSettingsNow = 14,
    NextMedia = 15,          // flag
    CycleTimeLabel = 16,
    MinimizeWindow = 17,
    CloseProgram = 18,
    SidePanelToggle = 19,    // side_panel
    OsdTextSetupButton = 20,
    OsdTextColorPicker = 21,
    OsdTimeColorPicker = 22,
    ResizeWindowStep = 23,   // flag grow
    PlaylistButton = 24,
    LoadRadioList = 25,
    RebuildListPanel = 26,
    ListPanelToggle = 27,
    TakeFoundSubtitles = 28,
    TakeNarration = 29,
    OpenRow = 30,            // param row, flag add to history
    ActivateListRow = 31,    // param row
    SaveDefaultPlaylist = 32,
    SavePlaylistAs = 33,
    PreviousFile = 34,
    NextPlaylistRow = 35,
    SearchMovie = 36,
    ResetVideoAdjust = 37,
    AlwaysOnTop = 38,        // flag on
    FullScreenToggle = 39,
    Refresh = 40,
};

// Fields a kind does not use stay zero.
struct OverlayCommand {
    int32_t kind = 0;  // OverlayCommandKind
    std::string text;
    double value = 0;
    int32_t param = 0;
    int32_t param2 = 0;
    uint8_t flag = 0;
    int32_t panel = 0;       // 0 colour control, 1 volume, 2 subtitle style
    int32_t side_panel = 0;  // SidePanel 1..4

    bool operator==(const OverlayCommand&) const = default;
};

// "NapisyPoziom", "NapisyObwodka", "NapisyWielkosc" and "ColorPanelSubtitle".
bool IsSubtitleStyleControl(const std::string& name);

// The commands of one scene event, by kind and control name (exact). May
// write the settings, always_on_top, list_panel_mode and the playlist (its
// controller), never a scene.
std::vector<OverlayCommand> TranslateSceneEvent(PlayerState& state, const ui::fmx::InputEvent& event,
                                                FmxActionServices& services);

}  // namespace player_core
