#pragma once

// Narration creation. Job threads.

#include "player/voiceover/dadorizi_request.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

class DadoriZIWorkerPlatform;

// The narration job body: installs the platform and creates the narration.
void RunDadoriZIGetJob(DadoriZIRequest request, DadoriZIWorkerPlatform& platform);
// The job itself, with the platform installed; reports through updates.
void CreateNarration(DadoriZIRequest request);
// Writes the bytes to a new temporary file and posts PlayNarration; throws
// the translated "AiVoiceWriteError" or "AiVoiceAnalysisError".
void SaveNarrationFile(const DadoriZIRequest& request, const std::vector<uint8_t>& narration);

// Paths derived from the film path.
struct NarrationPaths {
    std::wstring folder;     // up to and including the last separator
    std::wstring file_name;  // after it
    std::wstring base_name;  // the file name cut at its last '.'
    std::wstring extension;  // from that '.' on
    std::wstring narration;  // folder + base + "_DEVUrorovAIVoice.mp3"
    std::wstring rebuilt;    // folder + base + "_TTS" + extension
};
NarrationPaths DeriveNarrationPaths(const std::wstring& movie_path);

// A new folder under parent named after base ("DEVUrorov" when empty), then
// "base (2)", "base (3)" ...; empty when none could be made.
std::wstring CreateOutputFolder(const std::wstring& parent, const std::wstring& base_name);

}  // namespace player_core
