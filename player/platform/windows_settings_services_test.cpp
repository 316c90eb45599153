/*
 * Exercises the Windows settings services against the real system: temporary folders, installed
 * fonts, locales and audio endpoints. The file tests provoke sharing conflicts by holding a Handle
 * open with chosen share flags, then check both the returned value and what is left on disk. Where
 * the machine decides the answer, the tests check its properties, or compare it with another
 * query, rather than a fixed value.
 */
#include "player/platform/windows_settings_services.h"

#include "player/platform/audio_endpoints.h"
#include "player/platform/ini_file.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using player::platform::WindowsSettingsServices;
using test_support::ReadAll;
using test_support::TempDir;

// Closes its handle on scope exit, a failed ASSERT included. Close may also be called early; it
// resets the handle, so the destructor then does nothing.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() { Close(); }
    void Close() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
};

// A file of `size` bytes that takes no room on the host file system.
void MakeSparseFile(const std::wstring& path, int64_t size) {
    Handle file;
    file.h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moves the pointer beyond the end of the new file, and SetEndOfFile makes that position its
    // length; no data is written.
    ASSERT_TRUE(SetFilePointerEx(file.h, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.h));
}

TEST(WindowsSettingsServices, ReadWholeFileTakesAtMost64MiB) {
    TempDir dir;
    WindowsSettingsServices services;
    const std::wstring at_limit = dir.File(L"at-limit.ini");
    const std::wstring over_limit = dir.File(L"over-limit.ini");
    const std::wstring huge = dir.File(L"huge.ini");
    // 64 * 1024 * 1024 bytes, written out so that a changed limit in the header fails here; the
    // next file is one byte larger.
    MakeSparseFile(at_limit, 67108864);
    MakeSparseFile(over_limit, 67108865);
    MakeSparseFile(huge, 100LL << 20);

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(services.ReadWholeFile(at_limit, &bytes));
    EXPECT_EQ(bytes.size(), 67108864u);
    EXPECT_FALSE(services.ReadWholeFile(over_limit, &bytes));

    player::settings::IniDocument document;
    EXPECT_FALSE(player::settings::ReadIniFile(services, huge.c_str(), &document));
    // A file at the limit passes, and since zero bytes hold no text it yields no sections.
    EXPECT_TRUE(player::settings::ReadIniFile(services, at_limit.c_str(), &document)) << "zeros only";
    EXPECT_TRUE(document.sections.empty());
}

TEST(WindowsSettingsServices, ReadWholeFileOfEmptyMissingAndFolders) {
    TempDir dir;
    WindowsSettingsServices services;
    // Filled beforehand, so reading an empty file has to clear it.
    std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(services.ReadWholeFile(dir.Write(L"empty.ini", ""), &bytes));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(services.ReadWholeFile(dir.Write(L"k.ini", "k=v"), &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "k=v");
    EXPECT_FALSE(services.ReadWholeFile(dir.File(L"missing.ini"), &bytes));
    // CreateFileW opens no directory without FILE_FLAG_BACKUP_SEMANTICS, so a folder fails at the
    // open.
    EXPECT_FALSE(services.ReadWholeFile(dir.path().wstring(), &bytes));
    EXPECT_FALSE(services.ReadWholeFile(L"", &bytes));
    EXPECT_FALSE(services.ReadWholeFile(dir.File(L"k.ini"), nullptr));
}

TEST(WindowsSettingsServices, ReadWholeFileWaitsForAWriterThatLocksTheFile) {
    TempDir dir;
    const std::wstring path = dir.Write(L"SettingsX.ini", "k=v");
    Handle writer;
    // Share mode 0 makes other opens fail with a sharing violation, the one error the reader
    // retries.
    writer.h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);
    std::thread release([&] {
        // Well within the reader's pauses of about 175 ms: the attempts near 0, 25 and 50 ms fail
        // and the one near 75 ms can succeed.
        Sleep(60);
        writer.Close();
    });
    std::vector<uint8_t> bytes;
    const bool read = WindowsSettingsServices().ReadWholeFile(path, &bytes);
    // Joined before the assertion, since leaving the test with a joinable thread would end the
    // process.
    release.join();
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "k=v");
}

TEST(WindowsSettingsServices, WriteFileWithBomReplacesTheFileWhole) {
    TempDir dir;
    WindowsSettingsServices services;
    const std::wstring path = dir.File(L"SettingsX.ini");
    // Null data with a zero count writes the byte order mark alone.
    ASSERT_TRUE(services.WriteFileWithBom(path, nullptr, 0));
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF");

    const std::string text = "[General]\r\nSelLang=Polski\r\n\r\n";
    ASSERT_TRUE(services.WriteFileWithBom(path, text.data(), text.size()));
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"SettingsX.ini"}) << "no temporary file stays";

    // The folder is missing, so there is no target in use and no fallback to a rewrite in place.
    EXPECT_FALSE(services.WriteFileWithBom(dir.File(L"missing\\SettingsX.ini"), "x", 1));
    EXPECT_FALSE(services.WriteFileWithBom(L"", "x", 1));
}

TEST(WindowsSettingsServices, AFailedReplaceLeavesTheOldFileIntact) {
    TempDir dir;
    const std::wstring path = dir.Write(L"SettingsX.ini", "old settings");
    Handle holder;  // lets nobody write, rename or delete the file
    // Sharing only reads blocks both ways of saving: the replacement needs delete sharing and the
    // rewrite needs write sharing.
    holder.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(WindowsSettingsServices().WriteFileWithBom(path, "new", 3));
    holder.Close();
    EXPECT_EQ(ReadAll(path), "old settings");
    // The temporary file has to go after a failure too.
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"SettingsX.ini"});
}

TEST(WindowsSettingsServices, WritesInPlaceWhileAnotherProgramHoldsTheFile) {
    TempDir dir;
    const std::wstring path = dir.Write(L"SettingsX.ini", "old settings");
    Handle holder;  // shares writing but not deleting, so no replace can go through
    holder.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder.h, INVALID_HANDLE_VALUE);

    EXPECT_TRUE(WindowsSettingsServices().WriteFileWithBom(path, "new", 3));
    holder.Close();
    // Six bytes take the place of twelve, so the rewrite must also cut off the old tail.
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBFnew");
    EXPECT_EQ(dir.Entries(), std::vector<std::wstring>{L"SettingsX.ini"});
}

TEST(WindowsSettingsServices, TellsFilesFromDirectories) {
    TempDir dir;
    WindowsSettingsServices services;
    const std::wstring file = dir.Write(L"a.ini", "x");
    const std::wstring folder = dir.path().wstring();
    // Empty and missing paths answer no to all three questions; a folder with a trailing backslash
    // is still a directory.
    const struct {
        std::wstring path;
        bool exists, is_file, is_directory;
    } cases[] = {
        {L"", false, false, false},
        {dir.File(L"missing"), false, false, false},
        {file, true, true, false},
        {folder, true, false, true},
        {folder + L"\\", true, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(services.Exists(c.path), c.exists) << c.path;
        EXPECT_EQ(services.IsFile(c.path), c.is_file) << c.path;
        EXPECT_EQ(services.IsDirectory(c.path), c.is_directory) << c.path;
    }
}

TEST(WindowsSettingsServices, EnsureDirectoryCreatesOneLevel) {
    TempDir dir;
    WindowsSettingsServices services;
    EXPECT_FALSE(services.EnsureDirectory(L""));
    // The parent "a" does not exist yet, and the next check shows that it was not created on the
    // way.
    EXPECT_FALSE(services.EnsureDirectory(dir.File(L"a\\b")));
    EXPECT_FALSE(services.Exists(dir.File(L"a")));
    EXPECT_FALSE(services.EnsureDirectory(dir.Write(L"file", "x")));
    EXPECT_FALSE(services.EnsureDirectory(dir.File(L"file") + L"\\")) << "a file is no folder";

    EXPECT_TRUE(services.EnsureDirectory(dir.File(L"a")));
    EXPECT_TRUE(services.IsDirectory(dir.File(L"a")));
    EXPECT_TRUE(services.EnsureDirectory(dir.File(L"a")));
    // Works now that "a" exists, trailing backslash and all.
    EXPECT_TRUE(services.EnsureDirectory(dir.File(L"a\\b\\")));
    EXPECT_TRUE(services.IsDirectory(dir.File(L"a\\b")));
}

TEST(WindowsSettingsServices, JoinPathAlwaysEndsWithABackslash) {
    // A forward slash at the end of the folder counts as a separator and is kept as it is. The
    // ".." case is joined as text, not resolved, and the empty name ends in two backslashes.
    const struct {
        const wchar_t* folder;
        const wchar_t* name;
        const wchar_t* joined;
    } cases[] = {
        {L"C:\\x", L"y", L"C:\\x\\y\\"},  {L"C:\\x\\", L"y", L"C:\\x\\y\\"}, {L"", L"y", L"y\\"},
        {L"C:/x/", L"y", L"C:/x/y\\"},    {L"C:\\app", L"..", L"C:\\app\\..\\"},
        {L"C:\\app\\..\\", L"Lang", L"C:\\app\\..\\Lang\\"}, {L"C:\\x", L"", L"C:\\x\\\\"},
    };
    WindowsSettingsServices services;
    for (const auto& c : cases) EXPECT_EQ(services.JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(WindowsSettingsServices, DecodeTextPrefersUtf8) {
    WindowsSettingsServices services;
    // Takes a string_view so that the length is passed along and embedded zeros reach DecodeText.
    const auto decode = [&](std::string_view bytes, std::wstring* out) {
        return services.DecodeText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    };
    std::wstring text;
    // Bytes and expected text are both given as escapes, so the encoding of the source does not
    // matter.
    ASSERT_TRUE(decode("Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84", &text));
    EXPECT_EQ(text, L"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144");
    ASSERT_TRUE(decode("\xF0\x9F\x98\x80", &text));
    EXPECT_EQ(text, L"\xD83D\xDE00");
    // All five bytes go in, but the text ends at the zero.
    ASSERT_TRUE(decode(std::string_view("ab\0cd", 5), &text));
    EXPECT_EQ(text, L"ab");

    text = L"stale";
    EXPECT_FALSE(decode("", &text));
    EXPECT_EQ(text, L"");
    // A zero in first place leaves no text, which counts as a failure.
    EXPECT_FALSE(decode(std::string_view("\0x", 2), &text));
    EXPECT_FALSE(decode("x", nullptr));

    // Not UTF-8: the ANSI code page takes over instead of replacement characters.
    ASSERT_TRUE(decode("Caf\xE9 \xB3\xF3\xBF", &text));
    // E9 followed by a space is no valid UTF-8. A single-byte code page then gives one unit for
    // each of the eight bytes; which letters they become depends on the machine, so only the ASCII
    // part is compared.
    EXPECT_EQ(text.size(), 8u);
    EXPECT_EQ(text.substr(0, 3), L"Caf");
    EXPECT_EQ(text.find(L'\xFFFD'), std::wstring::npos);
}

TEST(WindowsSettingsServices, ListsFontFamiliesSortedAndUnique) {
    const std::vector<std::wstring> fonts = WindowsSettingsServices().InstalledFontFamilies();
    ASSERT_FALSE(fonts.empty());
    for (size_t i = 0; i < fonts.size(); ++i) {
        EXPECT_FALSE(fonts[i].empty());
        EXPECT_NE(fonts[i][0], L'@') << fonts[i];
        if (i > 0) {
            // Strictly less, by the comparison the services sort with, proves order and uniqueness
            // together.
            EXPECT_LT(_wcsicmp(fonts[i - 1].c_str(), fonts[i].c_str()), 0) << fonts[i - 1] << " / " << fonts[i];
        }
    }
}

TEST(WindowsSettingsServices, DefaultLanguageFollowsThePrimaryLanguage) {
    // 0x0015 and 0x0815 share the primary language of 0x0415 and differ in the sublanguage; 0x0416
    // is the neighbouring primary language and must not match.
    const struct {
        uint16_t language_id;
        const wchar_t* name;
    } cases[] = {
        {0x0415, L"Polski"}, {0x0015, L"Polski"}, {0x0815, L"Polski"},
        {0x0409, L"english"}, {0x0407, L"english"}, {0x0000, L"english"}, {0x0416, L"english"},
    };
    for (const auto& c : cases) EXPECT_EQ(player::platform::DefaultLanguageNameFor(c.language_id), c.name) << c.language_id;
}

TEST(WindowsSettingsServices, AnswersForTheSystem) {
    WindowsSettingsServices services;
    const std::wstring language = services.DefaultLanguageName();
    EXPECT_TRUE(language == L"Polski" || language == L"english") << language;
    EXPECT_FALSE(services.UiLanguageCode().empty());
    EXPECT_FALSE(services.UiLocaleName().empty());
    EXPECT_EQ(services.LocaleDisplayName(L""), L"");
    EXPECT_FALSE(services.LocaleDisplayName(L"pl-PL").empty());

    std::wstring folder;
    ASSERT_TRUE(services.ExeFolder(&folder));
    EXPECT_NE(folder.back(), L'\\');
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    // The folder followed by a backslash must start the module's own path, so nothing but the file
    // name was cut off.
    EXPECT_EQ(std::wstring(module).substr(0, folder.size() + 1), folder + L"\\");
    ASSERT_TRUE(services.CommonAppDataFolder(&folder));
    EXPECT_TRUE(services.IsDirectory(folder)) << folder;

    EXPECT_FALSE(services.ExeFolder(nullptr));
    EXPECT_FALSE(services.CommonAppDataFolder(nullptr));
}

// Wine has no audio endpoints; wherever there are some, the answers must
// match the endpoint list.
TEST(WindowsSettingsServices, AnswersForTheAudioEndpoints) {
    // Initialises COM on this thread, which the audio operations require.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WindowsSettingsServices services;
    std::string default_id;
    for (const auto& device : player::platform::EnumerateAudioOutputDevices(&default_id)) {
        // Devices listed with an empty id are left out, as the empty id must be reported as
        // missing below.
        if (!device.id.empty()) {
            EXPECT_TRUE(services.AudioOutputDeviceExists(device.id));
        }
    }
    EXPECT_FALSE(services.AudioOutputDeviceExists(""));
    EXPECT_FALSE(services.AudioOutputDeviceExists("{0.0.0.00000000}.{no such endpoint}"));

    std::wstring expected;
    const bool has_default = player::platform::QueryDefaultAudioOutputName(&expected);
    // Stale text shows whether the output is overwritten when there is no default device.
    std::wstring name = L"stale";
    EXPECT_EQ(services.DefaultAudioOutputDeviceName(&name), has_default);
    EXPECT_EQ(name, expected);
    EXPECT_FALSE(services.DefaultAudioOutputDeviceName(nullptr));
    // Only a successful initialisation, S_FALSE included, has to be balanced.
    if (SUCCEEDED(init)) CoUninitialize();
}

}  // namespace
