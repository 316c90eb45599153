/*
 * Checks the translation of file names between Windows form, with drives and backslashes, and the
 * Linux form used on the helper side. Paths, file URIs and free log text each get a table of
 * inputs and expected results. CDrive stands for the drive lookup that callers pass in, so no real
 * prefix is needed.
 */
#include "standins/vlc/dll/paths.h"

#include <gtest/gtest.h>

namespace vlc_standin::dll {
namespace {

std::optional<std::string> CDrive(const std::string& windows_path) {
    if (windows_path.rfind("C:\\", 0) != 0) return std::nullopt;
    // Cuts only the two characters "C:", so the backslash after them becomes the slash that joins
    // the rest to drive_c.
    std::string rest = windows_path.substr(2);
    for (auto& c : rest)
        if (c == '\\') c = '/';
    return "/prefix/drive_c" + rest;
}

TEST(Paths, WindowsPathsBecomeLinuxPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"Z:\\work\\clip.mp4", "/work/clip.mp4"},
        {"z:/work/a b.mkv", "/work/a b.mkv"},
        {"Z:", "/"},
        {"C:\\users\\me\\a.mp4", "/prefix/drive_c/users/me/a.mp4"},
        {"D:\\movie.avi", "D:\\movie.avi"},  // no such drive: unchanged
        {"/already/linux", "/already/linux"},
        {"relative\\name", "relative\\name"},
        {"a:b", "a:b"},
    };
    // CDrive declines everything but C:, so the Z: rows show that drive mapping to the Linux root
    // without the resolver's help.
    for (const auto& [from, to] : cases) EXPECT_EQ(ToHelperPath(from, CDrive), to) << from;
    EXPECT_EQ(ToHelperPath("C:\\x"), "C:\\x") << "without a resolver";
}

TEST(Paths, FileUrisOfDrivesAreTranslatedBothWays) {
    const std::pair<std::string, std::string> cases[] = {
        {"file:///Z:/work/a%20b.srt", "file:///work/a%20b.srt"},
        {"file:///z:/x", "file:///x"},
        {"file:///C:/users/me/%C5%BC.srt", "file:///prefix/drive_c/users/me/%C5%BC.srt"},
        {"file:///work/x", "file:///work/x"},
        {"https://example.invalid/a", "https://example.invalid/a"},
        {"cdda:///D:/", "cdda:///D:/"},
    };
    // CDrive matches only "C:\" with a backslash, so the C: row needs the URI's path turned into
    // Windows form before the lookup. Percent escapes must come out as they went in.
    for (const auto& [from, to] : cases) EXPECT_EQ(ToHelperUri(from, CDrive), to) << from;
    EXPECT_EQ(FromHelperUri("file:///work/a%20b.srt"), "file:///Z:/work/a%20b.srt");
    EXPECT_EQ(FromHelperUri("http://h/x"), "http://h/x");
    EXPECT_EQ(ToHelperUri(FromHelperUri("file:///tmp/x.srt")), "file:///tmp/x.srt");
    EXPECT_EQ(ToWindowsPath("/dev/shm/devurorov-vlc-1-v2-3"), "Z:\\dev\\shm\\devurorov-vlc-1-v2-3");
}

// Here escapes are decoded, so %C5%BC becomes two bytes, and a URI without a drive lands on Z:. A
// URI with a host or another scheme gives an empty string.
TEST(Paths, FileUrisGiveWindowsPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"file:///Z:/work/a%20b.srt", "Z:\\work\\a b.srt"},
        {"file:///C:/users/%C5%BC.srt", "C:\\users\\\xC5\xBC.srt"},
        {"file:///tmp/x.srt", "Z:\\tmp\\x.srt"},
        {"file://server/share/x.srt", ""},
        {"https://example.invalid/x.srt", ""},
        {"", ""},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(WindowsPathOfFileUri(from), to) << from;
}

// Bare paths get backslashes, while URIs keep their slashes and only gain the drive. Slashes in
// ratios, web addresses and divisions must stay.
TEST(Paths, LogTextNamesWindowsPaths) {
    const std::pair<std::string, std::string> cases[] = {
        {"`file:///work/m/clip.mp4' successfully opened", "`file:///Z:/work/m/clip.mp4' successfully opened"},
        {"cannot open /work/m/ab.srt (No such file)", "cannot open Z:\\work\\m\\ab.srt (No such file)"},
        {"/usr/lib/vlc/plugins: 12 modules", "Z:\\usr\\lib\\vlc\\plugins: 12 modules"},
        {"path=\"/dev/shm/x\"", "path=\"Z:\\dev\\shm\\x\""},
        {"file:///Z:/already/windows", "file:///Z:/already/windows"},
        {"25/1 fps, http://host/a/b, 1 / 2", "25/1 fps, http://host/a/b, 1 / 2"},
        {"", ""},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(WindowsPathsInText(from), to) << from;
}

}  // namespace
}  // namespace vlc_standin::dll
