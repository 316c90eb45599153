#pragma once

// The maker's voice-over service: the owned-narration check and download,
// and the account check. Job threads.

#include "player/voiceover/dadorizi_request.h"

namespace player_core {

class DadoriZIWorkerPlatform;

// The owned-narration job body: check (download false) or download.
void RunOwnedMovieRequest(const DadoriZIRequest& request, bool download, DadoriZIWorkerPlatform& platform);
// The account-check job body.
void RunDadoriZIUserJob(const DadoriZIRequest& request, bool quiet, DadoriZIWorkerPlatform& platform);

}  // namespace player_core
