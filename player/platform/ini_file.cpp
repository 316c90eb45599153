/*
 * Converts INI files to and from an IniDocument, leaving file access and the decoding of values to
 * SettingsServices. Reading turns the raw bytes into one narrow text, splits it at line feeds and
 * stores each key line in the section named by the latest header. Writing builds the whole text in
 * memory and hands it over in one call. Parser and writer share the same header test, so a change
 * to it affects both directions.
 */
#include "player/platform/ini_file.h"

#include "player/platform/settings_services.h"

#include <cwctype>
#include <vector>

namespace player::settings {

namespace {

// Bounds the search for zero bytes, so a large file costs no more to classify than a small one.
constexpr size_t kDetectionWindow = 512;
constexpr size_t kMinimumBomlessUtf16 = 8;

// The file's bytes as one narrow text; `storage` keeps converted UTF-16.
std::string_view FileText(const std::vector<uint8_t>& bytes, std::string& storage) {
    // This view points into `bytes`, while the one for UTF-16 points into `storage`; the caller
    // has to keep both alive while it uses the text.
    const auto as_text = [&](size_t start) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + start, bytes.size() - start);
    };
    const auto from_utf16 = [&](size_t start, bool big_endian) {
        storage = Utf16BytesToUtf8(bytes, start, big_endian);
        return std::string_view(storage);
    };
    const size_t size = bytes.size();
    // Marks are tested before any guessing, and each size test comes first so that short files are
    // not read past their end.
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return as_text(3);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return from_utf16(2, false);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return from_utf16(2, true);
    if (size < kMinimumBomlessUtf16) return as_text(0);

    // ASCII text in UTF-16 has a zero in every other byte.
    size_t even_zeros = 0;
    // The high byte of a unit sits at an odd offset in little-endian text and at an even one in
    // big-endian text.
    size_t odd_zeros = 0;
    const size_t window = size < kDetectionWindow ? size : kDetectionWindow;
    for (size_t i = 0; i < window; ++i) {
        if (bytes[i] == 0) ++((i % 2 == 0) ? even_zeros : odd_zeros);
    }
    // Twenty ASCII characters in little-endian order give 20 odd zeros and no even ones, which
    // passes. With 5 even zeros the test fails, as 20 is not greater than 20, and the bytes are
    // taken as narrow text.
    if (odd_zeros >= 9 && odd_zeros > 4 * even_zeros) return from_utf16(0, false);
    if (even_zeros >= 9 && even_zeros > 4 * odd_zeros) return from_utf16(0, true);
    return as_text(0);
}

// The slot for a key, created empty when new. Files this program writes are
// sorted, so a key after the section's last one goes straight to the end.
std::wstring& SlotFor(IniSection& section, std::string_view key) {
    // For an empty section or a key beyond the last one, the end is already the right hint and no
    // search is made. Otherwise the key is not greater than the last one, so lower_bound finds an
    // entry and `at` can be dereferenced.
    auto at = section.end();
    if (!section.empty() && !(section.rbegin()->first < key)) {
        at = section.lower_bound(key);
        if (at->first == key) return at->second;
    }
    return section.emplace_hint(at, std::string(key), std::wstring())->second;
}

// The section a key line goes to, created with its first key.
struct CurrentSection {
    std::string name;
    // Null from a header until its first key is stored, so a header without keys leaves no section
    // behind. A repeated header finds the earlier section again and adds to it.
    IniSection* keys = nullptr;
};

void StoreKeyLine(platform::SettingsServices& services, std::string_view line, IniDocument& document,
                  CurrentSection& current) {
    // The first equals sign splits the line: "a=b=c" has the key "a" and the value "b=c".
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = TrimAsciiView(line.substr(0, equals));
    if (key.empty()) return;
    std::string_view value = line.substr(equals + 1);
    // Cuts the value at its first NUL; without one, find gives npos and substr keeps everything.
    value = value.substr(0, value.find('\0'));

    if (current.keys == nullptr) current.keys = &document.sections[current.name];
    std::wstring& slot = SlotFor(*current.keys, key);
    // A repeated key reuses its slot, so the old text must go first. The last line wins, even when
    // its value is empty.
    slot.clear();
    if (value.empty()) return;
    if (!services.DecodeText(reinterpret_cast<const uint8_t*>(value.data()), value.size(), &slot)) {
        // Drops whatever a failed decode may have left in the slot; the key itself stays.
        slot.clear();
        return;
    }
    // The line was trimmed as a whole, but a space after the equals sign is still there, as in
    // "key = v". Testing both ends first avoids a copy when there is nothing to trim.
    if (!slot.empty() && (std::iswspace(slot.front()) || std::iswspace(slot.back()))) slot = TrimWide(slot);
}

// A line that reads as a section header. The writer leaves out key lines
// such as "[x=y]", which would come back as one and take the keys after it.
bool ReadsAsSectionHeader(std::string_view line) {
    // The size test keeps front and back off an empty view. "[]" passes and leads back to the
    // unnamed section.
    const std::string_view trimmed = TrimAsciiView(line);
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

void ParseIniText(platform::SettingsServices& services, std::string_view text, IniDocument& document) {
    CurrentSection current;
    size_t start = 0;
    // The comparison includes the end so that a last line without a line feed is still handled.
    // Setting start to end + 1 then ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = TrimAsciiView(text.substr(start, end - start));
        start = end + 1;

        // Comment marks count only at the start of a line; a later ';' stays part of the value.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (ReadsAsSectionHeader(line)) {
            current.name = TrimAscii(line.substr(1, line.size() - 2));
            current.keys = nullptr;
            continue;
        }
        StoreKeyLine(services, line, document, current);
    }
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The written size of ASCII text; other text takes a little more.
size_t FormattedSizeEstimate(const IniDocument& document) {
    size_t size = 0;
    for (const auto& [name, keys] : document.sections) {
        // Six covers the two brackets and two CR LF pairs; the three below covers the equals sign
        // and one pair.
        size += name.size() + 6;
        for (const auto& [key, value] : keys) size += key.size() + value.size() + 3;
    }
    return size;
}

std::string FormatIniDocument(const IniDocument& document) {
    std::string out;
    out.reserve(FormattedSizeEstimate(document));
    for (const auto& [name, keys] : document.sections) {
        // Skips the keys too, as without their header they would be read into the section before.
        if (HasLineBreak(name)) continue;
        // The unnamed section sorts first, so its keys stand above any header, where the parser
        // assigns them to "".
        if (!name.empty()) {
            out += '[';
            out += name;
            out += "]\r\n";
        }
        for (const auto& [key, value] : keys) {
            if (HasLineBreak(key)) continue;
            const size_t line_start = out.size();
            out += key;
            out += '=';
            const size_t value_start = out.size();
            player::platform::AppendWideAsUtf8(out, value);
            if (value.find_first_of(L"\r\n") != std::wstring::npos) {
                // Replacing single bytes cannot damage other characters, since CR and LF never
                // occur inside a longer UTF-8 sequence.
                for (size_t i = value_start; i < out.size(); ++i) {
                    if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
                }
            }
            // Only a line that starts with "[" can read back as a header.
            const std::string_view line = std::string_view(out).substr(line_start);
            // The test has to wait for the finished line, because the closing bracket can come
            // from the value. Cutting back to line_start then removes this line alone.
            if (TrimAsciiView(key).starts_with('[') && ReadsAsSectionHeader(line)) {
                out.resize(line_start);
                continue;
            }
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

bool ReadIniFile(platform::SettingsServices& services, const wchar_t* path, IniDocument* document) {
    if (document == nullptr) return false;
    // Cleared before the path test and the read, so a failure leaves an empty document instead of
    // old settings.
    document->sections.clear();
    if (path == nullptr) return false;
    std::vector<uint8_t> bytes;
    if (!services.ReadWholeFile(path, &bytes)) return false;
    // Declared here because the text passed to the parser may point into it.
    std::string storage;
    ParseIniText(services, FileText(bytes, storage), *document);
    return true;
}

bool WriteIniFile(platform::SettingsServices& services, const wchar_t* path, const IniDocument& document) {
    if (path == nullptr) return false;
    const std::string text = FormatIniDocument(document);
    return services.WriteFileWithBom(path, text.data(), text.size());
}

bool LoadIniFile(platform::SettingsServices& services, const wchar_t* path, IniDocument* document) {
    return ReadIniFile(services, path, document);
}

bool StoreIniFile(platform::SettingsServices& services, const wchar_t* path, const IniDocument& document) {
    return WriteIniFile(services, path, document);
}

}  // namespace player::settings
