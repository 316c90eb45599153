/*
 * Turns the program's arguments into one Command value, or into an error with the text to show.
 * The number of arguments is looked at first and the option name second. Wide arguments are
 * converted to UTF-8 and handed to the narrow overload, which holds all the rules. Nothing is
 * carried out here.
 */
#include "updater/src/app/command_line.h"

#include "updater/src/core/text.h"
#include "updater/src/core/version.h"

namespace app {

namespace {

using core::Error;
using core::Result;

constexpr char kUsageError[] =
    "Unknown options. Display mode, URL and geometry are set by the server.\nUse RUZUpdate.exe --help.";

Error usage_error() { return Error(kUsageError); }

}  // namespace

std::string_view usage_error_text() { return kUsageError; }

std::string help_text() {
    std::string text = "DEVUrorov Updater ";
    text += core::updater_short_version();
    text +=
        "\n"
        "\n"
        "RUZUpdate.exe [sleep]\n"
        "RUZUpdate.exe --help\n"
        "RUZUpdate.exe --version\n"
        "\n"
        "The server response selects the display mode and window size.\n"
        "B=1: default browser app window (Chrome/Edge).\n"
        "B=0 or omitted: embedded WebView2.\n"
        "Other default browsers use WebView2.\n"
        "U=URL| optionally selects the page; W/H/L/T specify window geometry.\n"
        "RUZUpdate continues running after a browser window is closed.\n"
        "sleep keeps the existing background-install behavior.\n";
    return text;
}

std::string version_text() { return "DEVUrorov Updater " + std::string(core::updater_version()); }

// Exactly 32 hexadecimal digits in either case; braces or hyphens, as in a formatted GUID, are
// refused.
bool is_transaction_token(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

// Accepts decimal digits after at most one plus sign: "+42" gives 42, while "", "+", "++1" and
// "-1" fail. Leading zeros are allowed.
Result<uint32_t> parse_unsigned32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return Error("empty number");
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return Error("invalid digit in number");
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after every digit keeps the value small enough that the next multiplication by
        // ten cannot overflow 64 bits. "4294967295" passes, and "4294967296" fails on its last
        // digit.
        if (value > UINT32_MAX) return Error("number too large");
    }
    return static_cast<uint32_t>(value);
}

Result<Command> parse_command_line(const std::vector<std::string>& arguments) {
    switch (arguments.size()) {
    case 0:
        return Command(Run{});
    case 1: {
        const std::string& only = arguments[0];
        if (only == "-h" || only == "--help") return Command(ShowHelp{});
        if (only == "--version") return Command(ShowVersion{});
        // This word matches in any letter case, whereas the dashed options must match exactly.
        if (core::equals_ascii_no_case(only, "sleep")) return Command(Run{std::nullopt, true});
        return usage_error();
    }
    case 2:
        if (arguments[0] != "--recover-self-update") return usage_error();
        // A known option with a bad value gets its own message; the usage text is for unknown
        // options and wrong counts.
        if (!is_transaction_token(arguments[1])) return Error("Invalid recovery transaction ID");
        return Command(RecoverSelfUpdate{arguments[1]});
    case 3: {
        const std::string& option = arguments[0];
        if (option == "--install-user") {
            // The path is built from UTF-16 because a narrow string would be read in the system's
            // code page on Windows, spoiling names outside it.
            return Command(InstallUser{std::filesystem::path(core::to_utf16(arguments[1])), arguments[2]});
        }
        if (option == "--apply-self-update") {
            if (!is_transaction_token(arguments[1])) return Error("Invalid transaction ID");
            Result<uint32_t> pid = parse_unsigned32(arguments[2]);
            if (!pid) return pid.error();
            // Zero parses as a number but is not the ID of a process that could be the parent.
            if (*pid == 0) return Error("Invalid parent PID");
            return Command(ApplySelfUpdate{arguments[1], *pid});
        }
        if (option == "--self-update-health") {
            const std::string& mode = arguments[2];
            // Token and mode share one message. Unlike the plain "sleep" argument, the mode must
            // be in lower case.
            if (!is_transaction_token(arguments[1]) || (mode != "normal" && mode != "sleep")) {
                return Error("Invalid update startup");
            }
            // The token travels with the ordinary Run command, so such a start differs from a
            // normal one only by having it set.
            return Command(Run{arguments[1], mode == "sleep"});
        }
        return usage_error();
    }
    default:
        return usage_error();
    }
}

Result<Command> parse_command_line(const std::vector<std::wstring>& arguments) {
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    for (const std::wstring& argument : arguments) {
        std::optional<std::string> text = core::to_utf8_strict(argument);
        // Windows arguments may hold unpaired surrogates, which have no UTF-8 form. One such
        // argument rejects the whole command line instead of being altered.
        if (!text) return usage_error();
        texts.push_back(std::move(*text));
    }
    return parse_command_line(texts);
}

}  // namespace app
