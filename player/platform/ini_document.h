#pragma once

#include "player/platform/text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace player::settings {

// Keys of one section, ordered byte by byte and case-sensitively; looked up
// by any string type without a copy of the name.
using IniSection = std::map<std::string, std::wstring, std::less<>>;

// One INI file in memory: section name to keys. Names are narrow (UTF-8),
// values wide. The unnamed section "" holds the keys before the first header
// and sorts first. In every accessor a null section or key name means "".
struct IniDocument {
    std::map<std::string, IniSection, std::less<>> sections;

    const IniSection* FindSection(const char* section) const;

    // The stored value, also when empty; the default (null: empty) when the
    // section or the key is missing.
    std::wstring GetString(const char* section, const char* key, const wchar_t* default_text) const;
    // "1", "on", "yes", "true" and "0", "no", "off", "false", in any letter
    // case; any other text, the empty one included, gives the default.
    bool GetBool(const char* section, const char* key, bool default_value) const;
    // Missing or empty values give the default; otherwise the leading decimal
    // number (white space and a sign allowed, no digits gives 0), saturated.
    int32_t GetInt(const char* section, const char* key, int32_t default_value) const;
    int64_t GetInt64(const char* section, const char* key, int64_t default_value) const;

    // Creates the section when missing; replaces an earlier value.
    void SetString(const char* section, const char* key, const std::wstring& value);
    void SetBool(const char* section, const char* key, bool value);
    void SetInt(const char* section, const char* key, int32_t value);
    void SetInt64(const char* section, const char* key, int64_t value);

    bool operator==(const IniDocument&) const = default;
};

// The same reading and storing for callers that hold a section: each section
// is then looked up once for all its keys.
// The value of `key` (null: "") in `keys` (null: no section), or null.
const std::wstring* FindKey(const IniSection* keys, const char* key);
// What GetBool and GetInt64 make of a found value (null: missing).
bool BoolValue(const std::wstring* value, bool default_value);
int64_t Int64Value(const std::wstring* value, int64_t default_value);
int32_t Int32Value(const std::wstring* value, int32_t default_value);
// The section or the key, created empty when missing; a name is copied only then.
IniSection& SectionEntry(IniDocument& document, std::string_view section);
std::wstring& KeyEntry(IniSection& keys, std::string_view key);

// Without leading and trailing space, tab, LF, VT, FF and CR.
std::string TrimAscii(std::string_view text);
// The same, as a view into `text`.
std::string_view TrimAsciiView(std::string_view text);

// Without leading and trailing wide white space (iswspace).
std::wstring TrimWide(std::wstring_view text);

// UTF-16 code units from `start` (an odd last byte ignored) to UTF-8. Zero
// units are dropped; unpaired surrogates become U+FFFD.
std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes, size_t start, bool big_endian);

// AppendUtf8 and WideToUtf8 (text.h), by the names the settings code uses.
using player::platform::AppendUtf8;
using player::platform::WideToUtf8;

}  // namespace player::settings
