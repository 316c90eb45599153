#pragma once

// Small text helpers the whole player shares: UTF-16 to UTF-8, case-blind
// comparison and lower-case hexadecimal. Pure: no Windows calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace player::platform {

// Appends one code point in one to four bytes of UTF-8.
void AppendUtf8(std::string& out, uint32_t code_point);

// Surrogate pairs become one code point, unpaired surrogates U+FFFD; every
// other unit, NUL included, is encoded as it is.
std::string WideToUtf8(std::wstring_view text);
// The same, appended to `out`.
void AppendWideAsUtf8(std::string& out, std::wstring_view text);

// `out` becomes the bytes, each its own unit (ASCII, Latin-1), in the buffer
// it has when that is large enough (assign from narrow iterators builds a
// temporary string first).
void AssignBytesAsUnits(std::wstring& out, const void* bytes, size_t count);

// The text unit by unit after std::towlower.
std::wstring LowerCase(std::wstring_view text);

// Unit by unit after std::towlower; texts of other lengths differ.
bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);

// A-Z and a-z compared blind to case, every other byte as it is.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Two lower-case hexadecimal digits per byte, high nibble first.
std::string LowerHex(const void* bytes, size_t size);

// RFC 3986: ASCII letters, digits and "-._~" stay, every other byte becomes
// "%" and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view text);

}  // namespace player::platform
