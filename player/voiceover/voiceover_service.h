#pragma once

// The maker's voice-over service: the owned-narration check and download,
// and the account check. Job threads.

#include "player/voiceover/dadorizi_request.h"
#include "player/voiceover/dadorizi_update.h"

#include <cstdint>
#include <string>

namespace player_core {

class DadoriZIWorkerPlatform;

// The owned-narration job body: check (download false) or download.
void RunOwnedMovieRequest(const DadoriZIRequest& request, bool download, DadoriZIWorkerPlatform& platform);
// The account-check job body.
void RunDadoriZIUserJob(const DadoriZIRequest& request, bool quiet, DadoriZIWorkerPlatform& platform);

// The size plus every whole 8-byte little-endian word, wrapping, as 16
// lower-case hex digits; empty when the file cannot be opened or sized.
std::string ComputeFileHash(const std::wstring& path);

// Status line and button updates of the voice-over jobs.
void PostStatus(const DadoriZIRequest& request, const wchar_t* text, uint32_t colour);
void PostControlFlag(const DadoriZIRequest& request, DadoriZIUpdateKind kind, const char* control, bool flag);
// Throws std::runtime_error with the translated text in UTF-8.
[[noreturn]] void FailWithKey(const DadoriZIRequest& request, const char* key, const wchar_t* default_text);

}  // namespace player_core
