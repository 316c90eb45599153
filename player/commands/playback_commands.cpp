/*
 * Carries out the player's commands by changing a shared PlayerState, driving its media player and
 * telling the host what to show. A resume point waits in the state until ApplyResumeSeek uses it;
 * StopPlayback and a relative seek cancel it, so that an old target does not override a newer one.
 * The A and B marks are -1 while unset, and B is set only after libVLC has accepted the loop, so B
 * alone tells whether there is a loop to reset. Track choice turns the language setting into
 * aliases, matches them against normalised track texts, and marks itself done in the state.
 */
#include "player/commands/playback_commands.h"

#include "player/state/presentation_helpers.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <string_view>

namespace player_core {
namespace {

constexpr int kMaxVolume = 200;
constexpr float kMinRate = 0.5f;
constexpr float kMaxRate = 4.0f;
// How long after the opening an empty subtitle list holds back the choice of tracks, in
// milliseconds.
constexpr uint64_t kSubtitleTrackWaitMs = 3000;
// Keeps a resume by position just short of 1.0, the end of the media.
constexpr float kLastResumePosition = 0.999f;

// The translation copied at once, as the host lends it only until the
// language changes.
std::wstring LocalizedText(PlaybackHost& host, const char* key, const wchar_t* fallback) {
    const wchar_t* text = host.LocalizedText(key, fallback);
    return text ? std::wstring(text) : std::wstring();
}

void Show(PlaybackHost& host, const std::wstring& text) { host.ShowOsdText(text.c_str()); }

// label + ": " + one number formatted into 64 characters.
template <typename Value>
void ShowLabelled(PlaybackHost& host, const std::wstring& label, const wchar_t* format, Value value) {
    wchar_t number[64];
    // swprintf returns a negative number when the text does not fit or cannot be converted; the
    // label is then shown without a number.
    if (std::swprintf(number, 64, format, value) < 0) number[0] = L'\0';
    Show(host, label + L": " + number);
}

void ShowRepeatUnavailable(PlaybackHost& host) {
    Show(host, LocalizedText(host, "RepeatFragmentUnavailable", L"Powtarzanie fragmentu jest niedostępne"));
}

void ClearResume(PlayerState& state) {
    state.resume_time_ms = 0;
    state.resume_pending = 0;
    state.resume_position = 0.0f;
    state.resume_pause = 0;
}

// Null-terminated word lists.
struct LanguageRow {
    // What the user's setting may say, against what is looked for in the tracks: "polska" selects
    // the Polish row but is not searched for. Words must be in the form NormalizeTrackText gives,
    // and at most five fit, as the last slot has to stay null to end the loops in LanguageAliases.
    const wchar_t* settings[6];
    const wchar_t* aliases[6];
};

const LanguageRow kLanguageRows[] = {
    {{L"pl", L"pol", L"polski", L"polish", L"polska"}, {L"pl", L"pol", L"polski", L"polish"}},
    {{L"en", L"eng", L"english", L"angielski"}, {L"en", L"eng", L"english", L"angielski"}},
    {{L"de", L"deu", L"ger", L"german", L"niemiecki"}, {L"de", L"deu", L"ger", L"german", L"niemiecki"}},
    {{L"fr", L"fre", L"fra", L"french", L"francuski"}, {L"fr", L"fre", L"fra", L"french", L"francuski"}},
    {{L"es", L"spa", L"espanol", L"spanish", L"hiszpanski"}, {L"es", L"spa", L"espanol", L"spanish", L"hiszpanski"}},
    {{L"it", L"ita", L"italian", L"wloski"}, {L"it", L"ita", L"italian", L"wloski"}},
    {{L"ru", L"rus", L"russian", L"rosyjski"}, {L"ru", L"rus", L"russian", L"rosyjski"}},
};

// Both sides are normalised already. An empty text, as from a track without a language, matches
// nothing.
bool IsAlias(const std::wstring& text, const std::vector<std::wstring>& aliases) {
    return !text.empty() && std::find(aliases.begin(), aliases.end(), text) != aliases.end();
}

bool HoldsLongAlias(const std::wstring& name, const std::vector<std::wstring>& aliases) {
    return std::any_of(aliases.begin(), aliases.end(), [&](const std::wstring& alias) {
        // Shorter aliases would match by chance: "pl" is inside "applecommentary".
        return alias.size() >= 3 && name.find(alias) != std::wstring::npos;
    });
}

}  // namespace

void StopPlayback(PlayerState* state, PlaybackHost& host) {
    if (!state) return;
    // Done before the check for a player, so that a waiting resume and the narration end even when
    // there is none.
    ClearResume(*state);
    state->seek_accel.active = 0;
    host.StopNarration();
    libvlc_media_player_t* player = state->media_player;
    if (!player) return;
    // A mark A without B exists only in the state, so libVLC has nothing to reset for it.
    if (state->repeat_b_ms >= 0) vlc_lib::ResetAbLoop(player);
    state->repeat_a_ms = -1;
    state->repeat_b_ms = -1;
    // Paused before the seek, so that the media does not play on from its start.
    vlc_lib::SetPause(player, true);
    vlc_lib::SeekToTime(player, 0, vlc_lib::SeekMode::Fast);
    // Marks the media as stopped although libVLC only has it paused; CycleRepeatFragment refuses
    // new marks until TogglePause clears this.
    state->playback_failed = 1;
    Show(host, LocalizedText(host, "Stop", L"Stop"));
}

void TogglePause(PlayerState* state, PlaybackHost& host) {
    if (!state || !state->media_player) return;
    libvlc_media_player_t* player = state->media_player;
    const int vlc_state = vlc_lib::GetState(player);
    state->playback_failed = 0;
    // After StopPlayback libVLC is normally just paused, so the next toggle takes the plain path
    // below and plays on from 0. Reopening is for a player that libVLC itself reports as stopped
    // or failed.
    if ((vlc_state == libvlc_Stopped || vlc_state == libvlc_Error) && !state->current_path.empty()) {
        // A copy, since the host also gets the state by reference and may change current_path
        // while it opens the media.
        const std::wstring path = state->current_path;
        // The callback keeps the state pointer and a reference to the host, so both must live
        // until the host has called it.
        host.OpenMediaThen(*state, path, [state, &host](bool opened) {
            if (!opened) return;  // the opening code reports the failure
            state->playback_time_ms = 0;
            state->playback_position = 0.0f;
            state->paused = 0;
            Show(host, LocalizedText(host, "Playing", L"Odtwarzanie"));
            host.RefreshOverlay();
        });
        return;
    }
    // Read once, so that the pause, the narrator and the text agree: a playing media gives true
    // and is paused, any other gives false and is resumed.
    const bool playing = vlc_lib::IsPlaying(player);
    vlc_lib::SetPause(player, playing);
    host.SetNarratorPaused(playing);
    Show(host, playing ? LocalizedText(host, "Paused", L"Pauza") : LocalizedText(host, "Playing", L"Odtwarzanie"));
}

void ChangeVolume(PlayerState& state, PlaybackHost& host, int delta) {
    libvlc_media_player_t* player = state.media_player;
    if (!player) return;
    // Leaves before the setting is touched, so the stored volume is the same once passthrough
    // ends.
    if (host.IsPassthroughActive()) {
        host.ShowNoVolumeControl();
        return;
    }
    // The stored value comes from a file and may be any number.
    const long long stored = std::clamp<long long>(state.settings.Volume, 0, kMaxVolume);
    // The stored value is brought into range first, so a step down works at once: a stored 5000
    // with -8 gives 192, not 200. The sum is made in 64 bits and cannot overflow.
    const int volume = static_cast<int>(std::clamp<long long>(stored + delta, 0, kMaxVolume));
    state.settings.Volume = volume;
    // Turning the volume down leaves a muted player muted.
    if (delta > 0 && vlc_lib::IsMuted(player)) vlc_lib::SetMute(player, false);
    vlc_lib::SetVolume(player, volume);
    host.UpdateNarratorVolume();
    ShowLabelled(host, LocalizedText(host, "VolumeLabel", L"Głośność"), L"%d%%", volume);
}

void ChangePlaybackRate(PlayerState& state, PlaybackHost& host, float delta) {
    libvlc_media_player_t* player = state.media_player;
    if (!player) return;
    float rate = vlc_lib::GetRate(player);
    // A rate of 0 or below also falls back to 1, so -2 with a step of -0.1 gives 0.9.
    if (!(rate > 0.0f)) rate = 1.0f;  // also NaN
    const float changed = std::max(std::min(rate + delta, kMaxRate), kMinRate);
    vlc_lib::SetRate(player, changed);
    ShowLabelled(host, LocalizedText(host, "SpeedLabel", L"Prędkość"), L"%.2fx", static_cast<double>(changed));
}

void ChangeSubtitleDelay(PlayerState& state, PlaybackHost& host, int delta_seconds) {
    libvlc_media_player_t* player = state.media_player;
    if (!player) return;
    // libVLC counts the delay in microseconds. The step is widened before the multiplication,
    // which could overflow an int from 2148 seconds on.
    const int64_t delay = vlc_lib::GetSubtitleDelay(player) + static_cast<int64_t>(delta_seconds) * 1000000;
    vlc_lib::SetSubtitleDelay(player, delay);
    ShowLabelled(host, LocalizedText(host, "SubtitleLabel", L"Napisy"), L"%+0.1f s", static_cast<double>(delay) / 1e6);
}

long long SeekPlaybackRelative(PlayerState& state, PlaybackHost& host, int delta_ms,
                               const std::function<void(long long)>& on_seek, long long base_ms) {
    libvlc_media_player_t* player = state.media_player;
    if (!player || !vlc_lib::IsSeekable(player)) return -1;
    // A caller can pass the previous target as the base, so that quick steps add up even while the
    // player's own time lags behind.
    long long base = base_ms >= 0 ? base_ms : vlc_lib::InterpolatedTime(player).time_ms;
    base = std::max(base, 0LL);
    const int64_t length = vlc_lib::GetLengthMs(player);
    // Comes after the seekable check, so a refused seek leaves the resume waiting.
    state.resume_pending = 0;
    long long target = std::max(base + delta_ms, 0LL);
    // An unknown length is 0 or less and sets no upper limit: 96000 + 10000 gives 106000, but
    // 100000 in a media of that length.
    if (length > 0) target = std::min<long long>(target, length);
    vlc_lib::SeekToTime(player, target, vlc_lib::SeekMode::Precise);
    if (on_seek) on_seek(target);
    const std::wstring text = SeekFeedbackText(delta_ms, target, length, [&host](const char* key, const wchar_t* fallback) {
        return LocalizedText(host, key, fallback);
    });
    if (!text.empty()) Show(host, text);
    return target;
}

void CycleRepeatFragment(PlayerState* state, PlaybackHost& host, const std::function<void(long long)>& on_seek) {
    if (!state || !state->media_player) return;
    libvlc_media_player_t* player = state->media_player;
    const std::wstring prefix = LocalizedText(host, "Repeat", L"Powtarzanie");
    const int64_t now = vlc_lib::InterpolatedTime(player).time_ms;
    // Checked before the stopped and seekable tests below, so a running loop can be switched off
    // in those cases too.
    if (state->repeat_b_ms >= 0) {
        // When libVLC refuses, both marks stay, so the state still shows the loop and the next
        // call tries again.
        if (!vlc_lib::ResetAbLoop(player)) {
            ShowRepeatUnavailable(host);
            return;
        }
        state->repeat_a_ms = -1;
        state->repeat_b_ms = -1;
        Show(host, prefix + L" A\u2013B: " + LocalizedText(host, "Disabled", L"wyłączone"));
        return;
    }
    if (state->playback_failed || !vlc_lib::IsSeekable(player)) {
        ShowRepeatUnavailable(host);
        return;
    }
    if (state->repeat_a_ms < 0) {
        state->repeat_a_ms = now;
        Show(host, prefix + L" A: " + FormatHms(now));
        return;
    }
    const int64_t start = state->repeat_a_ms;
    // A is kept, so the user can play on and set B again. An end equal to the start is refused as
    // well.
    if (now <= start) {
        Show(host, LocalizedText(host, "RepeatFragmentInvalidEnd", L"Koniec fragmentu musi być późniejszy niż początek"));
        return;
    }
    if (!vlc_lib::SetAbLoop(player, start, now)) {
        ShowRepeatUnavailable(host);
        return;
    }
    // Written only after libVLC took the loop; a refusal leaves just A set.
    state->repeat_b_ms = now;
    vlc_lib::SeekToTime(player, start, vlc_lib::SeekMode::Precise);
    if (on_seek) on_seek(start);
    Show(host, prefix + L" A\u2013B: " + FormatHms(start) + L" \u2013 " + FormatHms(now));
}

bool ApplyResumeSeek(PlayerState* state, const std::function<void(long long)>& on_seek) {
    if (!state || !state->media_player || !state->resume_pending) return false;
    libvlc_media_player_t* player = state->media_player;
    if (!vlc_lib::IsSeekable(player)) return false;  // stays pending for a later tick
    const int64_t length = vlc_lib::GetLengthMs(player);
    int64_t time = std::max<int64_t>(state->resume_time_ms, 0);
    // The last millisecond is the limit: a resume at 50000 in a media of 40000 goes to 39999, not
    // to the end itself.
    if (length > 0) time = std::min(time, length - 1);
    if (state->resume_pause) vlc_lib::SetPause(player, true);
    long long reported = time;
    // Without a length the time cannot be checked against the end, so a stored position is
    // preferred; without one the time is used as it is.
    if (length <= 0 && state->resume_position > 0.0f) {
        vlc_lib::SeekToPosition(player, vlc_lib::SeekMode::Precise, std::min(state->resume_position, kLastResumePosition));
        // The time reached by a seek to a position is not known here.
        reported = -1;
    } else {
        vlc_lib::SeekToTime(player, time, vlc_lib::SeekMode::Precise);
    }
    if (on_seek) on_seek(reported);
    // Only now, as the steps above still read the time, the position and the pause flag.
    ClearResume(*state);
    return true;
}

std::wstring NormalizeTrackText(const std::wstring& text) {
    std::wstring normalized;
    for (const wchar_t c : text) {
        const wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        // Other characters are dropped, not replaced, so "pt-BR" and "pt_BR" both become "ptbr".
        if ((lower >= L'0' && lower <= L'9') || (lower >= L'a' && lower <= L'z')) normalized.push_back(lower);
    }
    return normalized;
}

std::vector<std::wstring> LanguageAliases(const std::wstring& language) {
    const std::wstring normalized = NormalizeTrackText(language);
    if (normalized.empty()) return {};
    for (const LanguageRow& row : kLanguageRows) {
        for (const wchar_t* const* setting = row.settings; *setting; ++setting) {
            if (normalized != *setting) continue;
            std::vector<std::wstring> aliases;
            for (const wchar_t* const* alias = row.aliases; *alias; ++alias) aliases.emplace_back(*alias);
            return aliases;
        }
    }
    return {normalized};
}

// The result points into `tracks` and is valid only while that vector is unchanged.
const vlc_lib::TrackInfo* FindPreferredTrack(const std::vector<vlc_lib::TrackInfo>& tracks,
                                             const std::vector<std::wstring>& aliases, bool forced_only) {
    // An exact language or name wins over a name that only holds an alias,
    // so "Bengali" does not pass for English when an English track exists.
    for (const vlc_lib::TrackInfo& track : tracks) {
        if (forced_only && !track.forced) continue;
        if (IsAlias(NormalizeTrackText(track.language), aliases) || IsAlias(NormalizeTrackText(track.name), aliases))
            return &track;
    }
    for (const vlc_lib::TrackInfo& track : tracks) {
        if (forced_only && !track.forced) continue;
        if (HoldsLongAlias(NormalizeTrackText(track.name), aliases)) return &track;
    }
    return nullptr;
}

namespace {

bool ChooseTracks(PlayerState& state, uint64_t now_ms) {
    libvlc_media_player_t* player = state.media_player;
    // An empty audio list does not mark the choice as done, so a later call can still make it.
    if (state.tracks_auto_selected || state.audio_tracks.empty()) return false;
    const uint64_t opened = state.media_open_tick.load();
    // The first comparison keeps the unsigned difference from wrapping to a huge number when the
    // clock is behind the opening. With an opening at 10000, 12999 still waits and 13000 goes on.
    if (state.subtitle_tracks.empty() && (now_ms < opened || now_ms - opened < kSubtitleTrackWaitMs)) return false;

    const std::wstring& preferred = state.settings.CSubLang.empty() ? state.settings.SelLang : state.settings.CSubLang;
    const std::vector<std::wstring> aliases = LanguageAliases(preferred);
    // Set before the aliases are checked, so an empty language setting also ends the matter for
    // this media.
    state.tracks_auto_selected = 1;
    if (aliases.empty()) return false;

    bool audio_changed = false;
    const vlc_lib::TrackInfo* audio = FindPreferredTrack(state.audio_tracks, aliases, false);
    const bool audio_native = audio != nullptr;
    if (audio && !audio->selected) audio_changed = vlc_lib::SelectAudioTrack(player, *audio);
    if (!state.subtitle_file.empty()) return audio_changed;  // the user's file stays

    // When the audio is in the preferred language, ordinary subtitles in it are passed over and
    // only forced ones count.
    const vlc_lib::TrackInfo* subtitle = FindPreferredTrack(state.subtitle_tracks, aliases, audio_native);
    if (subtitle) {
        if (subtitle->selected) return audio_changed;
        const bool selected = vlc_lib::SelectSubtitleTrack(player, *subtitle);
        return audio_changed || selected;
    }
    // No subtitle fits, so one that libVLC selected by itself is switched off.
    if (FindSelectedTrack(state.subtitle_tracks)) {
        vlc_lib::UnselectTrackType(player, libvlc_track_text);
        return true;
    }
    return audio_changed;
}

}  // namespace

bool AutoSelectPreferredTracks(PlayerState* state, uint64_t now_ms) {
    if (!state || !state->media_player) return false;
    const bool changed = ChooseTracks(*state, now_ms);
    // Zeroed only when a selection changed; a call that waits or finds nothing to do leaves it
    // alone.
    if (changed) state->window_fit_tick = 0;
    return changed;
}

}  // namespace player_core

// Defined outside player_core, as the header declares it; ChooseTracks reaches it by ordinary name
// lookup. The result points into `tracks`.
const vlc_lib::TrackInfo* FindSelectedTrack(const std::vector<vlc_lib::TrackInfo>& tracks) {
    for (const vlc_lib::TrackInfo& track : tracks) {
        if (track.selected) return &track;
    }
    return nullptr;
}
