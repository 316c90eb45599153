#include "player/media/media_sources.h"

#include "player/state/player_state.h"

#include <mutex>
#include <optional>
#include <utility>

void RefreshPlaylistPanel(render_context*) {
    // Placeholder: the playlist panel view replaces this.
}

void HandleAudioCdRemoval(render_context*) {
    // Placeholder: audio CDs replace this.
}

void RadioLoader::Cancel() {
    // Placeholder: the internet radio list replaces this.
}

bool PlayPlaylistRow(render_context*, int, bool) {
    // Placeholder: audio CDs replace this.
    return false;
}

int64_t radio_list_serial = 0;

namespace {

// Placeholder: the internet radio list replaces this slot with the loader's.
std::mutex radio_result_mutex;
std::optional<RadioResult> radio_result;

}  // namespace

bool RadioLoader::TakeResult(RadioResult* out) {
    // Placeholder: the internet radio list replaces this.
    std::lock_guard lock(radio_result_mutex);
    if (out == nullptr || !radio_result) return false;
    *out = std::move(*radio_result);
    radio_result.reset();
    return true;
}

void RadioLoader::PublishResult(RadioResult result) {
    // Placeholder: the internet radio list replaces this.
    std::lock_guard lock(radio_result_mutex);
    radio_result = std::move(result);
}

bool IsAudioCdInDrive(const std::wstring&) {
    // Placeholder: audio CDs replace this; until then no disc is found.
    return false;
}

