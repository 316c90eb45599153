/*
 * Implements the subtitle platform interface on Win32: text conversion, language names, file
 * reading and saving, and Base64, with HTTP requests passed on to the player's own client. The
 * class has no data members, so one shared object serves all callers; the only mutable state is
 * the atomic write hook used by tests. Saving beside a movie is built from the other methods:
 * WriteNewFile tries a name and leaves the reason for a failure in the thread's last error, and
 * ReadFileUpTo fetches an existing file for comparison.
 */
#include "player/subtitles/subtitle_platform.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

namespace player::core::subtitle_services {

namespace {

constexpr DWORD kChunkBytes = 1024 * 1024;

// Null means no hook. It is atomic because it can be set on one thread while another is writing.
std::atomic<WriteChunkHook> g_write_hook{nullptr};

// Owns the handle. Copying is disabled because two owners would close the same handle twice.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }
    // Closes now; false when closing failed.
    bool Close() {
        // Expects an open handle. Resetting the member afterwards keeps the destructor from
        // closing it again.
        const BOOL closed = CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }
};

// Each wide character is narrowed to one char, so the input is expected to be ASCII, as language
// codes are.
std::string ToLowerAscii(std::wstring_view text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    return out;
}

class WindowsSubtitlePlatform final : public SubtitlePlatformServices {
public:
    player::platform::HttpResponse PerformHttpRequest(
        const player::platform::HttpRequestOptions& options) const override {
        return player::platform::PerformHttpRequest(options);
    }

    std::string WideToUtf8(const std::wstring& text) const override {
        if (text.empty() || text[0] == L'\0') return {};
        // A length of -1 converts up to the first NUL and counts the terminator in the size. One
        // two-byte character gives size 3, trimmed to 2 at the end; a size of 1 would mean empty
        // text.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
        if (size <= 1) return {};
        std::string out(static_cast<size_t>(size), '\0');
        if (WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr) != size) return {};
        out.resize(static_cast<size_t>(size) - 1);
        return out;
    }

    // Mirrors WideToUtf8, including the stop at the first NUL and the removal of the counted
    // terminator.
    std::wstring Utf8ToWide(const std::string& text) const override {
        if (text.empty() || text[0] == '\0') return {};
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
        if (size <= 1) return {};
        std::wstring out(static_cast<size_t>(size), L'\0');
        if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size) != size) return {};
        out.resize(static_cast<size_t>(size) - 1);
        return out;
    }

    // Tries the system's name for the language, then the fallback, then the code itself. "pb" is
    // looked up as "pt"; an unresolvable "qqq" gives the fallback, or "qqq" if that is empty.
    std::wstring LanguageDisplayName(const std::string& code, const std::string& fallback) const override {
        const std::wstring wide = Utf8ToWide(code == "pb" ? std::string("pt") : code);
        if (!wide.empty()) {
            wchar_t locale[85] = {};
            // The returned length includes the terminator, so 1 means an empty name, that is, no
            // match.
            if (ResolveLocaleName(wide.c_str(), locale, 85) > 1) {
                wchar_t name[128] = {};
                const int length = GetLocaleInfoEx(locale, LOCALE_SLANGUAGE, name, 128);
                if (length > 1) return std::wstring(name, static_cast<size_t>(length) - 1);
            }
        }
        if (!fallback.empty()) return Utf8ToWide(fallback);
        return Utf8ToWide(code);
    }

    // Uses the system default locale, which can differ from the user's.
    std::string SystemLanguageCode() const override {
        wchar_t name[85] = {};
        if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME, name, 85) <= 0) return {};
        return WideToUtf8(name);
    }

    bool IsSystemLanguagePolish() const override {
        wchar_t name[16] = {};
        if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME, name, 16) <= 0) return false;
        return ToLowerAscii(name) == "pl";
    }

    // Converts exactly `length` bytes, so the input needs no terminator and the result has none to
    // trim. The API takes an int, hence the upper limit.
    std::wstring AnsiToWide(const char* bytes, size_t length) const override {
        if (!bytes || length == 0 || length > static_cast<size_t>(INT_MAX)) return {};
        const int in = static_cast<int>(length);
        const int size = MultiByteToWideChar(CP_ACP, 0, bytes, in, nullptr, 0);
        if (size <= 0) return {};
        std::wstring out(static_cast<size_t>(size), L'\0');
        if (MultiByteToWideChar(CP_ACP, 0, bytes, in, out.data(), size) != size) return {};
        return out;
    }

    // Characters the ANSI code page lacks come out as its best-fit or default character.
    std::vector<uint8_t> WideToAnsi(const std::wstring& text) const override {
        if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return {};
        const int in = static_cast<int>(text.size());
        const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), in, nullptr, 0, nullptr, nullptr);
        if (size <= 0) return {};
        std::vector<uint8_t> out(static_cast<size_t>(size));
        if (WideCharToMultiByte(CP_ACP, 0, text.data(), in, reinterpret_cast<char*>(out.data()), size, nullptr,
                                nullptr) != size) {
            return {};
        }
        return out;
    }

    // `out` is cleared first, so after a failure it is empty. A file over the limit is refused,
    // not cut short, and an empty file is refused as well.
    bool ReadFileUpTo(const std::wstring& path, uint64_t maximum, std::vector<uint8_t>* out) const override {
        if (!out) return false;
        out->clear();
        FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) return false;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.handle, &size) || size.QuadPart <= 0) return false;
        const uint64_t total = static_cast<uint64_t>(size.QuadPart);
        if (total > maximum || total > SIZE_MAX) return false;
        out->resize(static_cast<size_t>(total));
        uint64_t done = 0;
        while (done < total) {
            const DWORD ask = static_cast<DWORD>(std::min<uint64_t>(kChunkBytes, total - done));
            DWORD got = 0;
            // Zero bytes read means the file shrank after its size was taken, which the write
            // sharing allows. Without this test the loop would never end.
            if (!::ReadFile(file.handle, out->data() + done, ask, &got, nullptr) || got == 0) {
                out->clear();
                return false;
            }
            done += got;
        }
        return true;
    }

    bool CanSaveFromWorker() const override { return true; }

    // `target` is the wanted path on entry and the path actually used on success. If Film.srt
    // exists with other bytes, Film.1.srt is tried, then Film.2.srt, until a name is free or its
    // file already holds the same bytes.
    bool SaveSubtitleBesideMovie(const std::wstring& /*movie_path*/, std::wstring& target,
                                 std::span<const uint8_t> bytes) const override {
        const size_t dot = target.rfind(L'.');
        const std::wstring stem = dot == std::wstring::npos ? target : target.substr(0, dot);
        const std::wstring extension = dot == std::wstring::npos ? std::wstring() : target.substr(dot);
        for (uint64_t i = 0;; ++i) {
            const std::wstring candidate = i == 0 ? target : stem + L"." + std::to_wstring(i) + extension;
            if (WriteNewFile(candidate, bytes)) {
                target = candidate;
                return true;
            }
            // Must directly follow WriteNewFile, before another call changes the last error. Only
            // a taken name leads to the next number; an error such as a missing folder would recur
            // for each one and the loop would not end.
            if (GetLastError() != ERROR_FILE_EXISTS) return false;
            std::vector<uint8_t> existing;
            // The limit makes a larger file fail without being read. The size comparison has to
            // come before std::equal, which takes its length from the first range alone.
            if (ReadFileUpTo(candidate, bytes.size(), &existing) && existing.size() == bytes.size() &&
                std::equal(existing.begin(), existing.end(), bytes.begin())) {
                target = candidate;
                return true;
            }
        }
    }

    bool WriteNewFile(const std::wstring& path, std::span<const uint8_t> bytes) const override {
        // CREATE_NEW tests and creates in one step, so an existing file is never overwritten.
        // DELETE access is needed to remove the file through this handle after a failed write, and
        // no sharing keeps others out until it is complete.
        FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) return false;
        size_t done = 0;
        while (done < bytes.size()) {
            // Data of 3 MiB plus 5 bytes takes four writes, the last one of 5 bytes.
            const DWORD ask = static_cast<DWORD>(std::min<size_t>(kChunkBytes, bytes.size() - done));
            DWORD written = 0;
            bool ok = ::WriteFile(file.handle, bytes.data() + done, ask, &written, nullptr) != FALSE;
            if (ok) {
                // The hook runs after the real write and can turn it into a failure or lower the
                // reported count.
                if (const WriteChunkHook hook = g_write_hook.load()) {
                    uint32_t reported = written;
                    ok = hook(ask, &reported);
                    written = reported;
                }
            }
            // A short write is a failure too: no partial file stays.
            if (!ok || written != ask) {
                // The file is removed when the marked handle closes. The last error is set after
                // that, because these calls may change it.
                FILE_DISPOSITION_INFO disposition{};
                disposition.DeleteFile = TRUE;
                SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition, sizeof(disposition));
                file.Close();
                SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
            done += written;
        }
        return file.Close();
    }

    bool Base64Decode(const std::string& text, std::vector<uint8_t>* out) const override {
        if (!out) return false;
        out->clear();
        if (text.size() > MAXDWORD) return false;
        const DWORD length = static_cast<DWORD>(text.size());
        DWORD size = 0;
        // The first call only measures. Text that decodes to nothing counts as a failure.
        if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr) ||
            size == 0) {
            return false;
        }
        out->resize(size);
        if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, out->data(), &size, nullptr, nullptr)) {
            out->clear();
            return false;
        }
        // The second call stores the number of bytes it really wrote in size, so the buffer is
        // fitted to that.
        out->resize(size);
        return true;
    }
};

}  // namespace

std::shared_ptr<const SubtitlePlatformServices> GetSubtitlePlatform() {
    // Initialised once, even if several threads make the first call together. Shared ownership
    // keeps the object alive for a holder that outlasts this static.
    static const std::shared_ptr<const SubtitlePlatformServices> platform =
        std::make_shared<const WindowsSubtitlePlatform>();
    return platform;
}

void SetWriteChunkHookForTesting(WriteChunkHook hook) { g_write_hook.store(hook); }

}  // namespace player::core::subtitle_services
