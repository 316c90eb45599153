/*
 * Answers the settings code's questions to Windows: whole-file reads and writes, folders and
 * paths, UI language names, fonts, text decoding and audio outputs. Each operation works on its
 * own arguments and handles and shares no state with the others. Reads open through
 * OpenForReading, which waits out a locked file; writes try an atomic replacement before anything
 * else. Failures come back as false, or as a fallback or empty value where text or a list is
 * returned, so callers handle no Windows error codes.
 */
#include "player/platform/windows_settings_services.h"

#include "player/platform/audio_endpoints.h"
#include "player/platform/files.h"
#include "player/platform/http.h"
#include "player/platform/text.h"

#include <windows.h>

#include <shlobj.h>
#include <wchar.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace player::platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Keeps a length within int, the type MultiByteToWideChar takes.
constexpr size_t kMaxDecodedBytes = 0x7FFFFFFE;
// SHGetSpecialFolderPathW is told no size and expects room for MAX_PATH characters.
constexpr int kPathCapacity = 260;
constexpr int kLocaleNameCapacity = LOCALE_NAME_MAX_LENGTH;  // 85
constexpr int kDisplayNameCapacity = 128;

// A save in another instance may hold the file without sharing for a moment.
constexpr int kOpenAttempts = 8;
// Eight attempts have seven pauses between them, so a lasting lock delays the caller by about 175
// ms.
constexpr DWORD kOpenRetryDelayMs = 25;

// The caller closes the handle. Only a sharing violation is retried; a missing file, for one,
// fails at once.
HANDLE OpenForReading(const std::wstring& path) {
    for (int attempt = 1;; ++attempt) {
        HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION ||
            attempt == kOpenAttempts) {
            return handle;
        }
        Sleep(kOpenRetryDelayMs);
    }
}

// An empty path answers like a missing one, without asking the system.
DWORD Attributes(const std::wstring& path) {
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

LCID UiLocale() { return MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT); }

// Orders the set and decides what counts as a duplicate: of "Arial" and "ARIAL" only the first one
// inserted stays.
struct CaseInsensitiveLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};
using FontFamilySet = std::set<std::wstring, CaseInsensitiveLess>;

int CALLBACK FontFamilyEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM context) {
    const wchar_t* face = font->lfFaceName;
    // Returning 1 goes on with the enumeration, 0 ends it.
    if (face[0] == L'\0' || face[0] == L'@') return 1;
    // An exception must not unwind through the GDI code that calls this.
    try {
        reinterpret_cast<FontFamilySet*>(context)->insert(face);
    } catch (...) {
        return 0;  // out of memory: keep what was collected
    }
    return 1;
}

}  // namespace

std::wstring DefaultLanguageNameFor(uint16_t ui_language_id) {
    // PRIMARYLANGID keeps the low ten bits, so 0x0415 and 0x0815 both give 0x15, LANG_POLISH.
    return PRIMARYLANGID(ui_language_id) == LANG_POLISH ? L"Polski" : L"english";
}

bool WindowsSettingsServices::ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) {
    if (out == nullptr || path.empty()) return false;
    HANDLE handle = OpenForReading(path);
    if (handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // Checked before the buffer is allocated; the limit also makes the cast to DWORD below
    // lossless.
    if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0 ||
        static_cast<uint64_t>(size.QuadPart) > kMaxSettingsFileBytes) {
        CloseHandle(handle);
        return false;
    }
    out->assign(static_cast<size_t>(size.QuadPart), 0);
    DWORD read = 0;
    const bool ok = ::ReadFile(handle, out->data(), static_cast<DWORD>(out->size()), &read, nullptr) != 0;
    CloseHandle(handle);
    if (!ok) return false;
    // The file may have shrunk since its size was taken, as writers are not kept out.
    out->resize(read);
    return true;
}

bool WindowsSettingsServices::WriteFileWithBom(const std::wstring& path, const void* data, size_t count) {
    // Null data is accepted with a zero count; the file then holds just the byte order mark.
    if (count > 0 && data == nullptr) return false;
    bool target_in_use = false;
    if (WriteFileAtomically(path, kUtf8Bom, data, count, &target_in_use)) return true;
    // Any other failure of the replacement is final, and the target is not opened for rewriting.
    return target_in_use && OverwriteFile(path, kUtf8Bom, data, count);
}

bool WindowsSettingsServices::Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

bool WindowsSettingsServices::IsFile(const std::wstring& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool WindowsSettingsServices::IsDirectory(const std::wstring& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WindowsSettingsServices::EnsureDirectory(const std::wstring& path) {
    // A trailing separator would hide a file of that name from the test.
    std::wstring folder = path;
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    // The loop stops at three characters, so "C:\" keeps the separator that makes it a root.
    if (folder.empty()) return false;
    const DWORD attributes = Attributes(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    // Asks again, because what appeared in between may be a file.
    return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectory(folder);  // made meanwhile
}

bool WindowsSettingsServices::CommonAppDataFolder(std::wstring* out) {
    if (out == nullptr) return false;
    wchar_t buffer[kPathCapacity] = {};
    // FALSE: the folder is looked up, not created.
    if (!SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_COMMON_APPDATA, FALSE)) return false;
    *out = buffer;
    return true;
}

bool WindowsSettingsServices::ExeFolder(std::wstring* out) {
    if (out == nullptr) return false;
    wchar_t buffer[kPathCapacity] = {};
    const DWORD length = GetModuleFileNameW(nullptr, buffer, kPathCapacity);
    // A path that does not fit is cut and reported with the full capacity as its length, so
    // equality is a failure too.
    if (length == 0 || length >= static_cast<DWORD>(kPathCapacity)) return false;
    const std::wstring_view file(buffer, length);
    const size_t slash = file.rfind(L'\\');
    if (slash == std::wstring_view::npos) return false;
    *out = std::wstring(file.substr(0, slash));
    return true;
}

// The result always ends in a backslash, ready for a file name. An empty folder gives a relative
// path, and an empty name leaves two separators: "C:\x" becomes "C:\x\\".
std::wstring WindowsSettingsServices::JoinPath(const std::wstring& folder, const std::wstring& name) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
    path += name;
    path += L'\\';
    return path;
}

std::wstring WindowsSettingsServices::DefaultLanguageName() {
    return DefaultLanguageNameFor(GetUserDefaultUILanguage());
}

std::wstring WindowsSettingsServices::UiLanguageCode() {
    wchar_t buffer[5] = {};
    // The count includes the terminator: 0 is a failure and 1 an empty name.
    if (GetLocaleInfoW(UiLocale(), LOCALE_SISO639LANGNAME, buffer, 5) <= 1) return L"en";
    return buffer;
}

std::wstring WindowsSettingsServices::UiLocaleName() {
    wchar_t buffer[kLocaleNameCapacity] = {};
    if (GetLocaleInfoW(UiLocale(), LOCALE_SNAME, buffer, kLocaleNameCapacity) <= 1) return UiLanguageCode();
    return buffer;
}

std::wstring WindowsSettingsServices::LocaleDisplayName(const std::wstring& name) {
    if (name.empty()) return {};
    wchar_t locale[kLocaleNameCapacity] = {};
    // Settles on a locale the system supports before asking for names; a count of 1 is a bare
    // terminator, so there is no language to name.
    if (ResolveLocaleName(name.c_str(), locale, kLocaleNameCapacity) <= 1) return {};
    wchar_t display[kDisplayNameCapacity] = {};
    if (GetLocaleInfoEx(locale, LOCALE_SLANGUAGE, display, kDisplayNameCapacity) > 0) return display;
    // Falls back to the name in the language itself.
    if (GetLocaleInfoEx(locale, LOCALE_SNATIVEDISPLAYNAME, display, kDisplayNameCapacity) > 0) return display;
    return {};
}

std::vector<std::wstring> WindowsSettingsServices::InstalledFontFamilies() {
    FontFamilySet families;
    if (HDC screen = GetDC(nullptr)) {
        LOGFONTW filter{};
        // With this charset and no face name, families are listed once per charset they support;
        // the set removes the repeats.
        filter.lfCharSet = DEFAULT_CHARSET;
        // The callback runs within this call, so the pointer to the local set stays valid.
        EnumFontFamiliesExW(screen, &filter, FontFamilyEnumProc, reinterpret_cast<LPARAM>(&families), 0);
        ReleaseDC(nullptr, screen);
    }
    // Covers a failed GetDC as well as an empty enumeration.
    if (families.empty()) return {L"Arial", L"Segoe UI", L"Tahoma"};
    return std::vector<std::wstring>(families.begin(), families.end());
}

bool WindowsSettingsServices::DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) {
    if (out == nullptr) return false;
    // Cleared before the checks, so a failure leaves no old text behind.
    out->clear();
    if (length == 0 || length > kMaxDecodedBytes || bytes == nullptr) return false;
    // The cut comes before decoding, so bytes after the zero cannot make the text invalid UTF-8.
    if (const void* zero = std::memchr(bytes, 0, length)) length = static_cast<const uint8_t*>(zero) - bytes;
    if (length == 0) return false;

    // ASCII reads the same in UTF-8 and every ANSI code page.
    if (std::all_of(bytes, bytes + length, [](uint8_t byte) { return byte < 0x80; })) {
        AssignBytesAsUnits(*out, bytes, length);
        return true;
    }
    const auto* text = reinterpret_cast<const char*>(bytes);
    // Neither UTF-8 nor any code page gives more UTF-16 units than it takes bytes.
    const int size = static_cast<int>(length);
    out->resize(length);
    // MB_ERR_INVALID_CHARS makes malformed UTF-8 fail instead of yielding replacement characters;
    // that failure is what brings in the ANSI code page.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, size, out->data(), size);
    if (units <= 0) units = MultiByteToWideChar(CP_ACP, 0, text, size, out->data(), size);
    if (units <= 0) {
        out->clear();
        return false;
    }
    // Drops the unused rest: the two bytes C5 82 become one unit.
    out->resize(static_cast<size_t>(units));
    return true;
}

bool WindowsSettingsServices::AudioOutputDeviceExists(const std::string& device_id_utf8) {
    return AudioOutputIdExists(device_id_utf8);
}

bool WindowsSettingsServices::DefaultAudioOutputDeviceName(std::wstring* out) {
    return QueryDefaultAudioOutputName(out);
}

SettingsServices& SettingsServicesInstance() {
    // Left allocated on purpose, so static destructors can still use it at exit.
    static WindowsSettingsServices* const services = new WindowsSettingsServices();
    return *services;
}

}  // namespace player::platform
