// The INI reader over any bytes, then the writer: what was read comes back
// from the written file as the writer's rules say, nothing lost or moved.

#include "fuzz/support/memory_settings_services.h"
#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using player::settings::IniDocument;

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// What reading the written document should give: names with line breaks
// and key lines that look like section headers left out, CR and LF in
// values as spaces.
IniDocument ExpectedAfterWriting(const IniDocument& document) {
    IniDocument expected;
    for (const auto& [section, keys] : document.sections) {
        if (HasLineBreak(section)) continue;
        for (const auto& [key, value] : keys) {
            if (HasLineBreak(key)) continue;
            std::wstring written = value;
            std::replace(written.begin(), written.end(), L'\r', L' ');
            std::replace(written.begin(), written.end(), L'\n', L' ');
            const std::string line = player::settings::TrimAscii(key + "=" + player::settings::WideToUtf8(written));
            if (line.front() == '[' && line.back() == ']') continue;
            expected.sections[section][key] = written;
        }
    }
    std::erase_if(expected.sections, [](const auto& section) { return section.second.empty(); });
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::MemorySettingsServices services;
    services.files[L"C:\\in.ini"] = fuzz_support::Bytes(data, size);
    IniDocument document;
    if (!player::settings::ReadIniFile(services, L"C:\\in.ini", &document)) std::abort();
    for (const auto& [section, keys] : document.sections) {
        for (const auto& [key, value] : keys) {
            (void)document.GetInt(section.c_str(), key.c_str(), 7);
            (void)document.GetInt64(section.c_str(), key.c_str(), 7);
            (void)document.GetBool(section.c_str(), key.c_str(), true);
        }
    }
    IniDocument read;
    if (!player::settings::WriteIniFile(services, L"C:\\out.ini", document) ||
        !player::settings::ReadIniFile(services, L"C:\\out.ini", &read) || read != ExpectedAfterWriting(document)) {
        std::abort();
    }
    return 0;
}
