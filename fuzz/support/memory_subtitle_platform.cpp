/*
 * Converts text for the subtitle code and turns down whatever would need a network or a disk. The
 * methods keep no state, so the same arguments give the same result in any order of calls. The two
 * UTF-8 conversions stop at the first zero, while the ANSI ones carry zeros through.
 */
#include "fuzz/support/memory_subtitle_platform.h"

#include "fuzz/support/memory_settings_services.h"
#include "player/platform/ini_document.h"

namespace fuzz_support {

player::platform::HttpResponse MemorySubtitlePlatform::PerformHttpRequest(
    const player::platform::HttpRequestOptions&) const {
    player::platform::HttpResponse response;
    response.failed_stage = player::platform::HttpStage::Connect;
    return response;
}

std::string MemorySubtitlePlatform::WideToUtf8(const std::wstring& text) const {
    return player::settings::WideToUtf8(std::wstring_view(text).substr(0, text.find(L'\0')));
}

std::wstring MemorySubtitlePlatform::Utf8ToWide(const std::string& text) const {
    const std::string_view until_zero = std::string_view(text).substr(0, text.find('\0'));
    std::wstring out;
    // A failed decode leaves its valid start in `out`; clearing it makes "ab" followed by FF give
    // nothing rather than "ab".
    if (!DecodeUtf8(reinterpret_cast<const uint8_t*>(until_zero.data()), until_zero.size(), out)) out.clear();
    return out;
}

std::wstring MemorySubtitlePlatform::LanguageDisplayName(const std::string& code, const std::string& fallback) const {
    return Utf8ToWide(fallback.empty() ? code : fallback);
}

std::wstring MemorySubtitlePlatform::AnsiToWide(const char* bytes, size_t length) const {
    if (bytes == nullptr) return {};
    // Going through unsigned char keeps byte E9 as 00E9 where plain char is signed and would widen
    // to a negative value.
    return std::wstring(reinterpret_cast<const unsigned char*>(bytes), reinterpret_cast<const unsigned char*>(bytes) + length);
}

std::vector<uint8_t> MemorySubtitlePlatform::WideToAnsi(const std::wstring& text) const {
    std::vector<uint8_t> out;
    // Each unit above FF becomes one '?', so a surrogate pair gives two.
    for (const wchar_t c : text) out.push_back(c < 0x100 ? static_cast<uint8_t>(c) : '?');
    return out;
}

bool MemorySubtitlePlatform::ReadFileUpTo(const std::wstring&, uint64_t, std::vector<uint8_t>* out) const {
    if (out != nullptr) out->clear();
    return false;
}

bool MemorySubtitlePlatform::Base64Decode(const std::string&, std::vector<uint8_t>* out) const {
    if (out != nullptr) out->clear();
    return false;
}

}  // namespace fuzz_support
