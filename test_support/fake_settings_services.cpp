/*
 * Keeps files and folders in two containers shared by the tests and the code under test: what is
 * written through the interface lands in the same map that a later read searches. Paths are plain
 * keys, so a write does not need its folder to exist. Only path joining and strict UTF-8 decoding
 * go to the platform code; the other answers come from fields that a test may change between
 * calls.
 */
#include "test_support/fake_settings_services.h"

#include "player/platform/http.h"
#include "player/platform/windows_settings_services.h"

#include <windows.h>

#include <cstring>

namespace test_support {

namespace {

// Removes trailing separators until none is left: "C:\" becomes "C:", and a path of separators
// alone becomes empty, which the callers treat as no folder.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

}  // namespace

// Copies the two paths as they are now. Changing common_app_data or exe_folder later does not move
// the entry in directories.
FakeSettingsServices::FakeSettingsServices() { directories = {common_app_data, exe_folder}; }

bool FakeSettingsServices::ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* out) {
    // Counted before the checks, so refused and failed reads count too; writes does the same.
    ++reads;
    if (out == nullptr || fail_reads) return false;
    const auto found = files.find(path);
    if (found == files.end()) return false;
    out->assign(found->second.begin(), found->second.end());
    return true;
}

bool FakeSettingsServices::WriteFileWithBom(const std::wstring& path, const void* data, size_t count) {
    ++writes;
    // Null data is accepted with a zero count; the file then holds just the three mark bytes.
    if (fail_writes || path.empty() || (count > 0 && data == nullptr)) return false;
    std::string content = "\xEF\xBB\xBF";
    if (count > 0) content.append(static_cast<const char*>(data), count);
    files[path] = std::move(content);
    return true;
}

bool FakeSettingsServices::Exists(const std::wstring& path) { return IsFile(path) || IsDirectory(path); }

bool FakeSettingsServices::IsFile(const std::wstring& path) { return !path.empty() && files.count(path) > 0; }

bool FakeSettingsServices::IsDirectory(const std::wstring& path) {
    const std::wstring folder = WithoutTrailingSeparator(path);
    return !folder.empty() && directories.count(folder) > 0;
}

bool FakeSettingsServices::EnsureDirectory(const std::wstring& path) {
    const std::wstring folder = WithoutTrailingSeparator(path);
    if (folder.empty() || IsFile(folder)) return false;
    if (IsDirectory(folder)) return true;
    const size_t slash = folder.find_last_of(L"\\/");
    // The + 1 keeps the separator, which IsDirectory strips again. "C:\New" needs "C:" in
    // directories, which the constructor does not put there; a path without a separator has no
    // parent to check.
    if (slash != std::wstring::npos && !IsDirectory(folder.substr(0, slash + 1))) return false;
    directories.insert(folder);
    return true;
}

bool FakeSettingsServices::CommonAppDataFolder(std::wstring* out) {
    if (out == nullptr || common_app_data.empty()) return false;
    *out = common_app_data;
    return true;
}

bool FakeSettingsServices::ExeFolder(std::wstring* out) {
    if (out == nullptr || exe_folder.empty()) return false;
    *out = exe_folder;
    return true;
}

std::wstring FakeSettingsServices::JoinPath(const std::wstring& folder, const std::wstring& name) {
    return player::platform::WindowsSettingsServices().JoinPath(folder, name);
}

std::wstring FakeSettingsServices::DefaultLanguageName() { return default_language; }

std::wstring FakeSettingsServices::UiLanguageCode() {
    ++ui_language_code_calls;
    return ui_language_code;
}

std::wstring FakeSettingsServices::UiLocaleName() { return ui_locale; }

std::wstring FakeSettingsServices::LocaleDisplayName(const std::wstring& name) {
    const auto found = locale_display_names.find(name);
    return found != locale_display_names.end() ? found->second : std::wstring();
}

std::vector<std::wstring> FakeSettingsServices::InstalledFontFamilies() { return fonts; }

bool FakeSettingsServices::DecodeText(const uint8_t* bytes, size_t length, std::wstring* out) {
    if (out == nullptr) return false;
    out->clear();
    if (bytes == nullptr || length == 0) return false;
    // Text ends at the first zero byte, so the bytes of "ab", zero, "c" decode as "ab". A leading
    // zero leaves no text, which counts as failure.
    if (const void* zero = std::memchr(bytes, 0, length)) length = static_cast<const uint8_t*>(zero) - bytes;
    if (length == 0) return false;
    if (!player::platform::Utf8ToWideStrict(reinterpret_cast<const char*>(bytes), length, *out))
        out->assign(bytes, bytes + length);  // Latin-1: every byte is its own code point
    return true;
}

bool FakeSettingsServices::AudioOutputDeviceExists(const std::string& device_id_utf8) {
    return audio_device_ids.count(device_id_utf8) > 0;
}

// Writes out even when it returns false: with no default device the caller gets an empty name.
bool FakeSettingsServices::DefaultAudioOutputDeviceName(std::wstring* out) {
    if (out == nullptr) return false;
    *out = default_audio_device;
    return !out->empty();
}

std::string FakeSettingsServices::WrittenText(const std::wstring& path) const {
    const auto found = files.find(path);
    if (found == files.end()) return {};
    const std::string& content = found->second;
    // Content shorter than the mark does not match and comes back whole, as does a file that a
    // test stored without one.
    return content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? content.substr(3) : content;
}

}  // namespace test_support
