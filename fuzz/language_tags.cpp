// Language tags, locale names and language labels over any bytes, taken as
// UTF-16 units.

#include "fuzz/support/memory_settings_services.h"
#include "player/platform/language_codes.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring tag;
    // Each pair of bytes makes one unit, low byte first: 0x42 0x01 becomes 0x0142. An odd last
    // byte is dropped. Writing the test as i + 1 < size also keeps empty input from wrapping
    // round, as size - 1 would. Unpaired surrogates and zero units get through.
    for (size_t i = 0; i + 1 < size; i += 2) tag += static_cast<wchar_t>(data[i] | data[i + 1] << 8);
    fuzz_support::MemorySettingsServices services;
    (void)NormalizeLanguageTag(tag);
    (void)PrimaryLanguageSubtag(tag);
    (void)IsPolishLanguageName(tag.c_str(), tag.size());
    (void)player::settings::UiLanguageForLocale(tag);
    (void)player::settings::UiLanguageCode(tag);
    (void)player::settings::MatchLanguageCode(tag, {L"pl", L"en", L"pb", L"pt-br", L"zh-tw", tag});
    (void)player::settings::CodeInParentheses(tag);
    (void)player::settings::VoiceoverLanguageLabel(services, tag);
    return 0;
}
