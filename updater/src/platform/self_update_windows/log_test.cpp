/*
 * Checks the format of a log line, appending from several threads, and the two ways a line reaches
 * the file: directly through a given folder or through the prepared install folder. All files live
 * in temporary directories, and the results are read back as whole text.
 */
#include "updater/src/platform/self_update_windows/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"
#include "updater/src/platform/self_update_windows/install_dir.h"

namespace platform::self_update_windows {
namespace {

using namespace std::chrono;

TEST(SelfUpdateLog, LineIsTimeBlankTextLineFeed) {
    core::LocalInstant instant;
    // 15000000 ticks are 1.5 seconds, so 06:00 becomes 06:00:01.500. The time is already local;
    // the offset is only printed, as +01:00.
    instant.local = local_days(year(2026) / 12 / 27) + hours(6) + core::Ticks(15000000);
    instant.offset = minutes(60);
    EXPECT_EQ(format_log_line(instant, "Installed 10.0.4.0 for current user"),
              "2026-12-27T06:00:01.500+01:00 Installed 10.0.4.0 for current user\n");
}

TEST(SelfUpdateLog, AppendsWholeLinesFromManyWriters) {
    test_support::TempDir folder;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&folder, w] {
            // The long tail of 200 characters makes a line that another writer has cut into fail
            // the pattern below.
            for (int i = 0; i < 25; ++i) append_log(folder.path(), "writer " + std::to_string(w) + std::string(200, 'x'));
        });
    }
    for (std::thread& writer : writers) writer.join();
    std::string text = test_support::ReadAll(folder.path() / L"self-update.log");
    std::regex line(R"(\d{4}-\d\d-\d\dT[0-9:.]+[+-]\d\d:\d\d writer [0-3]x{200})");
    size_t lines = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // Must stop the test: with npos, `end + 1` would wrap to 0 and the loop would start over
        // forever.
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line)) << text.substr(start, end - start);
        ++lines;
        start = end + 1;
    }
    // 4 writers with 25 lines each, so a lost or overwritten line shows in the count.
    EXPECT_EQ(lines, 100u);
}

TEST(SelfUpdateLog, AFolderThatCannotBeWrittenIsIgnored) {
    test_support::TempDir folder;
    // Opening the log creates the file but not its folder, so nothing may appear on disk.
    append_log(folder.path() / L"missing", "lost");
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(SelfUpdateLog, EventGoesToThePreparedInstallFolderWithCauses) {
    test_support::TempDir root;
    set_install_root_for_testing(root.path());
    log_event(core::Error::caused_by("Cannot move updater file", core::Error("Windows error 5")));
    // Reset before the checks, so that a failing one cannot leave the override behind.
    set_install_root_for_testing(std::nullopt);
    std::string text = test_support::ReadAll(root.path() / L"DEVUrorov" / L"Updater" / L"self-update.log");
    EXPECT_NE(text.find(" Cannot move updater file: Windows error 5\n"), std::string::npos) << text;
    // The first line feed is also the last character: an error with a cause still takes one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
}

}  // namespace
}  // namespace platform::self_update_windows
