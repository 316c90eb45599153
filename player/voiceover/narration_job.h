#pragma once

// Narration creation. Job threads.

#include "player/voiceover/dadorizi_request.h"

namespace player_core {

class DadoriZIWorkerPlatform;

// The narration job body: installs the platform and creates the narration.
void RunDadoriZIGetJob(DadoriZIRequest request, DadoriZIWorkerPlatform& platform);

}  // namespace player_core
