/*
 * Hands the result of each after-playback countdown step to the playback flow services, with the
 * shell clock supplying the time for the countdown.
 */
#include "player/commands/after_playback_window.h"

#include "player/state/render_context.h"
#include "player/app/shell_clock.h"
#include "player/app/windows_playback_adapters.h"
#include "player/commands/playback_flow.h"

using player_windows::ShellNowMs;

void TickAfterPlaybackAction(render_context* context) {
    if (!context) return;
    WindowsPlaybackFlowServices services(context);
    services.HandleAfterPlaybackAction(player_core::TickAfterPlaybackCountdown(*context, ShellNowMs()));
}
