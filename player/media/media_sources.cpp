#include "player/media/media_sources.h"

#include "player/media/radio_list.h"
#include "player/state/player_state.h"

#include <mutex>
#include <optional>
#include <utility>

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

void OpenRadio(render_context*, const std::wstring&) {
    // Placeholder: the internet radio list replaces this.
}

namespace player_core {

void RadioOpenRequest::ApplyTo(RadioRequest& request) const {
    // Placeholder: the internet radio list replaces this.
    if (kind != 2) return;
    request.station = index;
    if (request.station_list.empty()) request.station_list = L"RUZRadio.pls";
}

RadioOpenRequest RadioOpenRequestFromRow(const std::vector<PlaylistRow>& rows, int32_t row) {
    // Placeholder: the internet radio list replaces this.
    RadioOpenRequest request;
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return request;
    const PlaylistRow& entry = rows[static_cast<size_t>(row)];
    if (entry.opens_root_list != 0) {
        request.kind = 1;
        request.url = L"RUZRadio.pls";
    } else if (entry.is_list != 0) {
        request.kind = 1;
        request.url = entry.path;
    } else if (!entry.path.empty()) {
        request.kind = 2;
        request.index = row;
        request.url = entry.path;
        request.name = entry.title;
    }
    return request;
}

}  // namespace player_core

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

