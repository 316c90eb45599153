#pragma once

// The next-file search: the successor of the current media on disk, seen
// through NextFileServices. Platform-free; UI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

struct NextFileCandidate {
    std::wstring path;         // empty: no successor (the rest is then 0 and a blank)
    int32_t kind = 0;          // 1 numbered part, 2 part with a season character, 3 SxxEyy episode, 4 next file of the folder
    int32_t number = 0;        // the new part or episode number (kinds 1..3)
    int32_t season = 0;        // kind 3
    wchar_t season_char = L' ';  // kind 2
};

// One entry of a folder listing.
struct NextFileEntry {
    std::wstring name;
    bool is_directory = false;
};

// What the searches need of the file system. Paths are wide; a separator
// is '\' or '/', and the implementation adds '\'.
class NextFileServices {
public:
    virtual ~NextFileServices() = default;

    // Every entry the pattern lists, in the file system's order, "." and
    // ".." included; empty for an empty pattern or a failed listing.
    virtual std::vector<NextFileEntry> ListFolder(const std::wstring& pattern) = 0;
    // The path up to and including its last separator; empty without one.
    virtual std::wstring FolderOf(const std::wstring& path) = 0;
    // Appends '\' unless the path is empty or ends in a separator.
    virtual std::wstring WithTrailingSeparator(const std::wstring& path) = 0;
    // The name alone for an empty folder, else folder + name with one
    // separator between them.
    virtual std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) = 0;
    virtual bool IsDirectory(const std::wstring& path) = 0;
    // Not empty, exists and is not a directory.
    virtual bool IsFile(const std::wstring& path) = 0;
    // Equal ignoring case.
    virtual bool SameName(const std::wstring& a, const std::wstring& b) = 0;
};

// The extensions the folder search accepts (ASCII case ignored).
extern const wchar_t* const kMediaExtensions[55];

// The next SxxEyy episode: beside the file, else in the next episode's
// folder (the exact sibling, else the first folder that starts like it).
NextFileCandidate FindNextEpisode(NextFileServices& services, const std::wstring& path);
// The next number (or 'a' -> 'b') of the whole path, walked from its end;
// also inside a sibling folder "...2" of a folder ending in "1".
NextFileCandidate FindNextNumberedFile(NextFileServices& services, const std::wstring& path);
// The first media file listed after the current one in its folder.
NextFileCandidate FindNextFileInFolder(NextFileServices& services, const std::wstring& path);

// The first file the pattern lists, joined to the pattern's folder.
bool FindFirstMatchingFile(NextFileServices& services, const std::wstring& pattern, std::wstring* path);
// The first folder the pattern lists ("." and ".." skipped), joined to the
// pattern's folder, with a trailing separator.
bool FindFirstMatchingFolder(NextFileServices& services, const std::wstring& pattern, std::wstring* path);
// The decimal number left-padded with '0' to at least `width` characters.
std::wstring PadNumber(int32_t number, int32_t width);

}  // namespace player_core
