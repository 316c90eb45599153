#pragma once

// The three process-wide worker queues, one per online subtitle service.
// They exist from static initialisation to process exit; the shell cancels
// all three at shutdown.

#include "player/subtitles/subtitle_updates.h"
#include "player/subtitles/worker_queue.h"

namespace player::core::subtitle_services {

WorkerQueue<opensubtitles::Update>& OpenSubtitlesQueue();
WorkerQueue<napisy24::Update>& Napisy24Queue();
WorkerQueue<napiprojekt::Update>& NapiProjektQueue();

// Cancel the running job and wait for it, then drop every pending update.
// UI thread.
void CancelOpenSubtitles();
void CancelNapisy24();
void CancelNapiProjekt();

}  // namespace player::core::subtitle_services

// Busy tests: one atomic read. Any thread.
namespace opensubtitles {
bool IsBusy();
}
namespace napisy24 {
bool IsBusy();
}
namespace napiprojekt {
bool IsBusy();
}
