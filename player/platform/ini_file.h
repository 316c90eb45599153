#pragma once

#include "player/platform/ini_document.h"

namespace player::platform {
class SettingsServices;
}

namespace player::settings {

// Reads a whole INI file into `document`, which is cleared first. UTF-8 with
// or without a byte-order mark and UTF-16 in either byte order, with or
// without a mark, are recognised. Malformed lines are skipped and
// undecodable values stored empty. False for a null document or path and for
// a file that cannot be read (missing, or larger than 64 MiB).
bool ReadIniFile(platform::SettingsServices& services, const wchar_t* path, IniDocument* document);

// Writes the document as UTF-8 with a byte-order mark and CR LF line ends,
// sections and keys in map order, an empty line after every section. CR and
// LF in values become spaces; sections and keys whose names hold them are
// left out, as they could never be read back, and so are keys whose line
// would read back as a section header ("[x" with the value "y]"). True when the whole file was
// written.
bool WriteIniFile(platform::SettingsServices& services, const wchar_t* path, const IniDocument& document);

// ReadIniFile and WriteIniFile under a second name each.
bool LoadIniFile(platform::SettingsServices& services, const wchar_t* path, IniDocument* document);
bool StoreIniFile(platform::SettingsServices& services, const wchar_t* path, const IniDocument& document);

}  // namespace player::settings
