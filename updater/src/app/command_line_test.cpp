/*
 * Pins down how argument lists turn into commands and which text goes with each refusal. A table
 * feeds narrow argument lists to parse_command_line and compares one flat string per row, either
 * the command rendered by describe or the error text, so accepted and refused input share one
 * column. Two further tests cover the wide overload, where UTF-16 validity and path conversion
 * matter, and the exact help, usage and version texts.
 */
#include "updater/src/app/command_line.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// 10 digits, 6 lower-case letters, 6 upper-case letters and 10 digits make exactly 32 characters,
// so one token covers the whole accepted alphabet and a row can spoil it by changing a single
// character.
const std::string kToken = "0123456789abcdefABCDEF0123456789";

// The last branch takes whatever alternative is left, here ApplySelfUpdate. A new alternative in
// Command needs its own branch above it, or it lands there and must have token and parent_pid to
// compile.
std::string describe(const Command& command) {
    return std::visit(
        [](const auto& mode) -> std::string {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, Run>) {
                // An absent token prints as "-", which keeps a plain start apart from one that
                // carries a token.
                return std::string("Run sleep=") + (mode.sleep ? "1" : "0") + " token=" + mode.health_token.value_or("-");
            } else if constexpr (std::is_same_v<Mode, ShowHelp>) {
                return "ShowHelp";
            } else if constexpr (std::is_same_v<Mode, ShowVersion>) {
                return "ShowVersion";
            } else if constexpr (std::is_same_v<Mode, RecoverSelfUpdate>) {
                return "Recover " + mode.token;
            } else if constexpr (std::is_same_v<Mode, InstallUser>) {
                return "InstallUser " + mode.player_exe.string() + " " + mode.version;
            } else {
                return "Apply " + mode.token + " " + std::to_string(mode.parent_pid);
            }
        },
        command);
}

TEST(ParseCommandLine, Table) {
    const std::string usage(usage_error_text());
    struct Case {
        std::vector<std::string> arguments;
        std::string result;  // describe() or the error text
    };
    // The word sleep matches in any letter case, while the dashed options and "normal" are
    // case-sensitive. Dropping the token's first character leaves 31, and adding "g" restores 32
    // but is no hexadecimal digit. 4294967295 is the largest 32-bit value, so 4294967296
    // overflows; 0 parses as a number and is then refused as a PID. The row with "bad" and "0"
    // fixes the order: the token is judged before the PID.
    const Case cases[] = {
        {{}, "Run sleep=0 token=-"},
        {{"sleep"}, "Run sleep=1 token=-"},
        {{"SLEEP"}, "Run sleep=1 token=-"},
        {{"Sleep"}, "Run sleep=1 token=-"},
        {{"-h"}, "ShowHelp"},
        {{"--help"}, "ShowHelp"},
        {{"--Help"}, usage},
        {{"-h", "x"}, usage},
        {{"--version"}, "ShowVersion"},
        {{"--VERSION"}, usage},
        {{"sleepy"}, usage},
        {{"--recover-self-update", kToken}, "Recover " + kToken},
        {{"--recover-self-update", kToken.substr(1)}, "Invalid recovery transaction ID"},
        {{"--recover-self-update", kToken.substr(1) + "g"}, "Invalid recovery transaction ID"},
        {{"--Recover-self-update", kToken}, usage},
        {{"--apply-self-update", kToken, "+42"}, "Apply " + kToken + " 42"},
        {{"--apply-self-update", kToken, "4294967295"}, "Apply " + kToken + " 4294967295"},
        {{"--apply-self-update", kToken, "0"}, "Invalid parent PID"},
        {{"--apply-self-update", kToken, "4294967296"}, "number too large"},
        {{"--apply-self-update", kToken, "-1"}, "invalid digit in number"},
        {{"--apply-self-update", kToken, ""}, "empty number"},
        {{"--apply-self-update", kToken, "+"}, "empty number"},
        {{"--apply-self-update", kToken, "++4"}, "invalid digit in number"},
        {{"--apply-self-update", kToken, "4x"}, "invalid digit in number"},
        {{"--apply-self-update", "bad", "42"}, "Invalid transaction ID"},
        {{"--apply-self-update", "bad", "0"}, "Invalid transaction ID"},
        {{"--self-update-health", kToken, "normal"}, "Run sleep=0 token=" + kToken},
        {{"--self-update-health", kToken, "sleep"}, "Run sleep=1 token=" + kToken},
        {{"--self-update-health", kToken, "Normal"}, "Invalid update startup"},
        {{"--self-update-health", "bad", "normal"}, "Invalid update startup"},
        {{"--install-user", "a", "b"}, "InstallUser a b"},
        {{"--other", "a", "b"}, usage},
        {{"--install-user", "a", "b", "c"}, usage},
        {{"sleep", "sleep", "sleep", "sleep"}, usage},
    };
    for (const Case& c : cases) {
        core::Result<Command> command = parse_command_line(c.arguments);
        std::string got = command.ok() ? describe(*command) : command.error().text();
        std::string joined;
        for (const std::string& a : c.arguments) joined += "[" + a + "]";
        // The brackets make an empty argument visible as "[]" in a failure message.
        EXPECT_EQ(got, c.result) << joined;
    }
}

TEST(ParseCommandLine, WideArgumentsThatAreNotUnicodeAreAUsageError) {
    // A high surrogate with no low surrogate after it is not valid UTF-16.
    std::wstring unpaired(1, static_cast<wchar_t>(0xD800));
    core::Result<Command> command = parse_command_line(std::vector<std::wstring>{unpaired});
    ASSERT_FALSE(command.ok());
    EXPECT_EQ(command.error().text(), usage_error_text());
    // The path holds a letter outside ASCII and is compared in its native wide form, so a lossy
    // conversion on the way through the parser would show.
    core::Result<Command> paths = parse_command_line(
        std::vector<std::wstring>{L"--install-user", L"C:\\Gra\u0142\\DEVUrorov.exe", L"V10.0"});
    ASSERT_TRUE(paths.ok());
    EXPECT_EQ(std::get<InstallUser>(*paths).player_exe.native(), L"C:\\Gra\u0142\\DEVUrorov.exe");
}

TEST(CommandTexts, HelpUsageAndVersion) {
    std::string help = help_text();
    EXPECT_EQ(help.size(), 460u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(help.rfind("DEVUrorov Updater 10.0.4\n\nRUZUpdate.exe [sleep]\n", 0), 0u);
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 13);
    EXPECT_EQ(help.back(), '\n');
    EXPECT_EQ(version_text(), "DEVUrorov Updater 10.0.4.0");
    EXPECT_EQ(usage_error_text(),
              "Unknown options. Display mode, URL and geometry are set by the server.\nUse RUZUpdate.exe --help.");
}

}  // namespace
}  // namespace app
