/*
 * Asks the update server at intervals whether something new is on offer and acts on the answer.
 * One background task runs the loop: it waits, reads the player's data, refreshes the configured
 * interval when that is due, and posts a check form once the last check is old enough. The reply
 * can start a self-update, show a page or lead on to an installer. AppState carries the clock, the
 * platform, the clients and the quit flag the loop works with.
 */
#include "updater/src/app/update_loop.h"

#include <chrono>
#include <cstdlib>

#include "updater/src/app/installer.h"
#include "updater/src/app/page.h"
#include "updater/src/core/net/update_exchange.h"
#include "updater/src/core/protocol/protocol.h"
#include "updater/src/core/version.h"

namespace app {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kWait = 15s;
constexpr std::chrono::milliseconds kConfigPeriod = 14400s;

// Compares whole minutes, cut toward zero: with 6 hours, 5 h 59 min 59 s gives 359 of 360 and is
// not due. The absolute value makes a stored time 6 hours or more in the future due as well.
bool check_due(const platform::PlayerSnapshot& player, core::LocalDateTime now, uint32_t wait_hours) {
    if (!player.last_check) return true;
    int64_t minutes = std::chrono::duration_cast<std::chrono::minutes>(now - *player.last_check).count();
    return std::llabs(minutes) >= static_cast<int64_t>(wait_hours) * 60;
}

}  // namespace

// The task shares ownership of the state but holds only a reference to the shell, which must
// outlive it.
void spawn_update_task(Shell& shell, const std::shared_ptr<AppState>& state) {
    (void)shell.spawn([&shell, state] { update_task(shell, state); });
}

void update_task(Shell& shell, std::shared_ptr<AppState> state) { run_update_loop(shell, state); }

void run_update_loop(Shell& shell, const std::shared_ptr<AppState>& state) {
    Clock& clock = *state->clock;
    platform::Platform& platform = *state->platform;
    clock.sleep_for(kWait);
    const std::chrono::milliseconds start = clock.monotonic();
    std::chrono::milliseconds deadline = kConfigPeriod;
    bool config_due = true;
    uint32_t wait_hours = 6;

    // The wait sits in the loop header, so each continue below still sleeps before the next try.
    for (;; clock.sleep_for(kWait)) {
        if (state->quit.load(std::memory_order_acquire)) return;
        if (clock.monotonic() - start >= deadline) {
            config_due = true;
            // Moves on by one period from the old deadline, so after a long gap the missed periods
            // are made up one per iteration.
            deadline += kConfigPeriod;
        }
        core::Result<platform::PlayerSnapshot> player = platform.read_player_snapshot();
        if (!player) {
            end_process(shell, *state, 0);
            return;
        }
        {
            std::lock_guard lock(state->last_player_mutex);
            state->last_player = *player;
        }
        if (config_due) {
            core::Result<uint32_t> hours =
                core::net::fetch_config(*state->clients.config_client, state->endpoints.config_url);
            // config_due stays set, so the fetch is tried again after the next wait and no check
            // is posted until it succeeds.
            if (!hours) continue;
            wait_hours = *hours;
            config_due = false;
        }
        const core::LocalDateTime now = clock.local_now();
        if (!check_due(*player, now, wait_hours)) continue;
        // Stored before the post, so a check that fails still counts and is not repeated every 15
        // seconds.
        if (!platform.store_last_check(now)) {
            end_process(shell, *state, 1);
            return;
        }
        const std::string form = core::protocol::build_check_form(
            {player->version, player->language, player->system_language, player->screen_width, player->screen_height,
             now, std::string(core::updater_version()), std::string(updater_arch())});
        core::Result<std::string> reply = core::net::post_check(*state->clients.check_client, state->endpoints.check_url, form);
        if (!reply) continue;
        core::Result<core::protocol::CheckResponse> response = core::protocol::parse_check_response(*reply);
        if (!response) continue;

        if (response->self_update) {
            core::Result<SelfUpdateOutcome> outcome = state->self_update.start(state->sleep);
            if (outcome && *outcome == SelfUpdateOutcome::HelperReady) {
                end_process(shell, *state, 0);
                return;
            }
            if (!outcome) state->self_update.log_failure(outcome.error());
        }
        switch (response->kind) {
            case core::protocol::ResponseKind::New00: break;
            case core::protocol::ResponseKind::NewRuz: {
                core::protocol::CheckResponse shown = *response;
                // Overrides the countdown from the reply, on a copy. This page is shown visibly
                // even in background mode.
                shown.countdown = 11;
                (void)show_page_window(
                    shell, state,
                    core::protocol::page_address(state->endpoints.page_url, form, core::protocol::kNewRuzParameters),
                    shown, true);
                break;
            }
            case core::protocol::ResponseKind::NewGet: {
                core::Status shown = show_page_window(
                    shell, state,
                    core::protocol::page_address(state->endpoints.page_url, form, core::protocol::kNewGetParameters),
                    *response, !state->sleep);
                if (shown) (void)download_and_run_installer(shell, state, *response);
                break;
            }
        }
        if (state->quit.load(std::memory_order_acquire)) return;
    }
}

}  // namespace app
