#include "player/media/next_file_search.h"

namespace player_core {

// Placeholder: the next-file search replaces these bodies.
NextFileCandidate FindNextEpisode(NextFileServices&, const std::wstring&) { return {}; }
NextFileCandidate FindNextNumberedFile(NextFileServices&, const std::wstring&) { return {}; }
NextFileCandidate FindNextFileInFolder(NextFileServices&, const std::wstring&) { return {}; }

}  // namespace player_core
