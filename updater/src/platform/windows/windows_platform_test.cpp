/*
 * Tests the Windows platform operations against the real registry, real windows and real icons,
 * with message boxes and shell starts replaced by recording functions. The registry fixture writes
 * a good baseline before each test, and its keeper members surround the test's changes. Table
 * tests rerun that baseline for each row, so one row's change does not reach the next. Tests that
 * install a replacement must remove it before the objects it captures go away, because the
 * replacement is process-wide.
 */
#include "updater/src/platform/windows/windows_platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "test_support/updater/build_paths.h"
#include "test_support/updater/process.h"
#include "updater/src/platform/windows/message.h"
#include "updater/src/platform/windows/shell.h"

namespace platform::windows {
namespace {

using test_support::RegistryValueKeeper;
using test_support::WriteRegistryString;
using test_support::WriteRegistryValue;

// A std::wstring where the platform code has its own character array: the helpers take it
// directly, and raw API calls use c_str().
const std::wstring kPlayerKey = L"Software\\DEVUrorov";

TEST(DefaultIcon, GivesThePlayerBesideTheIconPath) {
    struct Case {
        const wchar_t* value;
        const wchar_t* player;  // nullptr: the error
    };
    // Row three keeps the blank inside the quotes, since blanks are trimmed before quotes are
    // stripped. Row four ends at the comma within the folder name: "C:\My" remains, and its parent
    // is "C:\". Row five shows that repeated quotes all go. The last three rows have no folder
    // left and give the error.
    const Case cases[] = {
        {L"\"C:\\Apps\\DEVUrorov\\DEVUrorov.exe\",0", L"C:\\Apps\\DEVUrorov\\DEVUrorov.exe"},
        {L"C:\\Apps\\DEVUrorov\\DEVUrorov.exe", L"C:\\Apps\\DEVUrorov\\DEVUrorov.exe"},
        {L"  \" C:\\Apps\\Player\\icons.dll\"  ,3", L" C:\\Apps\\Player\\DEVUrorov.exe"},
        {L"C:\\My,Apps\\DEVUrorov.exe,0", L"C:\\DEVUrorov.exe"},
        {L"\"\"D:\\P\\other.ico\"\",0", L"D:\\P\\DEVUrorov.exe"},
        {L"DEVUrorov.exe,0", nullptr},
        {L"\"DEVUrorov.exe\"", nullptr},
        {L"", nullptr},
    };
    for (const Case& c : cases) {
        Result<std::filesystem::path> player = player_exe_from_default_icon(c.value);
        if (c.player) {
            ASSERT_TRUE(player.ok()) << c.value;
            EXPECT_EQ(player->native(), c.player);
        } else {
            ASSERT_FALSE(player.ok()) << c.value;
            EXPECT_EQ(player.error().text(), "DefaultIcon nie zawiera katalogu DEVUrorov");
        }
    }
}

TEST(SystemLanguage, FirstTwoCharactersUpperCased) {
    EXPECT_EQ(system_language_from_locale(L"pl-PL"), "PL");
    EXPECT_EQ(system_language_from_locale(L"en-US"), "EN");
    // Names shorter than two characters are taken whole, and an empty name gives an empty code
    // rather than an error.
    EXPECT_EQ(system_language_from_locale(L"x"), "X");
    EXPECT_EQ(system_language_from_locale(L""), "");
}

// Keeps every registry value the snapshot reads and sets a good baseline.
class PlayerRegistry : public testing::Test {
protected:
    // Also called directly by the table tests to restore the baseline between rows, so it must
    // work on a key that a row has already changed.
    void SetUp() override {
        ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"Version", L"V10.0.4"));
        // Without these two values the snapshot takes its defaults: language "polish" and no last
        // check time.
        DeleteValue(L"SelLang");
        DeleteValue(L"RUZUpdate_StatLastDay");
        ASSERT_TRUE(WriteRegistryString(HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", nullptr,
                                        L"\"C:\\Apps\\DEVUrorov\\DEVUrorov.exe\",0"));
    }
    void DeleteValue(const wchar_t* name) { test_support::DeleteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, name); }
    void SetBinary(const void* data, DWORD size) {
        ASSERT_TRUE(WriteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay", REG_BINARY, data, size));
    }

    // Members are built before SetUp writes anything and destroyed after the test body, in reverse
    // order. classes_ therefore goes last, after icon_, whose key lies beneath its own.
    RegistryValueKeeper classes_{HKEY_CLASSES_ROOT, L"DEVUrorovFile", L"-"};
    RegistryValueKeeper icon_{HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", std::nullopt};
    RegistryValueKeeper version_{HKEY_CURRENT_USER, kPlayerKey, L"Version"};
    RegistryValueKeeper language_{HKEY_CURRENT_USER, kPlayerKey, L"SelLang"};
    RegistryValueKeeper last_{HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay"};
    WindowsPlatform platform_;
};

TEST_F(PlayerRegistry, ReadsTheSnapshot) {
    Result<PlayerSnapshot> snapshot = platform_.read_player_snapshot();
    ASSERT_TRUE(snapshot.ok()) << snapshot.error().text();
    EXPECT_EQ(snapshot->version, "V10.0.4");
    // SelLang is deleted in the baseline, so this is the fallback, not a stored value.
    EXPECT_EQ(snapshot->language, "polish");
    // The language depends on the machine running the test, so only its length is checked.
    EXPECT_EQ(snapshot->system_language.size(), 2u);
    EXPECT_EQ(snapshot->player_exe.native(), L"C:\\Apps\\DEVUrorov\\DEVUrorov.exe");
    // No stored time is a valid state: the snapshot succeeds with an empty optional.
    EXPECT_FALSE(snapshot->last_check.has_value());
    EXPECT_GT(snapshot->screen_width, 0);
    EXPECT_GT(snapshot->screen_height, 0);
}

// Covers which stored forms of the two strings are accepted. A DWORD in SelLang falls back to
// "polish", while a DWORD in Version fails the snapshot, because only the language has a default.
// REG_EXPAND_SZ comes back with %TEMP% unexpanded. The unterminated "V9" is written as 4 bytes,
// two UTF-16 characters, and must be read without a stray third one.
TEST_F(PlayerRegistry, LanguageAndVersionValues) {
    struct Case {
        std::function<void()> arrange;
        std::string language;  // or the error text when version is empty
        std::string version;
    };
    // The rows capture this by reference, so it has to outlive the loop. Its 4 bytes are the size
    // of a REG_DWORD.
    DWORD number = 7;
    const Case cases[] = {
        {[&] { WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"SelLang", L""); }, "polish", "V10.0.4"},
        {[&] { WriteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"SelLang", REG_DWORD, &number, 4); }, "polish",
         "V10.0.4"},
        {[&] { WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"SelLang", L"english"); }, "english", "V10.0.4"},
        {[&] { WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"Version", L"V%TEMP%", REG_EXPAND_SZ); }, "polish",
         "V%TEMP%"},
        {[&] {
             // Stored without its terminating zero.
             WriteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"Version", REG_SZ, L"V9", 4);
         },
         "polish", "V9"},
        {[&] { WriteRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"Version", REG_DWORD, &number, 4); },
         "brak wartości Version", ""},
        {[&] { DeleteValue(L"Version"); }, "brak wartości Version", ""},
    };
    for (const Case& c : cases) {
        // Undoes the previous row: a row that replaced Version would otherwise spoil the ones
        // after it.
        SetUp();
        c.arrange();
        Result<PlayerSnapshot> snapshot = platform_.read_player_snapshot();
        // An empty version marks a row that expects failure, and its language field then holds the
        // error text.
        if (c.version.empty()) {
            ASSERT_FALSE(snapshot.ok());
            EXPECT_EQ(snapshot.error().text(), c.language);
        } else {
            ASSERT_TRUE(snapshot.ok()) << snapshot.error().text();
            EXPECT_EQ(snapshot->language, c.language);
            EXPECT_EQ(snapshot->version, c.version);
        }
    }
}

// Each row passes the checks before the one it targets: the string fails on type, the 4-byte value
// has the right type but fails on size, and the NaN has the right type and size and fails only
// when converted.
TEST_F(PlayerRegistry, LastCheckValues) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    uint32_t four = 0;
    struct Case {
        std::function<void()> arrange;
        const char* error;
    };
    const Case cases[] = {
        {[&] { WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay", L"46371.4375"); },
         "RUZUpdate_StatLastDay nie jest REG_BINARY"},
        {[&] { SetBinary(&four, 4); }, "TDateTime w rejestrze nie ma 8 bajtów"},
        {[&] { SetBinary(&nan, 8); }, "TDateTime w rejestrze nie jest liczbą skończoną"},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        Result<PlayerSnapshot> snapshot = platform_.read_player_snapshot();
        // An unusable time fails the whole snapshot; it is not treated as a missing one.
        ASSERT_FALSE(snapshot.ok()) << c.error;
        EXPECT_EQ(snapshot.error().text(), c.error);
    }
}

TEST_F(PlayerRegistry, StoredCheckTimeReadsBackToTheMicrosecond) {
    using namespace std::chrono;
    // The odd microsecond count shows rounding: near 46371 neighbouring doubles are about 0.6
    // microseconds apart, just fine enough to tell one microsecond from the next.
    core::LocalDateTime at = local_days(year(2026) / 12 / 15) + hours(10) + minutes(30) + microseconds(123457);
    ASSERT_TRUE(platform_.store_last_check(at).ok());
    auto stored = test_support::ReadRegistryValue(HKEY_CURRENT_USER, kPlayerKey, L"RUZUpdate_StatLastDay");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->first, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(stored->second.size(), 8u);
    double days = 0;
    std::memcpy(&days, stored->second.data(), 8);
    // TDateTime counts days from 30 December 1899. 15 December 2026 is day 46371, and 10:30 is
    // 10.5 / 24 = 0.4375. The extra 0.123457 seconds add about 0.0000014 days, well within the
    // tolerance.
    EXPECT_NEAR(days, 46371.4375, 1e-5);
    Result<PlayerSnapshot> snapshot = platform_.read_player_snapshot();
    ASSERT_TRUE(snapshot.ok()) << snapshot.error().text();
    // The time must come back exactly, not just nearly, through both conversions.
    EXPECT_EQ(snapshot->last_check, at);
}

TEST_F(PlayerRegistry, MissingPlayerKey) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0, subkeys = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                     nullptr);
    RegCloseKey(key);
    // The fixture keeps three values of this key and no subkeys. With more present, deleting the
    // tree would lose data that nothing puts back, so the test skips.
    if (values > 3 || subkeys > 0) GTEST_SKIP() << "the key holds more than this test restores";
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, kPlayerKey.c_str()), ERROR_SUCCESS);
    // The player key is opened first, so its absence is the error reported although the
    // DefaultIcon value is in place.
    Result<PlayerSnapshot> snapshot = platform_.read_player_snapshot();
    ASSERT_FALSE(snapshot.ok());
    EXPECT_EQ(snapshot.error().message, "brak HKCU\\Software\\DEVUrorov");
    EXPECT_EQ(platform_.store_last_check(core::local_date_time_now()).error().message,
              "nie można otworzyć HKCU\\Software\\DEVUrorov do zapisu");
    // The key is not created by either.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kPlayerKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
}

// Tells two failures apart: first the key itself is gone, then it exists again but holds no
// default value.
TEST_F(PlayerRegistry, MissingClassesKeyOrValue) {
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon"), ERROR_SUCCESS);
    EXPECT_EQ(platform_.read_player_snapshot().error().text(), "brak HKCR\\DEVUrorovFile\\DefaultIcon");
    HKEY key = nullptr;
    // A newly created key has no default value until one is set.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"DEVUrorovFile\\DefaultIcon", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(platform_.read_player_snapshot().error().text(), "brak domyślnej wartości DefaultIcon");
}

// The replacement records each box and returns the chosen answer, so no box appears. It captures
// the locals by reference, which lets the test change the answer between calls.
TEST(ConfirmInstall, TextsByLanguageAndTheAnswer) {
    std::wstring text, caption;
    unsigned style = 0;
    int answer = IDYES;
    set_message_box_for_testing([&](std::wstring_view t, std::wstring_view c, unsigned s) {
        text = t;
        caption = c;
        style = s;
        return answer;
    });
    WindowsPlatform platform;
    EXPECT_TRUE(platform.confirm_install("PL").value());
    EXPECT_EQ(text, L"Pobrałem najnowszą wersję programu DEVUrorov\nZainstalować?");
    EXPECT_EQ(caption, L"DEVUrorov (Aktualizacja)");
    EXPECT_EQ(style, static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION));
    // Everything except the exact code "PL" gets English, including lower-case "pl" and an empty
    // code.
    for (const char* code : {"pl", "", "EN"}) {
        EXPECT_TRUE(platform.confirm_install(code).value());
        EXPECT_EQ(text, L"I have downloaded the latest version of DEVUrorov\nInstall?") << code;
        EXPECT_EQ(caption, L"DEVUrorov Update");
    }
    // 0 is what MessageBoxW returns when it fails; it must not count as consent.
    for (int other : {IDNO, IDCANCEL, 0}) {
        answer = other;
        EXPECT_FALSE(platform.confirm_install("PL").value());
    }
    // The same replacement is still installed, so the error and information boxes are captured as
    // well. The non-ASCII text checks the conversion from UTF-8.
    platform.show_error("Błąd: x");
    EXPECT_EQ(text, L"Błąd: x");
    EXPECT_EQ(caption, L"DEVUrorov Updater");
    EXPECT_EQ(style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    show_message("info", false);
    EXPECT_EQ(style, static_cast<unsigned>(MB_OK | MB_ICONINFORMATION));
    // Must run before the captured locals end, or a later box would write through dangling
    // references.
    set_message_box_for_testing({});
}

// One recorded start. The file is an owned copy, because the view handed to the replacement points
// into a string local to shell_open.
struct ShellCall {
    std::wstring file;
    std::optional<std::wstring> parameters;
    int show = 0;
};

class ShellStarts : public testing::Test {
protected:
    void SetUp() override {
        set_shell_execute_for_testing([this](std::wstring_view file, const std::optional<std::wstring>& parameters,
                                             int show) -> intptr_t {
            calls_.push_back({std::wstring(file), parameters, show});
            return result_;
        });
    }
    // The replacement captures this fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { set_shell_execute_for_testing({}); }
    std::vector<ShellCall> calls_;
    // Any value above 32 counts as a successful start; tests lower it to provoke an error.
    intptr_t result_ = 42;
    WindowsPlatform platform_;
};

TEST_F(ShellStarts, InstallerAndPlayerWithTheirShowCommands) {
    ASSERT_TRUE(platform_.run_installer(L"C:\\Temp\\DEVUrorov.exe", std::string("/verysilent"), true).ok());
    ASSERT_TRUE(platform_.run_installer(L"C:\\Temp\\DEVUrorov.exe", std::nullopt, false).ok());
    ASSERT_TRUE(platform_.start_player("C:\\Apps\\DEVUrorov.exe", "film.mkv -f").ok());
    ASSERT_EQ(calls_.size(), 3u);
    EXPECT_EQ(calls_[0].file, L"C:\\Temp\\DEVUrorov.exe");
    EXPECT_EQ(calls_[0].parameters, L"/verysilent");
    EXPECT_EQ(calls_[0].show, SW_MINIMIZE);
    // Absent installer parameters stay absent and do not turn into an empty string.
    EXPECT_FALSE(calls_[1].parameters.has_value());
    EXPECT_EQ(calls_[1].show, SW_SHOWNORMAL);
    EXPECT_EQ(calls_[2].parameters, L"film.mkv -f");
    EXPECT_EQ(calls_[2].show, SW_MINIMIZE);
    // 2 lies in the failure range up to 32, and the number appears in the error text.
    result_ = 2;
    EXPECT_EQ(platform_.run_installer(L"C:\\missing.exe", std::nullopt, false).error().text(),
              "ShellExecuteW nie uruchomiło celu (kod 2)");
}

// The refused list holds other schemes, a plain path, a URL with user information and one with a
// line break.
TEST_F(ShellStarts, OpenUrlPassesOnlyHttpUrls) {
    for (const char* refused : {"file:///C:/x.exe", "ms-settings:", "javascript:alert(1)", "C:\\x.exe",
                                "https://user@example.org/", "http://example.org/\r\nx"}) {
        EXPECT_FALSE(platform_.open_url(refused).ok()) << refused;
    }
    // Checked before the accepted URLs run: a refusal must also leave the shell uncalled, not only
    // return an error.
    EXPECT_TRUE(calls_.empty());
    ASSERT_TRUE(platform_.open_url("https://example.org/a.exe").ok());
    ASSERT_TRUE(platform_.open_url("HTTP://Example.org/a b").ok());
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].file, L"https://example.org/a.exe");
    EXPECT_FALSE(calls_[0].parameters.has_value());
    EXPECT_EQ(calls_[0].show, SW_SHOWNORMAL);
    // The shell receives the normalised form: scheme and host in lower case, and the blank as %20.
    EXPECT_EQ(calls_[1].file, L"http://example.org/a%20b");
}

TEST(InstallerPath, IsInTheTemporaryFolder) {
    WindowsPlatform platform;
    std::filesystem::path path = platform.installer_path();
    EXPECT_EQ(path.filename(), L"DEVUrorov.exe");
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW ends its result with a backslash, so parent_path removes only that and leaves
    // the folder itself.
    EXPECT_EQ(path.parent_path(), std::filesystem::path(temp).parent_path());
}

TEST(AppIcon, LoadsEachSizeOnce) {
    // A size below 1 is refused before the cache or the resource is touched.
    EXPECT_EQ(load_app_icon(0, 16).error().text(), "nieprawidłowy rozmiar ikony RUZUpdate");
    EXPECT_EQ(load_app_icon(16, -1).error().text(), "nieprawidłowy rozmiar ikony RUZUpdate");
    Result<HICON> first = load_app_icon(48, 48);
    ASSERT_TRUE(first.ok()) << first.error().text();
    // The same handle comes back, which shows that the second call used the cache instead of
    // loading again.
    EXPECT_EQ(load_app_icon(48, 48).value(), *first);
    Result<HICON> other = load_app_icon(20, 20);
    ASSERT_TRUE(other.ok());
    EXPECT_NE(*other, *first);
    ICONINFO info{};
    // GetIconInfo creates new bitmaps that the caller owns, hence the two deletes below. The icons
    // themselves belong to the cache and are not destroyed.
    ASSERT_TRUE(GetIconInfo(*other, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    // Confirms that the icon has the size asked for and not a standard one.
    EXPECT_EQ(bitmap.bmWidth, 20);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

TEST(WindowIcons, BigAndSmallForTheWindowDpi) {
    HWND window = CreateWindowExW(0, L"STATIC", L"icons", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    WindowsPlatform platform;
    ASSERT_TRUE(platform.set_window_icons(window).ok());
    UINT dpi = GetDpiForWindow(window);
    // The cache returns the same handle for the same size, so comparing handles proves that the
    // window got the icons for its DPI.
    HICON big = load_app_icon(GetSystemMetricsForDpi(SM_CXICON, dpi), GetSystemMetricsForDpi(SM_CYICON, dpi)).value();
    HICON small =
        load_app_icon(GetSystemMetricsForDpi(SM_CXSMICON, dpi), GetSystemMetricsForDpi(SM_CYSMICON, dpi)).value();
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)), big);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)), small);
    // Destroying the window does not destroy the icons set on it; they remain valid in the cache.
    DestroyWindow(window);
}

TEST(HideProcessWindows, HidesOnlyOwnWindows) {
    // Another process's window: the test program's help box.
    test_support::ChildProcess child;
    ASSERT_TRUE(child.Start(test_support::build_output(UPDATER_TEST_VARIANT), {L"--help"}));
    // Waits for the foreign box to appear first; otherwise its visibility after the call would
    // prove nothing.
    std::optional<test_support::MessageBoxSeen> box = test_support::WaitForMessageBox(child.pid(), L"DEVUrorov Updater", 60000);
    ASSERT_TRUE(box.has_value());
    // Two windows show that the enumeration goes on after the first one it hides.
    HWND own[2];
    for (HWND& window : own) {
        window = CreateWindowExW(0, L"STATIC", L"own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(IsWindowVisible(window));
    }
    WindowsPlatform platform;
    ASSERT_TRUE(platform.hide_process_windows().ok());
    EXPECT_FALSE(IsWindowVisible(own[0]));
    EXPECT_FALSE(IsWindowVisible(own[1]));
    // Still visible, because it belongs to another process ID.
    EXPECT_TRUE(IsWindowVisible(box->window));
    // Closing the box lets the child finish, and its exit code is then checked to be 0.
    test_support::PressDialogButton(box->window, IDOK);
    EXPECT_EQ(child.Wait(30000), 0u);
    for (HWND window : own) DestroyWindow(window);
}

}  // namespace
}  // namespace platform::windows
