/*
 * Carries out the updater's Windows operations: reading the player's state from the registry,
 * storing the last check time, starting programs and URLs, and showing windows and messages. A
 * snapshot is gathered step by step, and the first required piece that fails ends it with its own
 * error. Starting anything goes through shell_open and every box through the message functions, so
 * the test replacements there cover these methods too. The last check time is stored and read as
 * the eight raw bytes of a double.
 */
#include "updater/src/platform/windows/windows_platform.h"

#include <windows.h>

#include <cstring>

#include "updater/src/core/net/url.h"
#include "updater/src/core/text.h"
#include "updater/src/platform/browser_windows/browser_window.h"
#include "updater/src/platform/windows/autostart.h"
#include "updater/src/platform/windows/message.h"
#include "updater/src/platform/windows/shell.h"

namespace platform::windows {

namespace {

using core::Error;

constexpr wchar_t kPlayerKey[] = L"Software\\DEVUrorov";
constexpr wchar_t kLastCheckValue[] = L"RUZUpdate_StatLastDay";

// Returns TRUE for foreign windows as well, since FALSE would stop the enumeration and leave later
// windows visible.
BOOL CALLBACK hide_own_window(HWND window, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) ShowWindow(window, SW_HIDE);
    return TRUE;
}

// A missing value is a success with an empty optional, while a wrong type, a wrong size or a
// number from_tdatetime refuses is an error.
Result<std::optional<core::LocalDateTime>> read_last_check(HKEY key) {
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, kLastCheckValue, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<core::LocalDateTime>();
    if (status != ERROR_SUCCESS) return core::windows_failure("błąd odczytu RUZUpdate_StatLastDay", status);
    if (type != REG_BINARY) return Error("RUZUpdate_StatLastDay nie jest REG_BINARY");
    if (size != 8) return Error("TDateTime w rejestrze nie ma 8 bajtów");
    unsigned char bytes[8] = {};
    // The value can change between the two queries, so type and size are checked again. size still
    // holds 8 here, which limits the write to the buffer.
    status = RegQueryValueExW(key, kLastCheckValue, nullptr, &type, bytes, &size);
    if (status != ERROR_SUCCESS) return core::windows_failure("błąd odczytu RUZUpdate_StatLastDay", status);
    if (type != REG_BINARY) return Error("RUZUpdate_StatLastDay nie jest REG_BINARY");
    if (size != 8) return Error("TDateTime w rejestrze nie ma 8 bajtów");
    double days = 0;
    // memcpy reads the double without alignment or aliasing trouble.
    std::memcpy(&days, bytes, sizeof days);
    Result<core::LocalDateTime> at = from_tdatetime(days);
    if (!at) return at.error();
    return std::optional<core::LocalDateTime>(*at);
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

}  // namespace

// Cuts at the first comma, trims blanks, then strips quotes, and swaps the file name. The quoted
// path C:\Apps\Player\icons.dll followed by ",3" gives C:\Apps\Player\DEVUrorov.exe. Blanks inside
// the quotes stay, because trimming comes first.
Result<std::filesystem::path> player_exe_from_default_icon(std::wstring_view value) {
    std::wstring_view text = value.substr(0, value.find(L','));
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == L'"') text.remove_prefix(1);
    while (!text.empty() && text.back() == L'"') text.remove_suffix(1);
    std::filesystem::path parent = std::filesystem::path(std::wstring(text)).parent_path();
    // A bare file name or an empty value has no folder to put the player in.
    if (parent.empty()) return Error("DefaultIcon nie zawiera katalogu DEVUrorov");
    return parent / L"DEVUrorov.exe";
}

std::string system_language_from_locale(std::wstring_view locale_name) {
    return core::to_upper_ascii(core::to_utf8(locale_name.substr(0, 2)));
}

Status WindowsPlatform::hide_process_windows() {
    // The callback never stops the enumeration, so a zero result is a real failure.
    if (!EnumWindows(hide_own_window, 0)) {
        return Error::caused_by("nie można ukryć technicznego okna procesu", core::last_windows_error());
    }
    return {};
}

Status WindowsPlatform::set_window_icons(NativeWindow window) {
    HWND handle = static_cast<HWND>(window);
    // Icon sizes depend on the window's own DPI: the big icon is 32 pixels at 96 DPI and 48 at
    // 144. Zero means the handle is not a valid window.
    UINT dpi = GetDpiForWindow(handle);
    if (dpi == 0) return Error("nie można ustalić DPI okna RUZUpdate");
    Result<HICON> big =
        load_app_icon(GetSystemMetricsForDpi(SM_CXICON, dpi), GetSystemMetricsForDpi(SM_CYICON, dpi));
    if (!big) return big.error();
    Result<HICON> small =
        load_app_icon(GetSystemMetricsForDpi(SM_CXSMICON, dpi), GetSystemMetricsForDpi(SM_CYSMICON, dpi));
    if (!small) return small.error();
    // Both icons are loaded by now, so a load failure leaves the window's icons untouched. The
    // window only borrows the handles; the cache keeps them.
    SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(*big));
    SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(*small));
    return {};
}

// Version, the DefaultIcon value and the system locale are required; the language and the last
// check time may be missing.
Result<PlayerSnapshot> WindowsPlatform::read_player_snapshot() {
    PlayerSnapshot snapshot;
    {
        RegistryKey key;
        LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey, 0, KEY_READ, key.receive());
        if (status != ERROR_SUCCESS) return core::windows_failure("brak HKCU\\Software\\DEVUrorov", status);
        std::optional<std::wstring> version = read_string_value(key.get(), L"Version");
        if (!version) return Error("brak wartości Version");
        snapshot.version = core::to_utf8(*version);
        std::optional<std::wstring> language = read_string_value(key.get(), L"SelLang");
        // A missing, empty or non-string SelLang falls back to "polish".
        snapshot.language = language && !language->empty() ? core::to_utf8(*language) : "polish";
        Result<std::optional<core::LocalDateTime>> last_check = read_last_check(key.get());
        if (!last_check) return last_check.error();
        snapshot.last_check = *last_check;
    }
    wchar_t locale[85] = {};
    int length = GetSystemDefaultLocaleName(locale, 85);
    if (length == 0) return Error("GetSystemDefaultLocaleName zwróciło błąd");
    // The returned length counts the terminating zero: "pl-PL" gives 6, and the view takes 5
    // characters.
    snapshot.system_language = system_language_from_locale(std::wstring_view(locale, static_cast<size_t>(length - 1)));
    {
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", 0, KEY_READ, key.receive()) !=
            ERROR_SUCCESS) {
            return Error("brak HKCR\\DEVUrorovFile\\DefaultIcon");
        }
        // A null name reads the key's default value.
        std::optional<std::wstring> icon = read_string_value(key.get(), nullptr);
        if (!icon) return Error("brak domyślnej wartości DefaultIcon");
        Result<std::filesystem::path> player = player_exe_from_default_icon(*icon);
        if (!player) return player.error();
        snapshot.player_exe = std::move(*player);
    }
    snapshot.screen_width = GetSystemMetrics(SM_CXSCREEN);
    snapshot.screen_height = GetSystemMetrics(SM_CYSCREEN);
    return snapshot;
}

Status WindowsPlatform::store_last_check(core::LocalDateTime at) {
    RegistryKey key;
    // Opens the key without creating it, so a missing player key is an error here just as in the
    // snapshot.
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey, 0, KEY_WRITE, key.receive());
    if (status != ERROR_SUCCESS) {
        return core::windows_failure("nie można otworzyć HKCU\\Software\\DEVUrorov do zapisu", status);
    }
    double days = to_tdatetime(at);
    unsigned char bytes[8];
    std::memcpy(bytes, &days, sizeof bytes);
    status = RegSetValueExW(key.get(), kLastCheckValue, 0, REG_BINARY, bytes, sizeof bytes);
    if (status != ERROR_SUCCESS) return core::windows_failure("nie można zapisać RUZUpdate_StatLastDay", status);
    return {};
}

Status WindowsPlatform::run_installer(const std::filesystem::path& installer,
                                      const std::optional<std::string>& parameters, bool minimized) {
    // shell_open takes UTF-8 and turns it back into UTF-16 for the shell.
    return shell_open(core::to_utf8(installer.native()), parameters, minimized ? SW_MINIMIZE : SW_SHOWNORMAL);
}

Status WindowsPlatform::start_player(std::string_view player_exe, std::string_view parameters) {
    // The parameters are always passed as present, even when empty.
    return shell_open(player_exe, std::string(parameters), SW_MINIMIZE);
}

Status WindowsPlatform::open_url(std::string_view url) {
    Result<core::net::HttpUrl> parsed = core::net::parse_http_url(url);
    if (!parsed) return parsed.error();
    // Hands over the parser's normalised href, not the caller's text, so what was checked is what
    // gets opened.
    return shell_open(parsed->href, std::nullopt, SW_SHOWNORMAL);
}

Result<bool> WindowsPlatform::open_browser_window(std::string_view url, const WindowGeometry& geometry) {
    return browser_windows::open_browser_window(url, geometry);
}

void WindowsPlatform::show_error(std::string_view message) { show_message(message, true); }

Result<bool> WindowsPlatform::confirm_install(std::string_view language) {
    // The match is exact: "pl" in lower case gets the English text. system_language_from_locale
    // yields the upper-case form.
    bool polish = language == "PL";
    std::string_view text = polish ? "Pobrałem najnowszą wersję programu DEVUrorov\nZainstalować?"
                                   : "I have downloaded the latest version of DEVUrorov\nInstall?";
    std::string_view caption = polish ? "DEVUrorov (Aktualizacja)" : "DEVUrorov Update";
    // Anything but Yes counts as a refusal, including 0 from a box that could not be shown.
    return message_box(text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::filesystem::path WindowsPlatform::installer_path() {
    wchar_t buffer[MAX_PATH + 2] = {};
    DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    std::filesystem::path folder =
        length > 0 && length < std::size(buffer) ? std::filesystem::path(std::wstring(buffer, length)) : std::filesystem::path();
    return folder / L"DEVUrorov.exe";
}

}  // namespace platform::windows
