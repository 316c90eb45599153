#pragma once

#include "player/subtitles/subtitle_platform.h"

namespace fuzz_support {

// Subtitle platform services without a network or disk, for the native fuzz
// targets: UTF-8 and Latin-1 (as the ANSI code page) conversions into
// UTF-16 units; requests, reads and writes fail.
class MemorySubtitlePlatform final : public player::core::subtitle_services::SubtitlePlatformServices {
public:
    player::platform::HttpResponse PerformHttpRequest(const player::platform::HttpRequestOptions&) const override;
    std::string WideToUtf8(const std::wstring& text) const override;
    std::wstring Utf8ToWide(const std::string& text) const override;
    std::wstring LanguageDisplayName(const std::string& code, const std::string& fallback) const override;
    std::string SystemLanguageCode() const override { return "pl"; }
    bool IsSystemLanguagePolish() const override { return true; }
    std::wstring AnsiToWide(const char* bytes, size_t length) const override;
    std::vector<uint8_t> WideToAnsi(const std::wstring& text) const override;
    bool ReadFileUpTo(const std::wstring&, uint64_t, std::vector<uint8_t>* out) const override;
    bool CanSaveFromWorker() const override { return false; }
    bool SaveSubtitleBesideMovie(const std::wstring&, std::wstring&, std::span<const uint8_t>) const override {
        return false;
    }
    bool WriteNewFile(const std::wstring&, std::span<const uint8_t>) const override { return false; }
    bool Base64Decode(const std::string&, std::vector<uint8_t>* out) const override;
};

}  // namespace fuzz_support
