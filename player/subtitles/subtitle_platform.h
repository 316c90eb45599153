#pragma once

// Everything the subtitle service jobs need of the operating system. The
// implementation is immutable; every operation may run on any worker
// thread at the same time.

#include "player/platform/http.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace player::core::subtitle_services {

class SubtitlePlatformServices {
public:
    virtual ~SubtitlePlatformServices() = default;

    virtual player::platform::HttpResponse PerformHttpRequest(
        const player::platform::HttpRequestOptions& options) const = 0;
    // Both stop at an embedded NUL; empty input or a failure gives "".
    virtual std::string WideToUtf8(const std::wstring& text) const = 0;
    virtual std::wstring Utf8ToWide(const std::string& text) const = 0;
    // The system's name of a language code ("pb" is Portuguese), else the
    // fallback name, else the code.
    virtual std::wstring LanguageDisplayName(const std::string& code,
                                             const std::string& fallback) const = 0;
    // Of the system default locale: "pl", "de", ...; empty on failure.
    virtual std::string SystemLanguageCode() const = 0;
    virtual bool IsSystemLanguagePolish() const = 0;
    // The ANSI code page; empty for null, 0 or unconvertible input.
    virtual std::wstring AnsiToWide(const char* bytes, size_t length) const = 0;
    virtual std::vector<uint8_t> WideToAnsi(const std::wstring& text) const = 0;
    // The whole file when its size is above 0 and at most maximum; false
    // (out emptied) otherwise.
    virtual bool ReadFileUpTo(const std::wstring& path, uint64_t maximum,
                              std::vector<uint8_t>* out) const = 0;
    // Jobs may write downloaded subtitles themselves.
    virtual bool CanSaveFromWorker() const = 0;
    // Writes bytes to target, or to target's stem + ".N" + extension for the
    // first free N; an existing file with the same bytes is reused. target
    // becomes the file's path on success.
    virtual bool SaveSubtitleBesideMovie(const std::wstring& movie_path, std::wstring& target,
                                         std::span<const uint8_t> bytes) const = 0;
    // A new file (never an existing one); nothing is left after a failed
    // write, and the last error is then ERROR_WRITE_FAULT.
    virtual bool WriteNewFile(const std::wstring& path, std::span<const uint8_t> bytes) const = 0;
    virtual bool Base64Decode(const std::string& text, std::vector<uint8_t>* out) const = 0;
};

// The one shared Windows implementation, created on first use.
std::shared_ptr<const SubtitlePlatformServices> GetSubtitlePlatform();

// Test-only: called after each chunk WriteNewFile writes; returning false,
// or lowering *written, makes that write fail. Set while no job writes.
using WriteChunkHook = bool (*)(uint32_t asked, uint32_t* written);
void SetWriteChunkHookForTesting(WriteChunkHook hook);

}  // namespace player::core::subtitle_services
