#include "player/media/playlist_loader.h"

#include "player/platform/http.h"

#include <windows.h>

#include <cwctype>

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    // Counted with the terminating NUL, which is dropped again.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
              static_cast<uint64_t>(size.QuadPart) <= kPlaylistFileMaxBytes;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ::ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) && read > 0;
        bytes->resize(ok ? read : 0);
    }
    CloseHandle(file);
    return ok;
}

namespace {

bool StartsWithIgnoringCase(const std::wstring& text, const wchar_t* prefix) {
    size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        if (i >= text.size() || std::towlower(text[i]) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    if (!StartsWithIgnoringCase(url, L"http://") && !StartsWithIgnoringCase(url, L"https://")) return false;
    std::wstring escaped;
    escaped.reserve(url.size());
    for (wchar_t c : url) {
        if (c == L' ')
            escaped += L"%20";
        else
            escaped += c;
    }
    return player_core::HttpGetBytes(WideToUtf8(escaped), bytes, kPlaylistFileMaxBytes);
}
