/*
 * Loads a radio station list on one background thread and hands the outcome to the window thread.
 * OpenRadio builds a request from the settings and the user's selection, RadioLoader::Start runs
 * it on the worker, and the worker stores its result before posting a window message. The result
 * then waits in the shared state until TakeResult moves it out, so it is delivered at most once.
 * Only one load runs at a time; Cancel and Shutdown wait for the worker to end.
 */
#include "player/app/osd_window.h"
#include "player/platform/text.h"
#include "player/app/window_messages.h"
#include "player/app/windows_radio_services.h"
#include "player/media/media_sources.h"
#include "player/media/radio_list.h"
#include "player/platform/localized_text.h"
#include "player/state/render_context.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

int64_t radio_list_serial = 0;

namespace {

constexpr unsigned kRadioNoticeMs = 2200;

// The process-wide loader's state. Lock order: start_mutex before
// result_mutex. start_mutex: UI thread (Start, Cancel) and the exit path
// (Shutdown); result_mutex: the worker and the UI thread.
struct RadioLoaderState {
    // Must outlive any load that uses it.
    player_core::RadioServices* services = nullptr;  // null: the Windows services
    std::mutex start_mutex;
    std::thread worker;
    // Atomic because the worker clears it without holding start_mutex.
    std::atomic<bool> busy{false};
    std::atomic<bool> cancel{false};
    std::mutex result_mutex;
    RadioResult result;
    bool has_result = false;

    // A test program ends normally: a joinable thread must not be destroyed.
    ~RadioLoaderState() {
        cancel = true;
        if (worker.joinable()) worker.join();
    }
};

RadioLoaderState& Loader() {
    static RadioLoaderState state;
    return state;
}

player_core::RadioServices& Services(RadioLoaderState& state) {
    return state.services != nullptr ? *state.services : WindowsRadioServicesInstance();
}

void Run(player_core::RadioRequest request, const std::function<void()>& done) {
    RadioLoaderState& state = Loader();
    RadioResult result;
    try {
        result = player_core::LoadRadioStations(Services(state), request, state.cancel);
    } catch (...) {
        // The failure result still carries the request's serial, list and station, so the receiver
        // can tell which load failed.
        result = RadioResult{};
        result.status = player_core::kRadioCacheError;
        result.list_name = request.station_list.empty() ? std::wstring(player_core::kRadioMainListName)
                                                        : request.station_list;
        result.station = request.station;
        result.last_update_day = request.last_update_day;
        result.serial = request.serial;
    }
    // Publish, clear busy, then notify: whoever done() wakes finds the result stored and may start
    // another load.
    RadioLoader::PublishResult(std::move(result));
    state.busy = false;
    // An exception leaving a thread function would terminate the process.
    try {
        if (done) done();
    } catch (...) {
    }
}

std::string SystemLanguage() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_POLISH ? "pl" : "en"; }

int32_t LocalDay() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return now.wDay;
}

}  // namespace

// Constructs the state now, which also fixes its place at exit: statics are destroyed in reverse
// order of construction.
void EnsureRadioListState() { (void)Loader(); }

bool RadioLoader::Start(player_core::RadioRequest request, std::function<void()> done) {
    RadioLoaderState& state = Loader();
    std::lock_guard start(state.start_mutex);
    if (state.busy) return false;
    // A finished worker stays joinable, and assigning over a joinable std::thread terminates the
    // process. Because of this join, done() must not call Start or Cancel itself.
    if (state.worker.joinable()) state.worker.join();
    {
        std::lock_guard lock(state.result_mutex);
        state.result = RadioResult{};
        state.has_result = false;
    }
    state.cancel = false;
    // Set before the thread exists: a quick worker could otherwise clear it first, leaving it
    // stuck at true.
    state.busy = true;
    try {
        state.worker = std::thread(Run, std::move(request), std::move(done));
    } catch (...) {
        state.busy = false;
        return false;
    }
    return true;
}

void RadioLoader::Cancel() {
    RadioLoaderState& state = Loader();
    // Set before taking the lock, so a running load can see it while this thread waits.
    state.cancel = true;
    std::lock_guard start(state.start_mutex);
    if (state.worker.joinable()) state.worker.join();
    state.busy = false;
}

void RadioLoader::Shutdown() {
    Cancel();
    RadioLoaderState& state = Loader();
    std::lock_guard lock(state.result_mutex);
    state.result = RadioResult{};
    state.has_result = false;
}

bool RadioLoader::TakeResult(RadioResult* out) {
    RadioLoaderState& state = Loader();
    std::lock_guard lock(state.result_mutex);
    // With a null out the result stays stored for a later call.
    if (out == nullptr || !state.has_result) return false;
    *out = std::move(state.result);
    state.result = RadioResult{};
    state.has_result = false;
    return true;
}

void RadioLoader::PublishResult(RadioResult result) {
    RadioLoaderState& state = Loader();
    std::lock_guard lock(state.result_mutex);
    state.result = std::move(result);
    state.has_result = true;
}

void RadioLoader::SetServicesForTesting(player_core::RadioServices* services) {
    RadioLoaderState& state = Loader();
    std::lock_guard start(state.start_mutex);
    state.services = services;
}

void OpenRadio(render_context* context, const std::wstring& selection) {
    if (context == nullptr) return;
    const HWND window = context->main_hwnd.load();
    if (window == nullptr) return;
    player_core::RadioRequest request;
    request.settings_folder = context->settings.settings_folder;
    request.station_list = context->settings.RadioStationList;
    request.ui_language = player::platform::WideToUtf8(context->settings.SelLang);
    request.system_language = SystemLanguage();
    request.version = "V10.0";
    request.station = context->settings.RadioStation;
    request.last_update_day = context->settings.LastUpdate;
    request.day = LocalDay();
    // Runs after the saved list and station are filled in, since the selection may replace them;
    // the outcome goes back to the settings.
    player_core::ParseRadioSelection(selection, request);
    context->settings.RadioStationList = request.station_list;
    context->settings.RadioStation = request.station;
    // The counter advances only if the load starts: at 4 the request carries 5, and a refused
    // start leaves 4.
    request.serial = radio_list_serial + 1;
    EnsureRadioListState();
    // Runs on the worker. Posting does not wait for the window's thread, which may itself be
    // blocked joining this worker in Cancel.
    const bool started = RadioLoader::Start(std::move(request), [window] {
        PostMessageW(window, WM_PLAYER_RADIO_LIST, 0, 0);
    });
    if (started) {
        ++radio_list_serial;
        return;
    }
    ShowOsdText(context, LocalizedText(&context->settings, "RadioLoadError", L"Nie udało się wczytać listy radia"),
                kRadioNoticeMs);
}
