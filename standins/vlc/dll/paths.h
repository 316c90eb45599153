#pragma once

// Paths and URIs between the player (Windows, under Wine) and the helper
// (Linux). Wine's drive Z: is the Linux root; other drives go through
// Wine's own lookup when one is given.

#include <functional>
#include <optional>
#include <string>

namespace vlc_standin::dll {

// Maps "C:\dir\file" (UTF-8) to a Linux path, or nothing.
using DriveResolver = std::function<std::optional<std::string>(const std::string& windows_path)>;

// "Z:\a\b" or "Z:/a/b" -> "/a/b"; other drive paths through `resolver`;
// anything else (already a Linux path, relative text) unchanged.
std::string ToHelperPath(const std::string& path, const DriveResolver& resolver = {});
// "file:///Z:/a%20b" -> "file:///a%20b" (other drives through `resolver`);
// other URIs unchanged.
std::string ToHelperUri(const std::string& uri, const DriveResolver& resolver = {});
// "file:///a/b" -> "file:///Z:/a/b"; other URIs unchanged.
std::string FromHelperUri(const std::string& uri);
// "/dev/shm/x" -> "Z:\dev\shm\x".
std::string ToWindowsPath(const std::string& linux_path);
// The local path of a file URI as Windows names it: "file:///Z:/a%20b" ->
// "Z:\a b", "file:///tmp/x" -> "Z:\tmp\x"; empty for other URIs.
std::string WindowsPathOfFileUri(const std::string& uri);
// A line of the helper's text (a log line) with its Linux paths and file
// URIs as the player's: "`file:///a/b'" -> "`file:///Z:/a/b'", " /a/b" ->
// " Z:\a\b". Slashes inside other words ("25/1", "http://h/x") stay.
std::string WindowsPathsInText(const std::string& text);

}  // namespace vlc_standin::dll
