/*
 * Reads the text replies of an update server into typed values and builds the form and page
 * address used to query it. A check reply is scanned for marked blocks; each is split into
 * key=value fields that are interpreted one at a time, and the block of highest priority wins. A
 * configuration reply is read line by line for a single number. The number and percent parsers are
 * shared between reply fields and query strings, and failures come back as errors with Polish
 * context rather than exceptions.
 */
#include "updater/src/core/protocol/protocol.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "updater/src/core/net/url.h"
#include "updater/src/core/text.h"

namespace core::protocol {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n\f\v";

// Returns a view into the caller's text, so it lives no longer than that text. Text of white space
// alone gives an empty view.
std::string_view trim(std::string_view text) {
    size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

std::string with_name(std::string_view text, std::string_view name) {
    std::string message(text);
    message += ' ';
    message += name;
    return message;
}

// Digits with an optional sign, as the integer parsers of the reply read
// them; the error text names what failed.
template <class Int>
Result<Int> parse_integer(std::string_view text, bool allow_minus) {
    if (text.empty()) return Error("cannot parse integer from empty string");
    bool negative = false;
    // The plus sign is removed because from_chars does not accept one.
    if (text.front() == '+' || (allow_minus && text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return Error("invalid digit found in string");
    // Rejects inner spaces and a second sign. Without it "+-5" would lose its plus and from_chars
    // would read -5.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Error("invalid digit found in string");
    }
    std::string digits;
    // The minus is put back before conversion so that the lowest value fits: "-2147483648" is a
    // valid int32_t, while 2147483648 on its own is not.
    if (negative) digits.push_back('-');
    digits.append(text);
    Int value{};
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // For uint32_t, "4294967296" is one past the maximum and is reported as too large instead of
    // wrapping.
    if (failure == std::errc::result_out_of_range) {
        return Error(negative ? "number too small to fit in target type" : "number too large to fit in target type");
    }
    if (failure != std::errc() || end != digits.data() + digits.size()) return Error("invalid digit found in string");
    return value;
}

// A higher number wins when a reply holds several blocks.
int priority(ResponseKind kind) {
    switch (kind) {
        case ResponseKind::NewGet: return 3;
        case ResponseKind::NewRuz: return 2;
        case ResponseKind::New00: return 1;
    }
    return 0;
}

// Stores one field in the response. An unknown key falls through to success, so extra fields do
// not break parsing, and a field that never appears keeps the response's default.
Status interpret_field(CheckResponse& response, const std::string& key, std::string_view value) {
    if (key == "C" || key == "W" || key == "H") {
        Result<uint32_t> number = parse_u32(value, key);
        if (!number) return number.error();
        (key == "C" ? response.countdown : key == "W" ? response.width : response.height) = *number;
    } else if (key == "L" || key == "T") {
        Result<int32_t> percent = parse_percent(value, key);
        if (!percent) return percent.error();
        (key == "L" ? response.left : response.top) = *percent;
    } else if (key == "S") {
        // Looks at the first character only and never fails: "1x" is silent, " 1" and an empty
        // value are not. The flags below are strict instead, allowing just 0 or 1 after trimming.
        response.silent = !value.empty() && value.front() == '1';
    } else if (key == "B" || key == "SelfUpdate") {
        std::string_view flag = trim(value);
        if (flag != "0" && flag != "1") {
            return Error(key == "B" ? "B musi mieć wartość 0 lub 1" : "SelfUpdate musi mieć wartość 0 lub 1");
        }
        (key == "B" ? response.browser : response.self_update) = flag == "1";
    } else if (key == "G") {
        if (value.empty()) return Error("puste G w odpowiedzi");
        // The installer address is kept as received, while the page address below must parse and
        // is stored in the parser's form.
        response.installer_url = std::string(value);
    } else if (key == "U") {
        Result<net::HttpUrl> url = net::parse_http_url(value);
        if (!url) return url.error();
        response.page_url = url->href;
    }
    return {};
}

// A finished block together with the place where the scan for the next marker resumes.
struct ParsedBlock {
    CheckResponse response;
    size_t end = 0;  // just after "NEWEND"
};

// Position must be just after the marker. Each pass skips separating colons, then either finds the
// end mark or consumes one field: in "C=5:NEWEND" the '=' is at 1 and the ':' at 3, so the next
// pass starts at 4.
Result<ParsedBlock> parse_block(std::string_view reply, size_t position, ResponseKind kind) {
    ParsedBlock block;
    block.response.kind = kind;
    std::set<std::string> seen;
    for (;;) {
        while (position < reply.size() && reply[position] == ':') ++position;
        if (reply.substr(position).starts_with("NEWEND")) {
            // Checked at the end because B, W and H may come in any order; without B=1 the size is
            // not limited.
            if (block.response.browser &&
                (block.response.width < 1 || block.response.width > 8192 || block.response.height < 1 ||
                 block.response.height > 8192)) {
                return Error("W/H dla B=1 muszą być w zakresie 1..8192");
            }
            block.end = position + 6;
            return block;
        }
        size_t equals = reply.find('=', position);
        if (equals == std::string_view::npos) return Error("brak NEWEND lub nieprawidłowe pole okna");
        std::string key(reply.substr(position, equals - position));
        // A colon in the key means a piece without '=' came first: "X:C=5" yields the key "X:C"
        // and is refused.
        if (key.empty() || key.find(':') != std::string::npos) return Error("nieprawidłowe pole okna: " + key);
        // G and U carry addresses, which contain colons themselves, so they end at '|' instead.
        char terminator = key == "G" || key == "U" ? '|' : ':';
        size_t end = reply.find(terminator, equals + 1);
        if (end == std::string_view::npos) {
            std::string message = "brak separatora ";
            message.push_back(terminator);
            message.append(" po ").append(key);
            return Error(std::move(message));
        }
        std::string_view value = reply.substr(equals + 1, end - equals - 1);
        position = end + 1;
        // Applies to unknown keys as well, so any repeated field fails the block.
        if (!seen.insert(key).second) return Error("powtórzone pole okna: " + key);
        Status interpreted = interpret_field(block.response, key, value);
        if (!interpreted) return interpreted.error();
    }
}

}  // namespace

Result<CheckResponse> parse_check_response(std::string_view reply) {
    static constexpr std::array<std::pair<std::string_view, ResponseKind>, 3> kMarkers{{
        {"NEWGET:", ResponseKind::NewGet},
        {"NEWZEL:", ResponseKind::NewRuz},
        {"NEW00:", ResponseKind::New00},
    }};
    std::optional<CheckResponse> chosen;
    size_t position = 0;
    for (;;) {
        size_t found = std::string_view::npos;
        const std::pair<std::string_view, ResponseKind>* marker = nullptr;
        for (const auto& candidate : kMarkers) {
            size_t at = reply.find(candidate.first, position);
            // Picks the marker that occurs earliest. A marker not found gives npos, which is never
            // less than found, so it cannot be chosen.
            if (at < found) {
                found = at;
                marker = &candidate;
            }
        }
        if (!marker) break;
        Result<ParsedBlock> block = parse_block(reply, found + marker->first.size(), marker->second);
        // A malformed block fails the whole reply, even when an earlier one was good.
        if (!block) return block.error();
        // The strict comparison keeps the first of two equal kinds. NEW00 followed by NEWZEL
        // selects NEWZEL, since 2 is above 1.
        if (!chosen || priority(block->response.kind) > priority(chosen->kind)) {
            chosen = block->response;
            // Nothing outranks this kind, so scanning stops and later blocks are not even checked
            // for errors.
            if (chosen->kind == ResponseKind::NewGet) break;
        }
        // Resuming after the block keeps marker text inside its values from being taken for a new
        // block.
        position = block->end;
    }
    if (!chosen) return Error("brak bloku NEWGET/NEWZEL/NEW00 w odpowiedzi");
    return *chosen;
}

Result<uint32_t> parse_config_reply(std::string_view text) {
    bool first = true;
    while (!text.empty()) {
        size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        if (first) {
            // The very first line must be OK, apart from surrounding white space; a leading blank
            // line is refused.
            if (trim(line) != "OK") return Error("odpowiedź konfiguracji nie zaczyna się od OK");
            first = false;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "WaitHour") continue;
        // The first WaitHour line decides: a bad value is an error, and later lines are not tried.
        Result<uint32_t> hours = parse_integer<uint32_t>(trim(line.substr(equals + 1)), false);
        if (!hours) return Error::caused_by("nieprawidłowa wartość WaitHour", hours.error());
        return *hours;
    }
    // Still true only if the text was empty, as any first line either clears it or returns.
    if (first) return Error("odpowiedź konfiguracji nie zaczyna się od OK");
    return Error("brak WaitHour w odpowiedzi konfiguracji");
}

std::string build_check_form(const CheckFormInput& input) {
    std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(input.now)};
    // Flooring to days drops the time of day. The month is padded to two digits, so March is sent
    // as "03".
    char month[8];
    std::snprintf(month, sizeof month, "%02u", static_cast<unsigned>(date.month()));
    std::string form;
    form += "ver=" + input.version;
    form += "&lang=" + input.language;
    form += "&syslang=" + input.system_language;
    form += "&mies=" + std::string(month);
    form += "&year=" + std::to_string(static_cast<int>(date.year()));
    form += "&screen=" + std::to_string(input.screen_width) + "x" + std::to_string(input.screen_height);
    form += "&RUZUpdate=3&UpdaterVersion=" + input.updater_version;
    form += "&UpdaterArch=" + input.updater_arch;
    form += "&SelfUpdateProtocol=1";
    return form;
}

// Adds its own '?' and '&', so the base should come without a query; both separators appear even
// if a part is empty.
std::string page_address(std::string_view base, std::string_view form, std::string_view parameters) {
    std::string address(base);
    address += '?';
    address += form;
    address += '&';
    address += parameters;
    return address;
}

// The value starts right after the key, so the key has to include its '='. In "a=1&W=640&H=480"
// the key "W=" is found at 4 and gives "640"; a last value without '&' runs to the end. The result
// is a view into the text.
std::optional<std::string_view> query_value(std::string_view text, std::string_view key) {
    size_t at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = slice_from(text, at + key.size());
    return rest.substr(0, rest.find('&'));
}

Result<std::optional<uint32_t>> query_u32(std::string_view text, std::string_view key) {
    std::optional<std::string_view> value = query_value(text, key);
    // A missing key gives an empty optional, whereas a key with an empty or bad value is an error.
    if (!value) return std::optional<uint32_t>();
    Result<uint32_t> number = parse_u32(*value, key);
    if (!number) return number.error();
    return std::optional<uint32_t>(*number);
}

Result<std::optional<int32_t>> query_percent(std::string_view text, std::string_view key) {
    std::optional<std::string_view> value = query_value(text, key);
    if (!value) return std::optional<int32_t>();
    Result<int32_t> percent = parse_percent(*value, key);
    if (!percent) return percent.error();
    return std::optional<int32_t>(*percent);
}

Result<uint32_t> parse_u32(std::string_view value, std::string_view name) {
    // Minus is not allowed, so "-1" is an error and not a huge number.
    Result<uint32_t> number = parse_integer<uint32_t>(trim(value), false);
    if (!number) return Error::caused_by(with_name("nieprawidłowa liczba", name), number.error());
    return *number;
}

Result<int32_t> parse_percent(std::string_view value, std::string_view name) {
    // Trimming comes before the percent signs are removed and is not repeated: "-10%" gives -10,
    // but "50 %" leaves a trailing space and fails.
    std::string_view text = trim(value);
    while (text.ends_with('%')) text.remove_suffix(1);
    Result<int32_t> number = parse_integer<int32_t>(text, true);
    if (!number) return Error::caused_by(with_name("nieprawidłowy procent", name), number.error());
    return *number;
}

std::string_view slice_from(std::string_view text, size_t position) {
    // Continuation bytes of UTF-8 have the form 10xxxxxx, so a slice may not start inside a
    // character: in the bytes C5 82, position 1 aborts. A position equal to the size is allowed
    // and gives an empty view.
    if (position > text.size() ||
        (position < text.size() && (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80)) {
        std::abort();  // a position the caller did not find in this text
    }
    return text.substr(position);
}

std::string decode_body(std::string_view bytes) { return to_utf8(to_utf16(bytes)); }

}  // namespace core::protocol
