/*
 * Answers the settings code's file, folder and text questions from memory. Reads and writes meet
 * in one map keyed by the exact path text, so a file is found only under the spelling it was
 * stored with. Folders are not stored but inferred from the absence of a file. Text decoding tries
 * strict UTF-8 first and falls back to one unit per byte.
 */
#include "fuzz/support/memory_settings_services.h"

#include "player/platform/text.h"

#include <algorithm>
#include <cstring>

namespace fuzz_support {

namespace {

// Every trailing separator goes, so "C:\" becomes "C:" and a path of separators alone becomes
// empty.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

// The lead byte sets how many bytes follow, its own payload bits and the smallest code that length
// may carry. On failure `out` keeps the text decoded so far, so callers must replace or clear it.
bool DecodeUtf8(const uint8_t* bytes, size_t length, std::wstring& out) {
    out.clear();
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        size_t extra = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        } else {
            // A stray continuation byte lands here, as do C0 and C1, which could only begin
            // overlong forms, and F5 and up, which would pass U+10FFFF.
            return false;
        }
        // `i` is below `length`, so the subtraction cannot wrap; this keeps the loop below from
        // reading past the end.
        if (length - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC goes 2, 0x82, 0x20AC.
            code = code << 6 | (next & 0x3F);
        }
        // The minimum catches overlong forms the lead byte lets through: E0 80 AF yields 0x2F,
        // below 0x800.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the top ten bits give D83D, the low ten DE00.
            out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
        i += extra + 1;
    }
    return true;
}

std::vector<uint8_t> Bytes(const uint8_t* data, size_t size) { return std::vector<uint8_t>(data, data + size); }

bool MemorySettingsServices::ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) {
    if (out == nullptr) return false;
    const auto found = files.find(path);
    if (found == files.end()) return false;
    *out = found->second;
    return true;
}

bool MemorySettingsServices::WriteFileWithBom(const std::wstring& path, const void* data, size_t count) {
    // Null data is accepted with a zero count, which stores a file of the byte order mark alone.
    if (path.empty() || (count > 0 && data == nullptr)) return false;
    std::vector<uint8_t> content = {0xEF, 0xBB, 0xBF};
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (count > 0) content.insert(content.end(), bytes, bytes + count);
    files[path] = std::move(content);
    return true;
}

bool MemorySettingsServices::Exists(const std::wstring& path) { return IsFile(path) || IsDirectory(path); }

bool MemorySettingsServices::IsFile(const std::wstring& path) { return files.count(path) > 0; }

// "C:\Player\" counts as a folder unless a file is stored as "C:\Player"; an empty path never
// does.
bool MemorySettingsServices::IsDirectory(const std::wstring& path) {
    const std::wstring folder = WithoutTrailingSeparator(path);
    return !folder.empty() && !IsFile(folder);
}

bool MemorySettingsServices::EnsureDirectory(const std::wstring& path) { return IsDirectory(path); }

bool MemorySettingsServices::CommonAppDataFolder(std::wstring* out) {
    if (out == nullptr) return false;
    *out = common_app_data;
    return true;
}

bool MemorySettingsServices::ExeFolder(std::wstring* out) {
    if (out == nullptr) return false;
    *out = exe_folder;
    return true;
}

// The result ends in a backslash, so a file name can be appended directly. An empty folder gives
// "\name\".
std::wstring MemorySettingsServices::JoinPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = WithoutTrailingSeparator(folder);
    path += L'\\';
    path += name;
    path += L'\\';
    return path;
}

bool MemorySettingsServices::DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) {
    if (out == nullptr) return false;
    out->clear();
    if (bytes == nullptr || length == 0) return false;
    // Text ends at the first zero byte. The cut comes before the checks below so that bytes after
    // it cannot affect the choice of encoding.
    if (const void* zero = std::memchr(bytes, 0, length)) length = static_cast<const uint8_t*>(zero) - bytes;
    if (length == 0) return false;
    // ASCII reads the same in UTF-8 and Latin-1, as the Windows services take it.
    if (std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte < 0x80; })) {
        player::platform::AssignBytesAsUnits(*out, bytes, length);
        return true;
    }
    // One invalid sequence switches the whole text, not just that byte: C3 A9 FF becomes three
    // units.
    if (!DecodeUtf8(bytes, length, *out)) player::platform::AssignBytesAsUnits(*out, bytes, length);  // Latin-1
    return true;
}

bool MemorySettingsServices::DefaultAudioOutputDeviceName(std::wstring* out) {
    if (out == nullptr) return false;
    *out = L"Speakers";
    return true;
}

}  // namespace fuzz_support
