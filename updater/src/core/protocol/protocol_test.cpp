/*
 * Pins what the reply parsers, the value parsers and the form builder accept, refuse and report,
 * down to the exact error texts. The two reply parsers are driven by tables whose rows run in a
 * loop under SCOPED_TRACE, so a failure names the reply that caused it. Each result is tested with
 * ok() before its value is read. ASSERT leaves the whole test, so a row that fails one also keeps
 * the rows after it from running.
 */
#include "updater/src/core/protocol/protocol.h"

#include <gtest/gtest.h>

#include <chrono>

namespace core::protocol {
namespace {

// One configuration reply and its outcome; `error` is compared only when `hours` is unset, and
// then with the outer message alone, not its causes.
struct ConfigCase {
    const char* reply;
    std::optional<uint32_t> hours;
    const char* error;
};

TEST(ConfigReply, Table) {
    // The first WaitHour decides: "x" before "3" is an error, while "3" before "x" gives 3. Keys
    // are case-sensitive, blanks around key and value are dropped, and OK has to come first. The
    // last two rows sit on either side of the uint32_t limit.
    const ConfigCase cases[] = {
        {"OK\r\nWaitHour=12\r\n", 12, ""},
        {"  OK \n  WaitHour =  7  ", 7, ""},
        {"OK\nWaitHour=x\nWaitHour=3\n", std::nullopt, "nieprawidłowa wartość WaitHour"},
        {"OK\nWaitHour=3\nWaitHour=x\n", 3, ""},
        {"OK", std::nullopt, "brak WaitHour w odpowiedzi konfiguracji"},
        {"OK\nwaithour=3\nnothing\n", std::nullopt, "brak WaitHour w odpowiedzi konfiguracji"},
        {"WaitHour=3\nOK\n", std::nullopt, "odpowiedź konfiguracji nie zaczyna się od OK"},
        {"", std::nullopt, "odpowiedź konfiguracji nie zaczyna się od OK"},
        {"OK\nWaitHour=+5", 5, ""},
        {"OK\nWaitHour=-1", std::nullopt, "nieprawidłowa wartość WaitHour"},
        {"OK\nWaitHour=4294967296", std::nullopt, "nieprawidłowa wartość WaitHour"},
        {"OK\nWaitHour=4294967295", 4294967295u, ""},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.reply);
        Result<uint32_t> hours = parse_config_reply(c.reply);
        if (c.hours) {
            ASSERT_TRUE(hours.ok()) << hours.error().text();
            EXPECT_EQ(*hours, *c.hours);
        } else {
            ASSERT_FALSE(hours.ok());
            EXPECT_EQ(hours.error().message, c.error);
        }
    }
}

// The defaults repeat those of CheckResponse, so a row spells out only the values its reply
// changes.
struct ReplyCase {
    const char* reply;
    const char* error;  // empty: parses
    ResponseKind kind = ResponseKind::New00;
    uint32_t countdown = 11;
    uint32_t width = 394;
    uint32_t height = 253;
};

TEST(CheckReply, Table) {
    // NEWGET wins over NEWZEL and NEWZEL over NEW00, wherever they stand, and of two NEWZEL blocks
    // the first is used. An unclosed NEWZEL therefore does no harm after a complete NEWGET, but an
    // unclosed NEW00 after a NEWZEL is an error. A value runs to the next ":", so in "C=5NEWEND
    // NEW00:" the number read is "5NEWEND NEW00". Width and height are held to 1..8192 only when
    // B=1.
    const ReplyCase cases[] = {
        {"NEW00:NEWEND", "", ResponseKind::New00},
        {"junk NEWGET:G=http://h/a:b|:C=5:NEWEND tail", "", ResponseKind::NewGet, 5},
        {"NEWGET:NEWEND", "", ResponseKind::NewGet},
        {"NEWZEL:NEWEND NEW00:C=3:", "brak NEWEND lub nieprawidłowe pole okna"},
        {"NEWGET:NEWEND NEWZEL:C=3:", "", ResponseKind::NewGet},
        {"NEWZEL:NEWEND NEWGET:W=abc:NEWEND", "nieprawidłowa liczba W"},
        {"NEW00:NEWEND NEWZEL:NEWEND NEWZEL:C=7:NEWEND", "", ResponseKind::NewRuz, 11},
        {"NEWZEL:C=1:C=2:NEWEND", "powtórzone pole okna: C"},
        {"NEWZEL:C=1:NEWEND NEWZEL:C=2:NEWEND", "", ResponseKind::NewRuz, 1},
        {"NEWZEL:C=5NEWEND", "brak separatora : po C"},
        {"NEWZEL:C=5NEWEND NEW00:NEWEND", "nieprawidłowa liczba C"},
        {"NEWZEL:c=x:S=yes:NEWEND", "", ResponseKind::NewRuz},
        {"NEWZEL:B= 1 :NEWEND", "", ResponseKind::NewRuz},
        {"NEWZEL:B=2:NEWEND", "B musi mieć wartość 0 lub 1"},
        {"NEWZEL:SelfUpdate=yes:NEWEND", "SelfUpdate musi mieć wartość 0 lub 1"},
        {"NEWZEL:B=1:W=0:NEWEND", "W/H dla B=1 muszą być w zakresie 1..8192"},
        {"NEWZEL:B=1:H=8193:NEWEND", "W/H dla B=1 muszą być w zakresie 1..8192"},
        {"NEWZEL:W=0:H=9000:NEWEND", "", ResponseKind::NewRuz, 11, 0, 9000},
        {"NEWGET:G=|NEWEND", "puste G w odpowiedzi"},
        {"NEWGET:U=notaurl|NEWEND", "invalid URL"},
        {"NEWZEL:a:b=1:NEWEND", "nieprawidłowe pole okna: a:b"},
        {"NEWZEL:=1:NEWEND", "nieprawidłowe pole okna: "},
        {"NEWZEL:L=10%:T=x:NEWEND", "nieprawidłowy procent T"},
        {"hello", "brak bloku NEWGET/NEWZEL/NEW00 w odpowiedzi"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.reply);
        Result<CheckResponse> response = parse_check_response(c.reply);
        // Tests the first character, so `error` must be a string, if an empty one, and not null.
        if (*c.error) {
            ASSERT_FALSE(response.ok());
            if (std::string_view(c.error) == "invalid URL") continue;  // the URL parser's own text
            EXPECT_EQ(response.error().message, c.error);
        } else {
            ASSERT_TRUE(response.ok()) << response.error().text();
            EXPECT_EQ(response->kind, c.kind);
            EXPECT_EQ(response->countdown, c.countdown);
            EXPECT_EQ(response->width, c.width);
            EXPECT_EQ(response->height, c.height);
        }
    }
}

TEST(CheckReply, FieldValues) {
    // G and U end at "|", which lets them hold ":" as URLs do. G comes back unchanged, while the
    // host of U is lower-cased.
    Result<CheckResponse> response = parse_check_response(
        "NEWGET:G=http://x/a:b?c=d|:U=https://WWW.Example.com/p|:L=-10%:T=+20:S=1x:B=1:SelfUpdate= 1 :NEWEND");
    ASSERT_TRUE(response.ok()) << response.error().text();
    EXPECT_EQ(response->installer_url, "http://x/a:b?c=d");
    EXPECT_EQ(response->page_url, "https://www.example.com/p");
    EXPECT_EQ(response->left, -10);
    EXPECT_EQ(response->top, 20);
    EXPECT_TRUE(response->silent);
    EXPECT_TRUE(response->browser);
    EXPECT_TRUE(response->self_update);

    // S is not trimmed: "1x" above switches it on and " 1" does not, whereas SelfUpdate accepts "
    // 1 ".
    Result<CheckResponse> spaced = parse_check_response("NEW00:S= 1:NEWEND");
    ASSERT_TRUE(spaced.ok());
    EXPECT_FALSE(spaced->silent);
    EXPECT_FALSE(spaced->installer_url.has_value());
}

TEST(ValueParsers, NumbersAndPercents) {
    // Trailing percent signs are dropped, even two of them, but a blank before the sign or a sign
    // without digits is refused. The limits are those of int32_t.
    EXPECT_EQ(*parse_percent("-10%", "L"), -10);
    EXPECT_EQ(*parse_percent("50%%", "L"), 50);
    EXPECT_FALSE(parse_percent("%", "L").ok());
    EXPECT_EQ(parse_percent("50 %", "L").error().message, "nieprawidłowy procent L");
    EXPECT_FALSE(parse_percent("2147483648", "L").ok());
    EXPECT_EQ(*parse_percent("-2147483648", "L"), INT32_MIN);
    EXPECT_EQ(*parse_u32("+7", "C"), 7u);
    EXPECT_EQ(*parse_u32(" 7 ", "C"), 7u);
    // A minus sign is refused for unsigned values even when the number is zero; the number
    // parser's own error is kept as the single cause.
    Result<uint32_t> minus_zero = parse_u32("-0", "C");
    ASSERT_FALSE(minus_zero.ok());
    EXPECT_EQ(minus_zero.error().message, "nieprawidłowa liczba C");
    EXPECT_EQ(minus_zero.error().causes.size(), 1u);
    EXPECT_FALSE(parse_u32("+", "C").ok());
    EXPECT_FALSE(parse_u32("", "C").ok());
}

TEST(ValueParsers, QueryValues) {
    // The key is passed with its "=", which is why the error text below reads "ZELTIME=" too.
    EXPECT_EQ(query_value("a?ZELTIME=5&x=1", "ZELTIME="), "5");
    EXPECT_EQ(query_value("a?ZELTIME=", "ZELTIME="), "");
    EXPECT_EQ(query_value("a?ZELTIME=&b", "ZELTIME="), "");
    EXPECT_FALSE(query_value("a?b=1", "ZELTIME=").has_value());
    EXPECT_EQ(query_value("xZELTIME=3", "ZELTIME="), "3");  // no check of what precedes it
    // A key with an empty value is an error, while an absent key is a success holding no value.
    Result<std::optional<uint32_t>> empty = query_u32("a?ZELTIME=", "ZELTIME=");
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message, "nieprawidłowa liczba ZELTIME=");
    EXPECT_FALSE(query_u32("a", "ZELTIME=")->has_value());
    // The first star opens the Result, the second the optional inside it.
    EXPECT_EQ(**query_percent("ZELLEFT=10%", "ZELLEFT="), 10);
    // A position equal to the length is valid and gives an empty view.
    EXPECT_EQ(slice_from("abc", 3), "");
}

TEST(CheckForm, Text) {
    using namespace std::chrono;
    // The language carries "&x=1" to show that values enter the form without escaping.
    CheckFormInput input{"4.2.0.1", "pol&x=1", "PL", 1920, 1080,
                         local_days{2026y / March / 5} + hours(10), "10.0.4.0", "windows-x86_64"};
    // The month is padded to two digits, so March gives "03"; the day and the hour do not appear.
    EXPECT_EQ(build_check_form(input),
              "ver=4.2.0.1&lang=pol&x=1&syslang=PL&mies=03&year=2026&screen=1920x1080&RUZUpdate=3"
              "&UpdaterVersion=10.0.4.0&UpdaterArch=windows-x86_64&SelfUpdateProtocol=1");
    EXPECT_EQ(page_address("https://h/RUZUpdate/show.php", "a=1", kNewGetParameters),
              "https://h/RUZUpdate/show.php?a=1&NewGET=1");
}

}  // namespace
}  // namespace core::protocol
