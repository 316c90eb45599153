#pragma once

// The small file and network helpers that the playlist loader shares with
// the saved playlist and the internet-radio list. Any thread.

#include <cstdint>
#include <string>
#include <vector>

// The largest file ReadWholeFile reads and body DownloadUrl takes.
inline constexpr uint64_t kPlaylistFileMaxBytes = 16u * 1024u * 1024u;

// CP_UTF8, up to the first NUL; an empty input gives "".
std::string WideToUtf8(const std::wstring& text);

// The file in one read, opened with read and write sharing; false for a
// null output, a file that cannot be opened or read, an empty file or one
// above kPlaylistFileMaxBytes.
bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes);

// Every space becomes "%20", then one GET of an http or https URL; false for
// any other scheme and for a body above kPlaylistFileMaxBytes.
bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes);
