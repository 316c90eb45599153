/*
 * Gives typed access to an INI document held as nested maps of text, and holds the trimming and
 * UTF-16 helpers the settings code shares. A read looks up the section, then the key; a null
 * pointer from either step stands for missing and makes the getter return its default. The typed
 * setters format their value as text and store it through SetString, so the maps hold nothing but
 * strings. The text helpers keep no state.
 */
#include "player/platform/ini_document.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <limits>

namespace player::settings {

namespace {

// A string or view must not be built from a null pointer, so null names become "" before they
// reach a map lookup.
const char* OrEmpty(const char* name) { return name != nullptr ? name : ""; }

// The range covers codes 9 to 13. Bytes of 0x80 and above fail both tests whether char is signed
// or not, so trimming cannot cut into a UTF-8 sequence.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The entry for `name`, created empty when missing; the name is copied only then.
template <typename Map>
typename Map::mapped_type& Entry(Map& map, std::string_view name) {
    // One search serves both outcomes: it finds either the match or the position where the new
    // name belongs, which then serves as the insertion hint.
    const auto at = map.lower_bound(name);
    if (at != map.end() && at->first == name) return at->second;
    return map.emplace_hint(at, std::string(name), typename Map::mapped_type())->second;
}

}  // namespace

// Accepts the result of FindSection as it is, null included. The returned pointer refers into the
// map and lasts until that key is erased.
const std::wstring* FindKey(const IniSection* keys, const char* key) {
    if (keys == nullptr) return nullptr;
    const auto found = keys->find(OrEmpty(key));
    return found != keys->end() ? &found->second : nullptr;
}

// The whole text is compared without trimming, so L" true" matches no word and gives the default.
bool BoolValue(const std::wstring* value, bool default_value) {
    if (value == nullptr) return default_value;
    for (const wchar_t* word : {L"1", L"on", L"yes", L"true"}) {
        if (platform::EqualsIgnoreCase(*value, word)) return true;
    }
    for (const wchar_t* word : {L"0", L"no", L"off", L"false"}) {
        if (platform::EqualsIgnoreCase(*value, word)) return false;
    }
    return default_value;
}

int64_t Int64Value(const std::wstring* value, int64_t default_value) {
    // An empty text has to be caught here, as the conversion would turn it into 0 and hide the
    // default.
    if (value == nullptr || value->empty()) return default_value;
    // wcstoll saturates out-of-range values and gives 0 when there are no digits.
    return std::wcstoll(value->c_str(), nullptr, 10);
}

int32_t Int32Value(const std::wstring* value, int32_t default_value) {
    // Clamped in 64 bits before narrowing: "2147483648" becomes 2147483647, where a bare cast
    // would turn it negative.
    return static_cast<int32_t>(std::clamp<int64_t>(Int64Value(value, default_value),
                                                    std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

IniSection& SectionEntry(IniDocument& document, std::string_view section) { return Entry(document.sections, section); }

std::wstring& KeyEntry(IniSection& keys, std::string_view key) { return Entry(keys, key); }

const IniSection* IniDocument::FindSection(const char* section) const {
    const auto found = sections.find(OrEmpty(section));
    return found != sections.end() ? &found->second : nullptr;
}

std::wstring IniDocument::GetString(const char* section, const char* key, const wchar_t* default_text) const {
    if (const std::wstring* value = FindKey(FindSection(section), key)) return *value;
    return default_text != nullptr ? default_text : L"";
}

bool IniDocument::GetBool(const char* section, const char* key, bool default_value) const {
    return BoolValue(FindKey(FindSection(section), key), default_value);
}

int32_t IniDocument::GetInt(const char* section, const char* key, int32_t default_value) const {
    return Int32Value(FindKey(FindSection(section), key), default_value);
}

int64_t IniDocument::GetInt64(const char* section, const char* key, int64_t default_value) const {
    return Int64Value(FindKey(FindSection(section), key), default_value);
}

void IniDocument::SetString(const char* section, const char* key, const std::wstring& value) {
    Entry(Entry(sections, OrEmpty(section)), OrEmpty(key)) = value;
}

// Both words are among those BoolValue knows, so a stored flag reads back the same whatever the
// default.
void IniDocument::SetBool(const char* section, const char* key, bool value) {
    SetString(section, key, value ? L"true" : L"false");
}

void IniDocument::SetInt(const char* section, const char* key, int32_t value) {
    SetString(section, key, std::to_wstring(value));
}

void IniDocument::SetInt64(const char* section, const char* key, int64_t value) {
    SetString(section, key, std::to_wstring(value));
}

std::string TrimAscii(std::string_view text) { return std::string(TrimAsciiView(text)); }

// Nothing is copied, so the result lasts only as long as the characters behind `text`.
std::string_view TrimAsciiView(std::string_view text) {
    while (!text.empty() && IsAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::wstring TrimWide(std::wstring_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return std::wstring(text.substr(begin, end - begin));
}

std::string Utf16BytesToUtf8(std::span<const uint8_t> bytes, size_t start, bool big_endian) {
    // Without this test a start past the end would wrap the unsigned subtraction below and give a
    // huge unit count.
    if (start >= bytes.size()) return {};
    const size_t units = (bytes.size() - start) / 2;
    std::wstring text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        const uint8_t first = bytes[start + 2 * i];
        const uint8_t second = bytes[start + 2 * i + 1];
        // The bytes 7B 01 give 0x017B in little-endian order and 0x7B01 in big-endian order.
        // Surrogate halves are collected as separate units and left for WideToUtf8 to join.
        const auto unit = static_cast<wchar_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
        if (unit != 0) text.push_back(unit);
    }
    return WideToUtf8(text);
}



}  // namespace player::settings
