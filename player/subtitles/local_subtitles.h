#pragma once

// Subtitle files beside a local movie: the folder scan, the candidate list
// and the choice at opening. Platform-free: the file system is reached
// through LocalSubtitleServices. UI thread.

#include "player/subtitles/local_subtitle_candidate.h"
#include "player/subtitles/local_subtitle_services.h"

#include <string>
#include <vector>

namespace player_core {

// Every file of the movie's folder with a subtitle extension (.txt only
// when its text looks like MicroDVD or MPL2), the last found first.
void FindLocalSubtitles(const std::wstring& media_path, LocalSubtitleServices& services,
                        std::vector<LocalSubtitleCandidate>* out);
// Inserts at the front; nothing for an empty path or name, or a path
// already listed (SameName).
void AddLocalSubtitleCandidate(std::vector<LocalSubtitleCandidate>* list, const std::wstring& path,
                               const std::wstring& name, LocalSubtitleServices& services);
// The movie's path under the first subtitle extension that names a file.
bool FindSubtitleBesideMedia(const std::wstring& media_path, LocalSubtitleServices& services, std::wstring* out);
// The file named like the movie, else the first candidate, else empty.
std::wstring ChooseLocalSubtitle(const std::wstring& media_path, const std::vector<LocalSubtitleCandidate>& candidates,
                                 LocalSubtitleServices& services);

}  // namespace player_core

// The name ends in .txt .sub .srt .ssa .smi or .ass (any case).
bool IsSubtitleFileName(const std::wstring& name);
// The path's extension (after its last "/" or "\") replaced by `extension`,
// or `extension` appended; the path unchanged for a null extension.
std::wstring ReplaceExtension(const std::wstring& path, const wchar_t* extension);
