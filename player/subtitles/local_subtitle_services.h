#pragma once

// player_core::LocalSubtitleServices: what the search for subtitle files
// beside a movie needs of the file system. The shell's implementation is
// one stateless constant instance. UI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

class LocalSubtitleServices {
public:
    virtual ~LocalSubtitleServices() = default;

    // Clears `names`, then appends the bare names of the folder's entries
    // that are not directories, in the listing's order; false when the
    // folder cannot be listed.
    virtual bool ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>* names) = 0;
    // An existing entry that is not a directory.
    virtual bool IsFile(const std::wstring& path) = 0;
    // Clears `bytes`, then the file's first bytes, at most `max_bytes`;
    // false (and empty) when the file cannot be opened or read.
    virtual bool ReadFilePrefix(const std::wstring& path, uint64_t max_bytes, std::vector<uint8_t>* bytes) = 0;
    // Equal ignoring case.
    virtual bool SameName(const std::wstring& a, const std::wstring& b) = 0;
};

}  // namespace player_core
