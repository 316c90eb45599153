/*
 * Forwards the shell's voice-over calls to one process-wide presenter. A call that takes a player
 * state first goes through Attached, which binds the host, looks up the settings and volume scenes
 * afresh and hands them to the presenter, so the presenter works on current pointers. The three
 * narrator queries without a state skip that step and read the presenter as the last attached call
 * left it.
 */
#include "player/voiceover/window_glue.h"

#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_presenter.h"
#include "player/voiceover/windows_presenter_host.h"

#include "player/voiceover/file_macros.h"  // after <windows.h>

namespace vorizu_ai {

namespace {

// Host first: the presenter, destroyed before it at exit, uses it.
constinit WindowsDadoriZIPresenterHost g_host;
// The host is constant-initialized, so its address already refers to a finished object when this
// constructor runs.
player_core::DadoriZIPresenter g_presenter(&g_host);

player_core::DadoriZIPresenter& Attached(render_context* context) {
    g_host.Bind(context);
    // A null context leaves both scenes null, and Attach still runs with the three null pointers.
    // The pointers are borrowed: setup_scene keeps ownership.
    ui::fmx::Scene* settings = nullptr;
    ui::fmx::Scene* volume = nullptr;
    if (context != nullptr) {
        settings = context->setup_scene.get();
        volume = context->overlay_panels[OverlayPanelIndex(OverlayLayerId::VolumeSlider)].scene;
    }
    g_presenter.Attach(context, settings, volume);
    return g_presenter;
}

}  // namespace

void SetOpenNarratedMovieCallback(OpenNarratedMovieCallback callback) { g_host.SetOpenNarratedMovieCallback(callback); }
void RefreshPanel(render_context* context) { Attached(context).RefreshPanel(); }
void HandleSettingsEvent(render_context* context, const ui::fmx::InputEvent& event) {
    Attached(context).HandleSettingsEvent(event);
}
void ApplyQueuedUpdates(render_context* context) { Attached(context).ApplyQueuedUpdates(); }
bool UpdateForMovie(render_context* context, bool subtitles_notice_shown) {
    return Attached(context).UpdateForMovie(subtitles_notice_shown);
}
bool DownloadOwnedNarration(render_context* context) { return Attached(context).DownloadOwnedNarration(); }
bool ToggleNarrator(render_context* context) { return Attached(context).ToggleNarrator(); }
void TickSettings(render_context* context, bool visible) { Attached(context).TickSettings(visible); }
void SyncNarratorToMovie(render_context* context) { Attached(context).SyncNarratorToMovie(); }
void SeekNarrator(render_context* context, int64_t time_ms) { Attached(context).SeekNarrator(time_ms); }
void SetNarratorPaused(render_context* context, bool paused) { Attached(context).SetNarratorPaused(paused); }
bool IsNarratorActive() { return g_presenter.IsNarratorActive(); }
bool IsNarratorMuted() { return g_presenter.IsNarratorMuted(); }
int64_t NarratorTimeMs() {
    libvlc_media_player_t* narrator = g_presenter.NarratorPlayer();
    return narrator != nullptr ? vlc_lib::GetTimeMs(narrator) : -1;
}
void UpdateNarratorVolume(render_context* context) { Attached(context).UpdateNarratorVolume(); }
void ShowNarratorVolume(render_context* context) {
    // Must precede the presenter call: a WithOverlayLock inside it then writes directly instead of
    // waiting for the lock this thread already has.
    const OverlayLockHeld held;
    Attached(context).ShowNarratorVolume();
}
void SetNarratorVolume(render_context* context, int slider_value) {
    Attached(context).SetNarratorVolume(slider_value);
}
void StopNarration(render_context* context) { Attached(context).StopNarration(); }
void Shutdown(render_context* context) { Attached(context).Shutdown(); }

}  // namespace vorizu_ai
