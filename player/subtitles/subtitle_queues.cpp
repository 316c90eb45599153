/*
 * Keeps one process-wide worker queue per online subtitle service and hands out references to it,
 * so job starts, cancels and busy tests for a service all meet on the same object. The IsBusy
 * functions in the services' own namespaces go through the same accessors.
 */
#include "player/subtitles/subtitle_queues.h"

namespace player::core::subtitle_services {

namespace {
// Destroyed in reverse order at exit; each destructor cancels its job.
WorkerQueue<opensubtitles::Update> g_opensubtitles;
WorkerQueue<napisy24::Update> g_napisy24;
WorkerQueue<napiprojekt::Update> g_napiprojekt;

// Cancel has to come first: a job still running could add another update after the pending ones
// were dropped.
template <typename T>
void CancelAndDrop(WorkerQueue<T>& queue) {
    queue.Cancel();
    queue.ClearPending();
}
}  // namespace

WorkerQueue<opensubtitles::Update>& OpenSubtitlesQueue() { return g_opensubtitles; }
WorkerQueue<napisy24::Update>& Napisy24Queue() { return g_napisy24; }
WorkerQueue<napiprojekt::Update>& NapiProjektQueue() { return g_napiprojekt; }

void CancelOpenSubtitles() { CancelAndDrop(g_opensubtitles); }
void CancelNapisy24() { CancelAndDrop(g_napisy24); }
void CancelNapiProjekt() { CancelAndDrop(g_napiprojekt); }

}  // namespace player::core::subtitle_services

namespace opensubtitles {
bool IsBusy() { return player::core::subtitle_services::OpenSubtitlesQueue().IsBusy(); }
}  // namespace opensubtitles
namespace napisy24 {
bool IsBusy() { return player::core::subtitle_services::Napisy24Queue().IsBusy(); }
}  // namespace napisy24
namespace napiprojekt {
bool IsBusy() { return player::core::subtitle_services::NapiProjektQueue().IsBusy(); }
}  // namespace napiprojekt
