/*
 * Turns one overlay input event into an ordered list of commands for the window side to carry out.
 * TranslateSceneEvent picks the path by event kind, the value and click translators pick by
 * control name, and small builders fill the command fields. Some state changes at once, such as
 * slider settings, the volume, the list mode and playlist edits, so the commands run later against
 * the new state. The order in the list is the order of execution. Paths that return early leave
 * out the closing Refresh.
 */
#include "player/app/overlay_commands.h"

#include "player/media/playlist_controller.h"
#include "player/state/overlay_panel.h"
#include "player/state/player_state.h"

#include <algorithm>
#include <cmath>

namespace player_core {

namespace {

using Kind = OverlayCommandKind;

// Fields not set by a builder keep the defaults of OverlayCommand, so a runner should read only
// the fields its kind fills.
OverlayCommand Command(Kind kind) {
    OverlayCommand command;
    command.kind = static_cast<int32_t>(kind);
    return command;
}

OverlayCommand WithParam(Kind kind, int32_t param) {
    OverlayCommand command = Command(kind);
    command.param = param;
    return command;
}

OverlayCommand WithFlag(Kind kind, bool flag) {
    OverlayCommand command = Command(kind);
    command.flag = flag ? 1 : 0;
    return command;
}

// The number indexes the runner's panel table: 0 colour, 1 volume, 2 subtitles.
OverlayCommand PanelDirty(int32_t panel) {
    OverlayCommand command = Command(Kind::MarkSidePanelDirty);
    command.panel = panel;
    return command;
}

OverlayCommand Toggle(SidePanel panel) {
    OverlayCommand command = Command(Kind::SidePanelToggle);
    command.side_panel = static_cast<int32_t>(panel);
    return command;
}

// The top bar travels in flag and the bottom bar in param, and the runner unpacks them the same
// way.
OverlayCommand RevealBars(bool top, bool bottom) {
    OverlayCommand command = WithFlag(Kind::RevealBars, top);
    command.param = bottom ? 1 : 0;
    return command;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The clamp comes before lround
// because long has 32 bits on Windows and a larger value would not fit; NaN and infinity give 0.
int32_t RoundToInt(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -2147483648.0, 2147483647.0)));
}

// The action of a grid click or of the play button.
void AddRowAction(std::vector<OverlayCommand>* commands, int32_t action, int32_t index) {
    if (action == kOpenPlaylistRow) {
        OverlayCommand open = WithParam(Kind::OpenRow, index);
        // The flag reaches OpenRow in the runner as add_to_history. Actions other than these two
        // add no command.
        open.flag = 1;
        commands->push_back(open);
    } else if (action == kOpenListRow) {
        commands->push_back(WithParam(Kind::ActivateListRow, index));
    }
}

void TranslateValueChange(PlayerState& state, const ui::fmx::InputEvent& event, FmxActionServices& services,
                          std::vector<OverlayCommand>* out) {
    const std::string& name = event.name;
    auto& settings = state.settings;
    if (name == "SliderBright" || name == "SliderContrast" || name == "SliderSaturation") {
        double& target = name == "SliderBright" ? settings.Brightness
                         : name == "SliderContrast" ? settings.Contrast
                                                    : settings.Saturation;
        // A value that is not finite leaves the stored setting alone, though the adjust command
        // still goes out. Storing it here keeps the change even when no player exists, since
        // ApplyVideoAdjust then returns before reading the sliders.
        if (std::isfinite(event.value)) target = event.value;
        out->push_back(Command(Kind::ApplyVideoAdjust));
        out->push_back(PanelDirty(0));
    } else if (name == "SliderVolume") {
        // With passthrough active the volume setting stays as it was. The panel is still redrawn
        // and the user gets a notice.
        if (services.IsPassthroughActive()) {
            out->push_back(PanelDirty(1));
            out->push_back(Command(Kind::NoVolumeNotice));
        } else {
            const int32_t wanted = std::clamp(RoundToInt(event.value), 0, 200);
            // The old volume must be captured before settings.Volume is overwritten, because the
            // runner compares the two to decide on unmuting. A slider value of 250.4 rounds to 250
            // and is clamped to 200; from a volume of 80 the command carries 80 and 200.
            OverlayCommand change = WithParam(Kind::ChangeVolumeTo, settings.Volume);
            change.param2 = wanted;
            settings.Volume = wanted;
            out->push_back(change);
            out->push_back(PanelDirty(1));
        }
    } else if (name == "SliderVolumeAI") {
        out->push_back(WithParam(Kind::ChangeNarratorVolume, RoundToInt(event.value)));
        out->push_back(PanelDirty(1));
    } else if (IsSubtitleStyleControl(name)) {
        // Reading and applying are separate commands because applying stops early without a
        // player, while the settings should follow the controls regardless.
        out->push_back(Command(Kind::ReadSubtitleStyle));
        out->push_back(Command(Kind::ApplySubtitleStyle));
        out->push_back(PanelDirty(2));
    } else if (name == "PanelOSDTextColorPanel") {
        out->push_back(Command(Kind::ApplyOsdTextColor));
    } else if (name == "PanelOSDTimeColorPanel") {
        out->push_back(Command(Kind::ApplyOsdTimeColor));
    }
    out->push_back(Command(Kind::Refresh));
}

// A panel already showing radio is simply toggled. A visible panel showing the playlist switches
// to radio and stays open, hence the early return. A hidden panel is filled first and then
// toggled.
void TranslateRadioButton(PlayerState& state, FmxActionServices& services, std::vector<OverlayCommand>* out) {
    const bool visible = services.IsPlaylistPanelVisible();
    if (!visible || state.list_panel_mode != 1) {
        state.list_panel_mode = 1;
        // The list is loaded only while there are no stations; otherwise the panel is rebuilt from
        // those in memory.
        out->push_back(Command(state.radio_stations.empty() ? Kind::LoadRadioList : Kind::RebuildListPanel));
        if (visible) return;
    }
    out->push_back(Command(Kind::ListPanelToggle));
}

void TranslateClick(PlayerState& state, const ui::fmx::InputEvent& event, FmxActionServices& services,
                    std::vector<OverlayCommand>* out) {
    const std::string& name = event.name;
    if (name == "btPause" || name == "BtPlay") {
        out->push_back(Command(Kind::PlayPause));
    } else if (name == "BtBack" || name == "BtStep") {
        // The sign carries the direction: with a step of 10000 ms, BtBack sends -10000 and BtStep
        // 10000.
        const int32_t step = services.SkipStepMs();
        out->push_back(WithParam(Kind::SkipBy, name == "BtBack" ? -step : step));
    } else if (name == "BtRepeat") {
        out->push_back(Command(Kind::SaveSettingsNow));
        return;
    } else if (name == "btNext") {
        out->push_back(WithFlag(Kind::NextMedia, true));
        return;
    } else if (name == "LabelTime") {
        out->push_back(Command(Kind::CycleTimeLabel));
    } else if (name == "BtMinimalize") {
        out->push_back(Command(Kind::MinimizeWindow));
    } else if (name == "BtClose") {
        out->push_back(Command(Kind::CloseProgram));
    } else if (name == "BtVolume" || name == "btSetSub") {
        out->push_back(Toggle(name == "BtVolume" ? SidePanel::VolumeSlider : SidePanel::SubtitleSettings));
        return;
    } else if (name == "BtnSetupText" || name == "BtnColorText" || name == "BtnColorTime") {
        out->push_back(Command(name == "BtnSetupText"   ? Kind::OsdTextSetupButton
                               : name == "BtnColorText" ? Kind::OsdTextColorPicker
                                                        : Kind::OsdTimeColorPicker));
        return;
    } else if (name == "BtnSetupTime") {
        OverlayCommand popup = Command(Kind::OpenPopupMenu);
        popup.text = "OSDTimeMenu";
        out->push_back(popup);
        return;
    } else if (name == "BtSizeUp" || name == "BtSizeDown") {
        out->push_back(WithFlag(Kind::ResizeWindowStep, name == "BtSizeUp"));
        return;
    } else if (name == "btShowPlayList") {
        out->push_back(Command(Kind::PlaylistButton));
        return;
    } else if (name == "btShowRadio") {
        TranslateRadioButton(state, services, out);
        return;
    } else if (name == "btnNarratorDown" || name == "btnSubDown") {
        out->push_back(Command(name == "btnSubDown" ? Kind::TakeFoundSubtitles : Kind::TakeNarration));
        return;
    } else if (name == "PlayListOSD") {
        const int32_t kind = event.kind == ui::fmx::InputEvent::Click             ? 1
                             : event.kind == ui::fmx::InputEvent::GridDoubleClick ? 2
                                                                                  : 0;
        // The controller gets 1 for a click, 2 for a double click and 0 for any other event kind.
        // It may ask for a rebuild, a row action or both, and the rebuild is queued first.
        const PlaylistClickResult result =
            PlaylistController::HandleGridClick(state, kind, RoundToInt(event.value), event.index);
        if (result.refresh_panel) out->push_back(Command(Kind::RebuildListPanel));
        AddRowAction(out, result.action, result.index);
        return;
    } else if (name == "PlaylistRemove" || name == "PlaylistClear") {
        const auto [changed, emptied] = name == "PlaylistRemove" ? PlaylistController::RemoveSelected(state)
                                                                 : PlaylistController::Clear(state);
        // Clearing saves and rebuilds even if the list was already empty. Removing does so only
        // when a row really went, and saves the settings as well only when that left the list
        // empty.
        if (name == "PlaylistClear" || changed) {
            if (name == "PlaylistClear" || emptied) out->push_back(Command(Kind::SaveSettingsNow));
            out->push_back(Command(Kind::SaveDefaultPlaylist));
            out->push_back(Command(Kind::RebuildListPanel));
        }
        return;
    } else if (name == "PlaylistSave" || name == "PlaylistPrev" || name == "PlaylistNext" ||
               name == "btShowSearchMovie") {
        out->push_back(Command(name == "PlaylistSave"   ? Kind::SavePlaylistAs
                               : name == "PlaylistPrev" ? Kind::PreviousFile
                               : name == "PlaylistNext" ? Kind::NextPlaylistRow
                                                        : Kind::SearchMovie));
        return;
    } else if (name == "PlaylistPlay") {
        const PlaylistCommandResult result = PlaylistController::RunCommand(state, kPlaylistPlaySelected, false);
        // Here a rebuild replaces the row action, unlike the grid click above, where both can be
        // queued.
        if (result.refresh_panel)
            out->push_back(Command(Kind::RebuildListPanel));
        else
            AddRowAction(out, result.action, result.index);
        return;
    } else if (name == "btColorControlReset") {
        out->push_back(Command(Kind::ResetVideoAdjust));
    } else if (name == "btAlwaysOnTop" || name == "btAlwaysOnTopFlat") {
        // The state flips here and the command carries the result, so the runner only applies it.
        // Full screen works the other way: its command has no flag, and the runner inverts the
        // current state.
        state.always_on_top = state.always_on_top != 0 ? 0 : 1;
        out->push_back(WithFlag(Kind::AlwaysOnTop, state.always_on_top != 0));
    } else if (name == "BtFullScreen") {
        out->push_back(Command(Kind::FullScreenToggle));
    }
    // Names that match no branch also arrive here and cause just a refresh.
    out->push_back(Command(Kind::Refresh));
}

}  // namespace

bool IsSubtitleStyleControl(const std::string& name) {
    return name == "NapisyPoziom" || name == "NapisyObwodka" || name == "NapisyWielkosc" ||
           name == "ColorPanelSubtitle";
}

std::vector<OverlayCommand> TranslateSceneEvent(PlayerState& state, const ui::fmx::InputEvent& event,
                                                FmxActionServices& services) {
    std::vector<OverlayCommand> commands;
    switch (event.kind) {
    case ui::fmx::InputEvent::None:
        break;
    case ui::fmx::InputEvent::SeekChanged: {
        OverlayCommand seek = Command(Kind::SeekToFraction);
        // The value is passed on raw; SeekToFraction limits it when the command runs. Only the
        // bottom bar is revealed for a seek.
        seek.value = event.value;
        commands.push_back(seek);
        commands.push_back(RevealBars(false, true));
        commands.push_back(Command(Kind::Refresh));
        break;
    }
    case ui::fmx::InputEvent::PopupRequest: {
        OverlayCommand popup = Command(Kind::OpenPopupMenu);
        // For this kind of event the name is that of the menu to open, not of a control to look
        // up.
        popup.text = event.name;
        commands.push_back(popup);
        commands.push_back(RevealBars(true, true));
        commands.push_back(Command(Kind::Refresh));
        break;
    }
    case ui::fmx::InputEvent::ValueChanged:
        TranslateValueChange(state, event, services, &commands);
        break;
    // Every kind not handled above is treated as a click, including the grid events, so a new
    // event kind needs its own case if it must not trigger a button by name.
    default:
        TranslateClick(state, event, services, &commands);
        break;
    }
    return commands;
}

}  // namespace player_core
