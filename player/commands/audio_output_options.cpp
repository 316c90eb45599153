/*
 * Keeps the stored audio options consistent with what the chosen output can do and carries them to
 * the player. Menu choices change only the settings; separate functions then reopen the media, set
 * the headphone mix, or run the audio tap and visualization_kind from those settings. Whether a
 * passthrough is active is asked of the output at each check, so a setting left on does not by
 * itself count as active. Muting goes through the same checks before it touches libVLC, and all
 * notices here stay on the OSD for the same time.
 */
#include "player/commands/audio_output_options.h"

#include "player/app/osd_window.h"
#include "player/commands/menu_command.h"
#include "player/commands/menu_fillers.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/localized_text.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"

namespace {

constexpr unsigned kFeedbackMs = 2200;

// FilterAudioOutId in UTF-8; empty for the system default.
std::string ChosenOutputId(const render_context* player) {
    if (player == nullptr || player->settings.FilterAudioOutId.empty()) return {};
    return vlc_lib::WideToUtf8(player->settings.FilterAudioOutId);
}

// The empty id is turned into a null pointer, which stands for the system default output. name may
// be null when only the flag is wanted.
bool ChosenOutputFlag(const render_context* player, player::platform::AudioOutputFlag flag, std::wstring* name) {
    const std::string id = ChosenOutputId(player);
    return player::platform::QueryAudioOutputFlag(id.empty() ? nullptr : &id, name, flag);
}

}  // namespace

namespace player_core {

// The order matters. Unsupported options are cleared before S/PDIF is allowed to beat HDMI, so
// with both settings on and an output that has only HDMI, S/PDIF drops out first and HDMI
// survives. The other way round, both would end up off.
void ApplyAudioOutputRules(PlayerState& state, AudioOutputCapabilities capabilities) {
    player::settings::PlayerSettings& settings = state.settings;
    if (!capabilities.spdif) settings.AudioSPDIF = false;
    if (!capabilities.hdmi) settings.AudioHDMIPassthrough = false;
    if (!capabilities.headphones) settings.AudioHeadphoneMode = 0;
    if (settings.AudioSPDIF) settings.AudioHDMIPassthrough = false;
    if (settings.AudioHeadphoneMode < 0 || settings.AudioHeadphoneMode > 2) settings.AudioHeadphoneMode = 0;
}

// A false result means the state is untouched: a missing capability or an unknown name is refused
// before anything is written, and even the output rules have not run then.
bool ApplyAudioMenuChoice(PlayerState& state, const MenuCommand& command, AudioOutputCapabilities capabilities) {
    player::settings::PlayerSettings& settings = state.settings;
    switch (command.id) {
    case kMenuSpdif:
    case kMenuHdmiPassthrough:
    case kMenuHeadphone:
    case kMenuBinaural: {
        const bool capable = command.id == kMenuSpdif             ? capabilities.spdif
                             : command.id == kMenuHdmiPassthrough ? capabilities.hdmi
                                                                  : capabilities.headphones;
        if (!capable) return false;
        // Clears leftovers from another output before the toggle, so the toggle starts from a
        // state this output can have.
        ApplyAudioOutputRules(state, capabilities);
        if (command.id == kMenuSpdif) {
            settings.AudioSPDIF = !settings.AudioSPDIF;
            if (settings.AudioSPDIF) settings.AudioHDMIPassthrough = false;
        } else if (command.id == kMenuHdmiPassthrough) {
            settings.AudioHDMIPassthrough = !settings.AudioHDMIPassthrough;
            // S/PDIF has to go off here: the output rules prefer it, so with both left on their
            // next run would undo the HDMI choice.
            if (settings.AudioHDMIPassthrough) settings.AudioSPDIF = false;
        } else {
            const int32_t mode = command.id == kMenuHeadphone ? 1 : 2;
            // Choosing the current mode again turns it off, choosing the other one switches over.
            // From mode 2, the binaural command gives 0 and the headphone command gives 1.
            settings.AudioHeadphoneMode = settings.AudioHeadphoneMode == mode ? 0 : mode;
        }
        return true;
    }
    case kMenuAudioVisualization:
        if (FindVisualization(command.argument) == nullptr) return false;
        // Picking a visualisation also turns visualisations back on if they were off.
        settings.MVisualPluginOff = false;
        settings.AudioVisualizationEffect = vlc_lib::Utf8ToWide(command.argument.c_str());
        return true;
    case kMenuVisualizationsOff:
        settings.MVisualPluginOff = !settings.MVisualPluginOff;
        return true;
    default:
        return false;
    }
}

}  // namespace player_core

void ResolveAudioOutput(render_context* player) {
    if (player == nullptr) return;
    player_core::ApplyAudioOutputRules(*player, GetAudioOutputCapabilities(player));
}

bool DeviceSupportsSpdif(render_context* player) {
    return ChosenOutputFlag(player, player::platform::AudioOutputFlag::Spdif, nullptr);
}

bool DeviceSupportsHdmi(render_context* player) {
    return ChosenOutputFlag(player, player::platform::AudioOutputFlag::Hdmi, nullptr);
}

bool IsSpdifPassthroughActive(render_context* player) {
    return player != nullptr && player->settings.AudioSPDIF && DeviceSupportsSpdif(player);
}

// S/PDIF is excluded here too, not only in the output rules, so the two checks cannot both report
// active for the same output even when both settings are on.
bool IsHdmiPassthroughActive(render_context* player) {
    return player != nullptr && player->settings.AudioHDMIPassthrough && DeviceSupportsHdmi(player) &&
           !IsSpdifPassthroughActive(player);
}

// When the open fails, the rules have already been applied and the tap is already off, but the
// resume, A-B and subtitle fields keep their old values.
bool ReopenWithPassthrough(render_context* player) {
    if (player == nullptr || player->media_player == nullptr || player->current_path.empty()) return false;
    ResolveAudioOutput(player);
    // Time and pause state must be read before OpenAndPlay, which starts the media afresh.
    const int64_t time_ms = vlc_lib::GetTimeMs(player->media_player);
    const bool paused = vlc_lib::GetState(player->media_player) == libvlc_Paused;
    player->audio_tap.SetEnabled(false);
    const std::string device = ChosenOutputId(player);
    std::string location;
    if (!vlc_lib::OpenAndPlay(player->media_player, player->current_path, &location,
                              device.empty() ? nullptr : &device, IsSpdifPassthroughActive(player),
                              IsHdmiPassthroughActive(player), nullptr)) {
        return false;
    }
    player->current_path_utf8 = location;
    // Nothing seeks or pauses here; the fields only record what is to be restored. A time of 42 s
    // is kept as 42000, and a negative time becomes 0.
    player->resume_pending = 1;
    player->resume_time_ms = time_ms > 0 ? time_ms : 0;
    player->resume_position = 0.0f;
    player->resume_pause = paused ? 1 : 0;
    player->repeat_a_ms = -1;
    player->repeat_b_ms = -1;
    player->video_output_seen = 0;
    // The subtitle file was attached to the previous open and has to be added again, unless
    // subtitles are off. The pending mark is taken back when libVLC refuses the file.
    if (!player->subtitle_file.empty() && player->subtitles_off == 0) {
        player->subtitle_file_pending = 1;
        if (!vlc_lib::AddSubtitleSlave(player->media_player, player->subtitle_file, true)) {
            player->subtitle_file_pending = 0;
        }
    }
    return true;
}

void ApplyHeadphoneMode(render_context* player) {
    if (player == nullptr || player->media_player == nullptr) return;
    std::wstring name;
    const bool headphones = ChosenOutputFlag(player, player::platform::AudioOutputFlag::Headphones, &name);
    const int32_t mode = player->settings.AudioHeadphoneMode;
    // 0 is sent as well, not skipped, so leaving headphones or turning the mode off removes a mix
    // set earlier.
    int mix = 0;
    if (headphones && mode == 1) mix = 5;
    if (headphones && mode == 2) mix = 2;
    vlc_lib::SetMixMode(player->media_player, mix);
    if (!headphones || (mode != 1 && mode != 2)) return;
    const player::settings::PlayerSettings* settings = &player->settings;
    std::wstring text;
    // Without a device name the text names the mode alone; with one it reads like "Wyjście audio:
    // Phones (Binaural)".
    if (name.empty()) {
        text = mode == 1 ? player::settings::LocalizedText(settings, "Screen_Menu.MHeadphone", L"Słuchawki wielokanałowe")
                         : player::settings::LocalizedText(settings, "Screen_Menu.MBinaural", L"Słuchawki binauralne");
    } else {
        text = std::wstring(player::settings::LocalizedText(settings, "Screen_Menu.MAudioRenderer", L"Wyjście audio")) +
               L": " + name + (mode == 1 ? L" (Multichannel)" : L" (Binaural)");
    }
    ShowOsdText(player, text.c_str(), kFeedbackMs);
}

void UpdateVisualizationState(render_context* player) {
    if (player == nullptr) return;
    int kind = 0;
    bool run = false;
    const player::settings::PlayerSettings& settings = player->settings;
    // The passthrough settings themselves are tested here, not whether the output supports them,
    // so either one being on is enough to stop the visualisation.
    if (player->audio_only != 0 && player->playback_failed == 0 && !settings.MVisualPluginOff && !settings.AudioSPDIF &&
        !settings.AudioHDMIPassthrough) {
        const std::string name = CurrentVisualizationName(player);
        kind = ParseVisualizationKind(name.c_str(), name.size());
        // Pausing stops only the tap. The kind is still stored, so it remains known while paused.
        run = kind != 0 && vlc_lib::GetState(player->media_player) != libvlc_Paused;
    }
    player->audio_tap.SetEnabled(run);
    player->visualization_kind.store(kind);
}

const VisualizationRow* FindVisualization(const std::string& name) {
    // The row is bound by reference so that the returned address is that of the table entry, not
    // of a loop copy.
    for (const VisualizationRow& row : kVisualizations) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::string CurrentVisualizationName(render_context* player) {
    std::string name = "spectrum";
    if (player != nullptr && !player->settings.AudioVisualizationEffect.empty()) {
        name = vlc_lib::WideToUtf8(player->settings.AudioVisualizationEffect);
    }
    // A stored name that is not in the table gives an empty string, not the default; "spectrum" is
    // used only when nothing is stored.
    return FindVisualization(name) != nullptr ? name : std::string();
}

void ToggleMute(render_context* player) {
    if (player == nullptr || player->media_player == nullptr) return;
    if (IsSpdifPassthroughActive(player) || IsHdmiPassthroughActive(player)) {
        ShowNoVolumeControl(player);
        return;
    }
    vlc_lib::ToggleMute(player->media_player);
    // The mute state is read back after the toggle to choose between the muted (4) and sound on
    // (5) messages.
    ShowFeedback(player, vlc_lib::IsMuted(player->media_player) ? 4 : 5);
}

void ShowNoVolumeControl(render_context* player) {
    if (player == nullptr) return;
    // S/PDIF is the text for every case that is not active HDMI, so callers should first check
    // that a passthrough is active.
    std::wstring text = IsHdmiPassthroughActive(player) ? L"HDMI passthrough" : L"S/PDIF";
    text += L" - ";
    text += player::settings::LocalizedText(&player->settings, "NoVolumeControl", L"brak regulacji głośności");
    ShowOsdText(player, text.c_str(), kFeedbackMs);
}

std::function<const wchar_t*(const char*, const wchar_t*)> FeedbackText(const render_context* player) {
    const player::settings::PlayerSettings* settings = player != nullptr ? &player->settings : nullptr;
    // The lambda holds a pointer to the player's settings, not a copy, so it must not be used
    // after the player is gone.
    return [settings](const char* key, const wchar_t* polish_default) {
        return player::settings::LocalizedText(settings, key, polish_default);
    };
}

void ShowFeedback(render_context* player, int code) {
    if (player == nullptr) return;
    const auto lookup = FeedbackText(player);
    const std::wstring text = FeedbackMessage(code, [&lookup](const char* key, const wchar_t* polish_default) {
        return std::wstring(lookup(key, polish_default));
    });
    ShowOsdText(player, text.c_str(), kFeedbackMs);
}
