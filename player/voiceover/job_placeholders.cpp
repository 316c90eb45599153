// Job bodies of the voice-over service and of narration creation.

#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/narration_job.h"
#include "player/voiceover/voiceover_service.h"

#include <stdexcept>
#include <utility>

namespace player_core {

// Placeholder: the voice-over service protocol replaces this; the check
// finds nothing and a download fails as a connection problem.
void RunOwnedMovieRequest(const DadoriZIRequest& request, bool download, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    if (download) throw std::runtime_error("no voice-over service");
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::OwnedNarrationFound;
    platform.QueueUpdate(request, std::move(update));
}

// Placeholder: the voice-over service protocol replaces this; the check
// ends without an answer and re-enables its button.
void RunDadoriZIUserJob(const DadoriZIRequest& request, bool /*quiet*/, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::SetEnabled;
    update.control = "btnDadoriZICheck";
    update.flag = true;
    platform.QueueUpdate(request, std::move(update));
}

// Placeholder: narration creation replaces this; the job ends at once and
// re-enables its button.
void RunDadoriZIGetJob(DadoriZIRequest request, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::SetEnabled;
    update.control = "btnDadoriZIGet";
    update.flag = true;
    platform.QueueUpdate(request, std::move(update));
}

}  // namespace player_core
