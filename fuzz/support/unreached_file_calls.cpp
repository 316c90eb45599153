// The Windows file and hash calls that the fingerprint code links to and
// its fuzz target never reaches: it hashes files of at most 10 MiB (no MD5)
// through Compute, never by path.

#include "player/platform/files.h"
#include "player/platform/md5.h"

#include <cstdlib>

namespace player::platform {

std::wstring GetFullPath(std::wstring_view) { std::abort(); }
bool PathEqualsIgnoreCase(std::wstring_view, std::wstring_view) { std::abort(); }
std::unique_ptr<ReadFile> OpenReadFile(std::wstring_view) { std::abort(); }
std::unique_ptr<Md5> CreateMd5() { return nullptr; }

}  // namespace player::platform
