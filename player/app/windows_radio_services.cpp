/*
 * Gives the radio-list loader its file, text and download operations on Windows, mostly by
 * forwarding to shared helpers. The rules of its own guard the list cache: JoinPath builds a path
 * only from a name IsSafeCacheFileName accepts, EnsureFolder makes the folder, IsCacheFresh judges
 * the age, and WriteFileAtomic checks the size before it writes. A refusal comes back as false or
 * an empty string.
 */
#include "player/app/windows_radio_services.h"

#include "player/app/shell_helpers.h"
#include "player/media/playlist_loader.h"
#include "player/platform/files.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"

#include <windows.h>

#include <cwctype>

namespace {

// One day in FILETIME units of 100 ns: 86,400 s times 10,000,000 is 864,000,000,000.
constexpr uint64_t kDay100ns = 86400ull * 10'000'000ull;

uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Windows matches device names without regard to case or extension, so the name is cut at its
// first dot, stripped of trailing spaces and upper-cased: "nul .pls" becomes NUL.
bool IsReservedDeviceName(const std::wstring& name) {
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kPlain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* reserved : kPlain)
        if (stem == reserved) return true;
    // Four characters exactly: com1 is reserved, com10 is an ordinary name. The superscript digits
    // 1 to 3 count as port digits too.
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' ||
            stem[3] == L'\u00B3');
}

}  // namespace

bool IsSafeCacheFileName(const std::wstring& name) {
    if (name.empty() || name.size() > 255 || name == L"." || name == L"..") return false;
    for (wchar_t c : name) {
        if (c < 32 || c == L'\\' || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
            c == L'>' || c == L'|')
            return false;
    }
    if (name.back() == L'.' || name.back() == L' ') return false;
    return !IsReservedDeviceName(name);
}

player_core::PlaylistServices& WindowsRadioServices::PlaylistServices() {
    return player_windows::PlaylistServicesInstance();
}

std::string WindowsRadioServices::WideToUtf8(const std::wstring& text) { return ::WideToUtf8(text); }

std::wstring WindowsRadioServices::Utf8ToWide(const std::string& text) { return ::Utf8ToWide(text.c_str()); }

bool WindowsRadioServices::IsUrl(const std::wstring& text) { return vlc_lib::HasUriScheme(text); }

std::wstring WindowsRadioServices::JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || !IsSafeCacheFileName(name)) return {};
    const bool separated = folder.back() == L'\\' || folder.back() == L'/';
    return separated ? folder + name : folder + L"\\" + name;
}

std::wstring WindowsRadioServices::FileName(const std::wstring& path) { return FileNamePart(path.c_str()); }

// Creates just the last folder of the path, so a missing parent gives false. An existing plain
// file of that name gives false as well.
bool WindowsRadioServices::EnsureFolder(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // ERROR_ALREADY_EXISTS covers a folder that appeared after the query above.
    return CreateDirectoryW(path.c_str(), nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WindowsRadioServices::IsCacheFresh(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const uint64_t written = FileTimeValue(data.ftLastWriteTime);
    const uint64_t current = FileTimeValue(now);
    // A time in the future is tested first because the unsigned subtraction would wrap; such a
    // file counts as stale, and so does one exactly 24 hours old.
    return written <= current && current - written < kDay100ns;
}

bool WindowsRadioServices::ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* bytes) {
    return ::ReadWholeFile(path, bytes);
}

bool WindowsRadioServices::WriteFileAtomic(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // An empty result must not replace a list that is already cached.
    if (bytes.empty() || bytes.size() > kPlaylistFileMaxBytes || path.empty()) return false;
    return player::platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool WindowsRadioServices::DownloadUrl(const std::wstring& url, std::vector<uint8_t>* bytes) {
    return ::DownloadUrl(url, bytes);
}

std::string WindowsRadioServices::Md5Hex(const std::string& bytes) { return vlc_lib::Md5Hex(bytes); }

WindowsRadioServices& WindowsRadioServicesInstance() {
    static WindowsRadioServices instance;
    return instance;
}
