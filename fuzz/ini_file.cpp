// The INI reader over any bytes, then the writer: what was read is written
// and read back without loss once the writer's normal form is reached.

#include "fuzz/support/memory_settings_services.h"
#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"

#include <cstdlib>

using player::settings::IniDocument;

namespace {

IniDocument WrittenAndRead(fuzz_support::MemorySettingsServices& services, const IniDocument& document) {
    IniDocument read;
    if (!player::settings::WriteIniFile(services, L"C:\\out.ini", document) ||
        !player::settings::ReadIniFile(services, L"C:\\out.ini", &read)) {
        std::abort();
    }
    return read;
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
    const IniDocument normal = WrittenAndRead(services, WrittenAndRead(services, document));
    if (WrittenAndRead(services, normal) != normal) std::abort();
    return 0;
}
