#pragma once

// A copy of the film with the narration mixed into a new audio track. Get
// job thread, with the worker platform installed.

#include "player/voiceover/dadorizi_request.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

// Throws the disk-space error when the rebuilt film would not fit.
void CheckSpaceForRebuild(const DadoriZIRequest& request, const std::wstring& film_path,
                          const std::wstring& rebuilt_path);

// Writes the narration, extracts, analyses, mixes and muxes, and opens the
// rebuilt film. False when it ended quietly (cancelled); throws
// std::runtime_error with the translated message on a failure.
bool RebuildMovieWithNarration(const DadoriZIRequest& request, const std::vector<uint8_t>& narration,
                               const std::wstring& narration_path, const std::wstring& rebuilt_path,
                               bool has_output_folder);

}  // namespace player_core
