/*
 * Runs the menu entry a user picked: an id string is parsed to a command number and argument, a
 * handler acts on it, and the End value it returns picks the follow-up. RunMenuCommand does the
 * parsing and the follow-up, and RunCommand in between switches on the number. Handlers work on
 * the shared render_context, and most check the argument before they touch it. Where libVLC has to
 * accept a change, the settings are altered in memory first and saved after it agreed, so the
 * order of steps inside a handler matters. Parsing of numbers and the plain toggles sit in
 * player_core and need no window or libVLC.
 */
#include "player/commands/menu_dispatcher.h"

#include "player/app/main_window.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/process_exit.h"
#include "player/app/shell_clock.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_geometry.h"
#include "player/app/windows_subtitle_host.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/menu_command.h"
#include "player/commands/menu_fillers.h"
#include "player/commands/playback_actions.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/media/playlist_loader.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/localized_text.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_audio.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/settings_ui/settings_facade.h"
#include "player/settings_ui/setup_binding.h"
#include "player/settings_ui/ui_language.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_files.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"
#include "player/windows/fmx_bridge.h"

#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <limits>
#include <vector>

using player_windows::ShellNowMs;

namespace fmx = player_windows::fmx_bridge;
using namespace player_core;

namespace {

constexpr unsigned kFeedbackMs = 2200;
// Added to the shell clock after a track change: at 10000 ms the window fit is held until 11500.
constexpr uint64_t kFitHoldMs = 1500;
constexpr uint64_t kPassthroughNoticeMs = 5000;

// Tells RunMenuCommand what to do after a handler. Refresh re-reads the media state and redraws
// the overlay, the two track values hold the window fit and redraw, and None adds nothing, either
// because nothing changed or because the handler did its own updating.
enum class End { Refresh, Track, TrackReseek, None };

const wchar_t* Text(render_context* player, const char* key, const wchar_t* polish_default) {
    return player::settings::LocalizedText(&player->settings, key, polish_default);
}

void ShowText(render_context* player, const char* key, const wchar_t* polish_default) {
    ShowOsdText(player, Text(player, key, polish_default), kFeedbackMs);
}

void ShowWide(render_context* player, const std::wstring& text) { ShowOsdText(player, text.c_str(), kFeedbackMs); }

// The lengths are compared first, so b[i] stays in range below. Case is folded one wchar_t at a
// time with towlower, which follows the current C locale.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

// The layer keeps ownership of the scene; the result is null while the layer has none.
ui::fmx::Scene* LayerScene(render_context* player, OverlayLayerId id) {
    return player->overlay_layers[static_cast<size_t>(id)].scene.get();
}

// Writes *folder only when it returns true. The dialog is modal to owner, and its new style needs
// COM initialised on the calling thread.
bool RealFolderDialog(HWND owner, const std::wstring& title, std::wstring* folder) {
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // A cancelled dialog gives null. Otherwise the shell allocated the item list and it has to be
    // freed here.
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (item == nullptr) return false;
    wchar_t path[MAX_PATH] = {};
    // The result is kept in a variable so that the item list is freed on success and on failure
    // alike. The conversion fails for an item without a file system path.
    const bool ok = SHGetPathFromIDListW(item, path) != FALSE;
    CoTaskMemFree(item);
    if (!ok) return false;
    *folder = path;
    return true;
}

// RunAddToPlaylist calls through this pointer without a null check, so it must hold a function at
// all times; SetFolderDialogForTesting keeps that rule.
FolderDialog g_folder_dialog = &RealFolderDialog;

// Returns a pointer into the vector, good only until the list is changed. The first track with the
// id wins, and null means that no track has it.
const vlc_lib::TrackInfo* FindTrack(const std::vector<vlc_lib::TrackInfo>& tracks, const std::string& id) {
    for (const vlc_lib::TrackInfo& track : tracks) {
        if (track.id == id) return &track;
    }
    return nullptr;
}

// An argument of "empty" counts as no argument: "__track:audio:empty" ends in a plain refresh
// without a call to libVLC.
bool IsPlaceholderArgument(const std::string& argument) { return argument.empty() || argument == "empty"; }

// Unselects the whole text type at once, so no track id is needed. The selected flags in
// player->subtitle_tracks are not touched here.
void TurnSubtitleTracksOff(render_context* player) {
    vlc_lib::UnselectTrackType(player->media_player, libvlc_track_text);
}

// False covers both an id that is not in the player's list and a selection that libVLC refused;
// callers treat the two alike.
bool SelectSubtitleTrackById(render_context* player, const std::string& id) {
    const vlc_lib::TrackInfo* track = FindTrack(player->subtitle_tracks, id);
    return track != nullptr && vlc_lib::SelectSubtitleTrack(player->media_player, *track);
}

// "none" is a real choice and is recorded like a track id, while a placeholder leaves the current
// choice and the pending mark alone.
End RunSubtitleTrack(render_context* player, const std::string& argument) {
    if (argument == "none") {
        player->subtitle_file_pending = 0;
        SetSubtitleTrackChoice(player, "none");
        TurnSubtitleTracksOff(player);
        return End::Track;
    }
    if (IsPlaceholderArgument(argument)) return End::Refresh;
    player->subtitle_file_pending = 0;
    // The choice is recorded before libVLC is asked, so it stays recorded even when the selection
    // fails and the command ends in a refresh.
    SetSubtitleTrackChoice(player, argument);
    return SelectSubtitleTrackById(player, argument) ? End::Track : End::Refresh;
}

// The off switch outranks everything else. A subtitle file counts as shown by its path alone; the
// selected flags matter only when there is no file.
bool SubtitlesShown(const render_context* player) {
    if (player->subtitles_off != 0) return false;
    if (!player->subtitle_file.empty()) return true;
    for (const vlc_lib::TrackInfo& track : player->subtitle_tracks) {
        if (track.selected) return true;
    }
    return false;
}

// Switches off if anything is shown. Otherwise it tries four sources in order and stops at the
// first that works: the remembered track if no file is set, the current file, the first local
// file, the first embedded track. When all four are absent or refused, it ends in a refresh and
// the window fit is not held.
End RunSubtitlesOnOff(render_context* player) {
    if (SubtitlesShown(player)) {
        player->subtitle_file_pending = 0;
        player->subtitles_off = 1;
        TurnSubtitleTracksOff(player);
        return End::Track;
    }
    if (player->subtitle_file.empty() && !player->subtitle_track_name.empty()) {
        player->subtitles_off = 0;
        if (SelectSubtitleTrackById(player, player->subtitle_track_name)) return End::Track;
    }
    if (!player->subtitle_file.empty()) {
        const LocalSubtitleCandidate entry{player->subtitle_file, FileNamePart(player->subtitle_file.c_str())};
        if (SelectSubtitleFile(player, entry)) return End::Track;
    }
    if (!player->local_subtitles.empty()) {
        // Copied rather than referenced, because SelectSubtitleFile receives the player that owns
        // this list.
        const LocalSubtitleCandidate entry = player->local_subtitles.front();
        if (SelectSubtitleFile(player, entry)) return End::Track;
    }
    if (!player->subtitle_tracks.empty()) {
        // The file path has to go, since a remaining path would make the next switch-on skip the
        // remembered track. With "spu/1" as the first track, the name becomes "spu/1", and the
        // next off and on takes the first branch above.
        player->subtitle_file.clear();
        player->subtitle_track_name = player->subtitle_tracks.front().id;
        player->subtitles_off = 0;
        if (SelectSubtitleTrackById(player, player->subtitle_track_name)) return End::Track;
    }
    return End::Refresh;
}

// Called only after the device was accepted, the stream was reopened or a headphone choice was
// applied. At clock 10000 the notice lasts until 15000.
void ArmPassthroughNotice(render_context* player) { player->passthrough_notice_until = ShellNowMs() + kPassthroughNoticeMs; }

bool SetDevice(render_context* player, const std::string& id) {
    return vlc_lib::SetAudioOutputDevice(player->media_player, id);
}

// Three commands name a device in different ways: the Windows default, an id, or a position in the
// system list. All of them change the settings in memory before SetDevice. If it fails, the
// handler returns before saving, the notice and the OSD text, so a refused device is not written
// by this command.
End RunAudioOutput(render_context* player, const MenuCommand& command) {
    player::settings::PlayerSettings& settings = player->settings;
    if (command.id == kMenuAudioOutputDefault) {
        settings.FilterAudioOutId.clear();
        player->audio_device_id.clear();
        std::wstring name;
        // The default device's name is looked up for the settings, while the cleared ids keep it
        // from being tied to one endpoint.
        player::platform::GetDefaultAudioOutputName(&name);
        settings.FilterAudioOut = name;
        ResolveAudioOutput(player);
        if (!SetDevice(player, std::string())) return End::None;
        ArmPassthroughNotice(player);
        SavePlayerSettings(player);
        RefreshAudioOutputs(player);
        ShowText(player, "AudioDefault", L"Wyjście audio: domyślne Windows");
        return End::Refresh;
    }
    if (command.id == kMenuAudioOutputDevice) {
        if (command.argument.empty()) return End::Refresh;
        settings.FilterAudioOutId = vlc_lib::Utf8ToWide(command.argument.c_str());
        // The command carries only the id, so the name to be saved and shown comes from the known
        // devices.
        for (const player::platform::AudioOutputDevice& device : player->audio_devices) {
            if (device.id == command.argument) {
                settings.FilterAudioOut = device.name;
                break;
            }
        }
        ResolveAudioOutput(player);
        if (!SetDevice(player, command.argument)) return End::None;
        ArmPassthroughNotice(player);
        RefreshAudioOutputs(player);
        SavePlayerSettings(player);
        if (!settings.FilterAudioOut.empty()) ShowWide(player, settings.FilterAudioOut);
        return End::Refresh;
    }
    // The list is renewed before the position is checked, so the range test applies to the current
    // number of devices.
    RefreshAudioOutputs(player);
    // LeadingNumber saturates, so a run of thirty digits becomes the largest size_t and fails the
    // range test instead of wrapping to a small position.
    const size_t n = LeadingNumber(command.argument);
    if (n >= player->system_audio_devices.size()) return End::Refresh;
    settings.FilterAudioOut = player->system_audio_devices[n];
    settings.FilterAudioOutId.clear();
    player->audio_device_id.clear();
    // The system list holds names only, so the id is found by comparing names without regard to
    // case. The first match is used. Without a match the name is still saved, with an empty id and
    // no call to SetDevice.
    for (const player::platform::AudioOutputDevice& device : player->audio_devices) {
        if (!EqualsIgnoringCase(device.name, settings.FilterAudioOut)) continue;
        settings.FilterAudioOutId = vlc_lib::Utf8ToWide(device.id.c_str());
        ResolveAudioOutput(player);
        if (!SetDevice(player, device.id)) return End::None;
        ArmPassthroughNotice(player);
        break;
    }
    SavePlayerSettings(player);
    RefreshAudioOutputs(player);
    ShowWide(player, settings.FilterAudioOut);
    return End::Refresh;
}

// Saving and the audio-only update after a visualisation change.
void AfterVisualizationChange(render_context* player) {
    SavePlayerSettings(player);
    if (player->media_player != nullptr && player->audio_only != 0) {
        // Cleared before the update, so that UpdateVisualizationState does not start with the
        // frame mark left by the previous picture.
        player->video_frame_available.store(0);
        UpdateVisualizationState(player);
    }
}

// The row is looked up before any change, so an unknown name leaves the settings as they were. The
// command that switches visualisations off has no row, and its message follows the value of
// MVisualPluginOff after the change.
End RunVisualization(render_context* player, const MenuCommand& command) {
    const VisualizationRow* row = nullptr;
    if (command.id == kMenuAudioVisualization) {
        row = FindVisualization(command.argument);
        if (row == nullptr) return End::None;
    }
    if (!ApplyAudioMenuChoice(*player, command, GetAudioOutputCapabilities(player))) return End::None;
    AfterVisualizationChange(player);
    if (row != nullptr) {
        ShowText(player, row->text_key, row->polish_default);
    } else {
        ShowFeedback(player, player->settings.MVisualPluginOff ? 10 : 9);
    }
    return End::Refresh;
}

// The new setting takes effect by reopening the media. If that fails, for instance with nothing
// open, the toggle stays in memory but is neither saved nor confirmed on screen.
End RunPassthrough(render_context* player, const MenuCommand& command) {
    if (!ApplyAudioMenuChoice(*player, command, GetAudioOutputCapabilities(player))) return End::None;
    if (!ReopenWithPassthrough(player)) return End::None;
    ArmPassthroughNotice(player);
    SavePlayerSettings(player);
    RefreshAudioOutputs(player);
    // Read after the toggle, so the text names the new state: a pick that turns SPDIF on shows
    // SpdifOn.
    const player::settings::PlayerSettings& settings = player->settings;
    if (command.id == kMenuSpdif) {
        if (settings.AudioSPDIF) ShowText(player, "SpdifOn", L"SPDIF włączone");
        else ShowText(player, "SpdifOff", L"SPDIF wyłączone");
    } else {
        if (settings.AudioHDMIPassthrough) ShowText(player, "HdmiOn", L"HDMI passthrough włączone");
        else ShowText(player, "HdmiOff", L"HDMI passthrough wyłączone");
    }
    return End::Refresh;
}

// Unlike the passthrough commands this one does not reopen the media; ApplyHeadphoneMode brings
// the saved choice to the running player.
End RunHeadphoneMode(render_context* player, const MenuCommand& command) {
    if (!ApplyAudioMenuChoice(*player, command, GetAudioOutputCapabilities(player))) return End::None;
    ArmPassthroughNotice(player);
    SavePlayerSettings(player);
    RefreshAudioOutputs(player);
    ApplyHeadphoneMode(player);
    return End::Refresh;
}

// Puts the picked row into the settings form and lets UpdateFontPreview read the form back. The
// overlay is redrawn even for a bad row, and None skips the media refresh.
End RunComboRow(render_context* player, const MenuCommand& command) {
    const std::optional<size_t> row = ParseWholeNumber(command.argument);
    ui::fmx::Scene* setup = player->setup_scene.get();
    // The scene takes a 32-bit index, so the limit is tested before the cast. Row 2147483648 is
    // refused here; the cast would turn it into a negative index.
    if (row && setup != nullptr && *row <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
        fmx::set_combo_index(setup, command.target.c_str(), static_cast<int32_t>(*row))) {
        UpdateFontPreview(player);
        if (player->settings_hwnd != nullptr) InvalidateRect(player->settings_hwnd, nullptr, FALSE);
    }
    RefreshOverlay(player);
    return End::None;
}

// Blocks until the user answers. It goes through the shell seams so that tests can supply the
// answer, and callers must not hold overlay_lock meanwhile.
int AskUser(render_context* player, const wchar_t* text, UINT type) {
    return CurrentShellSeams().message_box(player->main_hwnd.load(), text, L"DEVUrorov", type);
}

// Changes the interface language in steps: plan, ask, apply, save, then either announce a restart
// or translate the open scenes at once. Picking the active language again, in any letter case,
// asks nothing.
End RunLanguage(render_context* player, const std::string& argument) {
    player::settings::PlayerSettings& settings = player->settings;
    const std::wstring name = vlc_lib::Utf8ToWide(argument.c_str());
    if (name.empty() || EqualsIgnoringCase(name, settings.SelLang)) return End::Refresh;
    ui::fmx::Scene* setup = player->setup_scene.get();
    const player::settings::UiLanguageChange plan = PlanUiLanguageChange(&settings, name, setup);
    const int answer = AskUser(player,
                               Text(player, "ChangeServiceLanguages",
                                    L"Zmienić też język pobieranych napisów i Dadoriz AI?\n"
                                    L"Nieobsługiwane języki pozostaną bez zmian."),
                               MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION);
    // Taken only after the question is answered. A message box pumps window messages, and an SRW
    // lock cannot be taken twice by one thread, so a handler wanting this lock while the box was
    // open would hang.
    AcquireSRWLockExclusive(&player->overlay_lock);
    // The interface language is applied whatever the answer; only Yes passes true for the service
    // languages. No is the default button.
    player::settings::ApplyUiLanguageChange(&settings, setup, plan, answer == IDYES);
    ReleaseSRWLockExclusive(&player->overlay_lock);
    SavePlayerSettings(player);
    // A built-in language is saved and announced for the next start. The other languages are put
    // into the scenes right away.
    if (player::settings::IsBuiltInLanguage(settings.SelLang)) {
        AskUser(player,
                Text(player, "PolishAfterRestart", L"Język polski zostanie włączony po ponownym uruchomieniu programu."),
                MB_OK | MB_ICONINFORMATION);
    } else {
        // Held over both translation and layout, so that another holder of the lock does not meet
        // new texts in the old layout.
        AcquireSRWLockExclusive(&player->overlay_lock);
        ApplyUiLanguage(&settings, LayerScene(player, OverlayLayerId::TopMenu),
                        LayerScene(player, OverlayLayerId::BottomMenu), setup,
                        LayerScene(player, OverlayLayerId::ColorControl), LayerScene(player, OverlayLayerId::Playlist),
                        LayerScene(player, OverlayLayerId::SubtitlesFound));
        // ApplyUiLanguage is not given this scene, so it is translated separately.
        TranslateScene(&settings, LayerScene(player, OverlayLayerId::VoiceoverFound), "Screen");
        LayoutOverlayLayer(player, OverlayLayerId::VoiceoverFound);
        LayoutOverlayLayer(player, OverlayLayerId::SubtitlesFound);
        ReleaseSRWLockExclusive(&player->overlay_lock);
        // Runs after the lock is released, as do the window calls below, which can send messages
        // to the settings window.
        InvalidateOverlayPanels(player);
        if (player->settings_hwnd != nullptr) {
            SetWindowTextW(player->settings_hwnd, settings.setup_title.c_str());
            InvalidateRect(player->settings_hwnd, nullptr, FALSE);
        }
    }
    ShowWide(player, settings.SelLang);
    return End::Refresh;
}

// Audio and video differ only in the list searched and the select call. An id no longer in the
// list ends in a refresh, which reads the media state again.
End RunTrack(render_context* player, const MenuCommand& command) {
    if (IsPlaceholderArgument(command.argument)) return End::Refresh;
    const bool audio = command.id == kMenuAudioTrack;
    const vlc_lib::TrackInfo* track = FindTrack(audio ? player->audio_tracks : player->video_tracks, command.argument);
    if (track == nullptr) return End::Refresh;
    const bool selected = audio ? vlc_lib::SelectAudioTrack(player->media_player, *track)
                                : vlc_lib::SelectVideoTrack(player->media_player, *track);
    return selected ? End::TrackReseek : End::Refresh;
}

End RunLocalSubtitle(render_context* player, const std::string& argument) {
    // The whole argument must be a number, so "1x" is refused here, although the recent-file entry
    // would read it as 1.
    const std::optional<size_t> n = ParseWholeNumber(argument);
    if (!n || *n >= player->local_subtitles.size()) return End::Refresh;
    // A copy, because the label is still needed after SelectSubtitleFile, which can reach the list
    // through the player.
    const LocalSubtitleCandidate entry = player->local_subtitles[*n];
    if (!SelectSubtitleFile(player, entry)) return End::Refresh;
    ShowWide(player, entry.label);
    return End::Track;
}

End RunOpenSubtitlesResult(render_context* player, const std::string& argument) {
    const std::optional<size_t> n = ParseWholeNumber(argument);
    const SubtitleServiceState& service = player->subtitle_service_state;
    // The results belong to the media they were searched for. If another file was opened since, a
    // row from the older search must not be downloaded for it.
    if (!n || *n >= service.opensubtitles_results.size() ||
        !EqualsIgnoringCase(service.opensubtitles_results_media_path, player->current_path)) {
        return End::None;
    }
    WindowsSubtitleHost host(player);
    DownloadOpenSubtitlesResult(player, host, *n);
    return End::None;
}

// Files and list files come from one dialog, folders from the replaceable folder dialog. Either
// way a cancelled or empty choice starts no loader.
End RunAddToPlaylist(render_context* player, const MenuCommand& command) {
    if (command.id == kMenuPlaylistAddFiles || command.id == kMenuPlaylistAddList) {
        std::vector<std::wstring> paths = ShowAddFilesDialog(player, command.id == kMenuPlaylistAddFiles ? 0 : 1);
        if (!paths.empty()) StartPlaylistLoader(player, paths, false, 0);
        return End::None;
    }
    std::wstring folder;
    if (!g_folder_dialog(player->main_hwnd.load(), Text(player, "PlaylistFolderTitle", L"Wybierz folder do playlisty"),
                         &folder) ||
        folder.empty()) {
        return End::None;
    }
    std::vector<std::wstring> paths{folder};
    StartPlaylistLoader(player, paths, command.id == kMenuPlaylistAddFolderRecursive, 0);
    return End::None;
}

// Maps each command number to its handler or does short actions in place. Entries that open a
// panel or start work that reports by itself return None; most of the others end in Refresh.
End RunCommand(render_context* player, const MenuCommand& command) {
    switch (command.id) {
    case kMenuCommandNone:
        return End::Refresh;
    case kMenuOpenSubtitlesResult:
        return RunOpenSubtitlesResult(player, command.argument);
    case kMenuPlaylistAddFiles:
    case kMenuPlaylistAddList:
    case kMenuPlaylistAddFolder:
    case kMenuPlaylistAddFolderRecursive:
        return RunAddToPlaylist(player, command);
    case kMenuComboItem:
        return RunComboRow(player, command);
    case kMenuAudioTrack:
    case kMenuVideoTrack:
        return RunTrack(player, command);
    case kMenuSubtitleTrack:
        return RunSubtitleTrack(player, command.argument);
    case kMenuLocalSubtitle:
        return RunLocalSubtitle(player, command.argument);
    case kMenuAudioOutputDefault:
    case kMenuAudioOutputDevice:
    case kMenuAudioOutputSystem:
        return RunAudioOutput(player, command);
    case kMenuAudioVisualization:
    case kMenuVisualizationsOff:
        return RunVisualization(player, command);
    case kMenuColorControl:
        ToggleSidePanel(player, SidePanel::ColorControl);
        return End::None;
    case kMenuSizeUp:
    case kMenuSizeDown:
        StepWindowSize(player, command.id == kMenuSizeUp);
        return End::None;
    case kMenuSpdif:
    case kMenuHdmiPassthrough:
        return RunPassthrough(player, command);
    case kMenuHeadphone:
    case kMenuBinaural:
        return RunHeadphoneMode(player, command);
    case kMenuSubtitlesOnOff:
        return RunSubtitlesOnOff(player);
    case kMenuOpenSubtitleFile:
        ShowOpenSubtitleDialog(player);
        return End::Refresh;
    case kMenuNapisy24Download:
        // A refused start has two explanations, and IsBusy tells them apart: a download already
        // running, or no film open.
        if (!napisy24::StartDownload(player, false)) {
            if (napisy24::IsBusy()) ShowText(player, "SubtitleChecking", L"Sprawdzanie napisów...");
            else ShowText(player, "NoMediaFile", L"Brak otwartego filmu");
        }
        return End::Refresh;
    case kMenuOpenSubtitlesSearch:
    case kMenuNapiProjektDownload:
    case kMenuNapiProjektSend: {
        WindowsSubtitleHost host(player);
        if (command.id == kMenuOpenSubtitlesSearch) SearchOpenSubtitles(player, host);
        else if (command.id == kMenuNapiProjektDownload) DownloadNapiProjektSubtitles(player, host);
        else UploadNapiProjektSubtitles(player, host, true);
        return End::Refresh;
    }
    case kMenuOpenVideo:
    case kMenuOpenAudio:
        ShowOpenMediaDialog(player, command.id == kMenuOpenVideo ? 2 : 3);
        return End::Refresh;
    case kMenuOpenAudioCd:
        // A scan that is already running also refuses a new start, but that is no read error, so
        // the message is left out.
        if (!StartAudioCdScan(player) && player->audio_cd_scan_running == 0) {
            ShowText(player, "AudioCdReadError", L"Nie udało się rozpocząć odczytu płyty Audio CD");
        }
        return End::Refresh;
    case kMenuOpenUrl:
        OpenUrlFromDialog(player);
        return End::Refresh;
    case kMenuAutoResume:
        ApplyMenuToggle(*player, command);
        // The toggle comes first, so the message is chosen by the new value.
        ShowFeedback(player, player->settings.AutoResume ? 6 : 7);
        return End::Refresh;
    case kMenuSnapshot:
        TakeSnapshot(player);
        return End::Refresh;
    case kMenuFlipHorizontal:
    case kMenuFlipVertical:
    case kMenuRotate90:
        ApplyMenuToggle(*player, command);
        ApplyVideoTransform(player, command.id == kMenuRotate90);
        return End::Refresh;
    case kMenuFullScreen:
        SetFullScreen(player, player->full_screen == 0);
        return End::Refresh;
    case kMenuPlaylist:
        SyncPlaylistPanel(player);
        return End::None;
    case kMenuSetup:
        ShowSettingsWindow(player, nullptr);
        return End::Refresh;
    case kMenuNarrator:
        if (vorizu_ai::ToggleNarrator(player)) ShowSettingsWindow(player, "TabDadoriZI");
        return End::Refresh;
    case kMenuClose:
        RequestExit(player->main_hwnd.load());
        return End::Refresh;
    case kMenuAspectOriginal:
    case kMenuAspect16x9:
    case kMenuAspect4x3:
    case kMenuAspectFill: {
        // Indexed by the distance from kMenuAspectOriginal, so the four ids must stay consecutive
        // and in this order: 4x3 is 2 steps on and gives "4:3". The null entry stands for the
        // original ratio.
        static const char* const kRatios[] = {nullptr, "16:9", "4:3", "fill"};
        SetAspectRatio(player, kRatios[command.id - kMenuAspectOriginal]);
        return End::Refresh;
    }
    case kMenuOsdTimeOff:
    case kMenuOsdTimeClock:
    case kMenuOsdTimePlayback:
    case kMenuOsdTimeRemaining: {
        // The four ids must be consecutive as well. The last one gives mode 3 and message 17.
        const int mode = command.id - kMenuOsdTimeOff;
        SetOsdTimeMode(player, mode);
        ShowFeedback(player, 14 + mode);
        return End::Refresh;
    }
    case kMenuRecentFile: {
        // Digits at the start are enough: "1x" opens entry 1. An argument without digits gives 0,
        // and an oversized one fails the range test.
        const size_t n = LeadingNumber(command.argument);
        if (n < player->settings.recent_files.size()) {
            // Copied because OpenMedia receives the player that owns the recent list, and a
            // reference would not survive a change to it.
            const std::wstring path = player->settings.recent_files[n];
            OpenMedia(player, path, false, true);
        }
        return End::Refresh;
    }
    case kMenuRecentClear:
        player->settings.recent_files.clear();
        ShowFeedback(player, 8);
        return End::Refresh;
    case kMenuLanguage:
        return RunLanguage(player, command.argument);
    default:
        if (ApplyMenuToggle(*player, command)) return End::Refresh;  // 34..40
        return End::None;
    }
}

}  // namespace

namespace player_core {

// Needs only PlayerState, so it can be tested without a window. Callers read the changed state
// afterwards to choose a message or apply a transform.
bool ApplyMenuToggle(PlayerState& state, const MenuCommand& command) {
    switch (command.id) {
    case kMenuAutoResume:
        state.settings.AutoResume = !state.settings.AutoResume;
        return true;
    case kMenuFlipHorizontal:
        // Any nonzero value counts as on, so the result is brought back to 0 or 1.
        state.video_transform.flip_horizontal = state.video_transform.flip_horizontal != 0 ? 0 : 1;
        return true;
    case kMenuFlipVertical:
        state.video_transform.flip_vertical = state.video_transform.flip_vertical != 0 ? 0 : 1;
        return true;
    case kMenuRotate90:
        state.video_transform.rotate_90 = state.video_transform.rotate_90 != 0 ? 0 : 1;
        return true;
    default:
        // These commands set a value rather than flip one: picking the same action twice leaves it
        // in place. An id without a row changes nothing.
        for (const AfterPlaybackActionRow& row : kAfterPlaybackActions) {
            if (row.command_id != command.id) continue;
            state.after_playback_action = row.action;
            return true;
        }
        return false;
    }
}

std::optional<size_t> ParseWholeNumber(const std::string& text) {
    // Without this test an empty text would pass the loop and count as row 0.
    if (text.empty()) return std::nullopt;
    size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const size_t digit = static_cast<size_t>(c - '0');
        // Tests for overflow before multiplying. With a 64-bit size_t the maximum ends in 5: the
        // value 1844674407370955161 still accepts the digit 5 and gives exactly the maximum, but
        // with 6 the limit drops to 1844674407370955160 and the text is refused.
        if (value > (std::numeric_limits<size_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

size_t LeadingNumber(const std::string& text) {
    size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        const size_t digit = static_cast<size_t>(c - '0');
        // Saturating keeps an oversized number out of range for a list index, where wrapping could
        // hit a real entry.
        if (value > (std::numeric_limits<size_t>::max() - digit) / 10) return std::numeric_limits<size_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace player_core

void SetFolderDialogForTesting(FolderDialog dialog) {
    g_folder_dialog = dialog != nullptr ? dialog : &RealFolderDialog;
}

void UpdateFontPreview(render_context* player) {
    if (player == nullptr || player->setup_scene == nullptr) return;
    ui::fmx::Scene* setup = player->setup_scene.get();
    std::wstring font;
    // A missing node or an empty name leaves both the saved font and the preview as they are; the
    // service options are read back in either case.
    if (fmx::get_node_text(setup, "EFontName", &font) && !font.empty()) {
        player->settings.FontFamily = font;
        fmx::set_node_font_family(setup, "PanelWzor", font.c_str());
    }
    player::settings::ReadServiceOptions(&player->settings, setup, IsPolishSystemLanguage());
}

void RunMenuCommand(render_context* player, const std::string& item_id) {
    if (player == nullptr) return;
    const MenuCommand command = ParseMenuCommand(item_id);
    switch (RunCommand(player, command)) {
    case End::Refresh:
        RefreshMediaState(player, true);
        RefreshOverlay(player);
        break;
    case End::TrackReseek:
    case End::Track:
        player->window_fit_tick = 0;
        // The hold keeps the window fit waiting for 1500 ms after a track change, and the cleared
        // tick drops the earlier fit time.
        player->window_fit_hold_until = ShellNowMs() + kFitHoldMs;
        // Subtitle changes share this branch but do not seek. For audio and video the current time
        // is set again.
        if (command.id == kMenuAudioTrack || command.id == kMenuVideoTrack) ReseekCurrentTime(player);
        RefreshOverlay(player);
        break;
    case End::None:
        break;
    }
}
