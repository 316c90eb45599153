/*
 * Parses an http or https URL and writes it back in one normalised form. parse_http_url() checks
 * the raw text, then cuts off scheme, fragment, query, authority and path in that order, which
 * decides what a '#', '?', backslash or '@' means. The host goes through parse_host() and the path
 * through normalise_path(), and href is assembled from the finished parts instead of the input.
 * Numeric hosts other than plain dotted decimal are refused, not converted.
 */
#include "updater/src/core/net/url.h"

#include <vector>

#include "updater/src/core/text.h"

namespace core::net {

namespace {

constexpr char kInvalidUrl[] = "Invalid URL";

// Keeps the reason as the cause, so the full text reads, for example, "Invalid URL: missing
// scheme".
Error invalid(std::string_view why) { return Error::caused_by(kInvalidUrl, Error(std::string(why))); }

// Code points of UTF-8 text; nothing when the text is not UTF-8.
std::optional<std::vector<uint32_t>> code_points(std::string_view text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A stray
        // continuation byte gives 0 and is refused.
        size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        uint32_t cp = length == 1 ? byte : length == 2 ? (byte & 0x1Fu) : length == 3 ? (byte & 0x0Fu) : (byte & 0x07u);
        for (size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: C5 82 gives 5, then 5 * 64 + 2 = 322, which is
            // U+0142.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms (C0 80 decodes to 0, below the 0x80 that two bytes must reach),
        // surrogates and values past U+10FFFF.
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += length;
    }
    return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

enum class EncodeSet { Path, Query, Fragment };

// Percent-encodes what the WHATWG set of that part names; existing %xx
// escapes and every other printable ASCII character stay.
std::string encode(std::string_view text, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        // Works byte by byte, so the two-byte character C5 82 becomes %C5%82.
        auto c = static_cast<unsigned char>(ch);
        bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>';
        switch (set) {
        case EncodeSet::Path:
            escape = escape || c == '#' || c == '?' || c == '`' || c == '{' || c == '}';
            break;
        case EncodeSet::Query:
            escape = escape || c == '#' || c == '\'';
            break;
        case EncodeSet::Fragment:
            escape = escape || c == '`';
            break;
        }
        if (escape) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

bool is_single_dot(std::string_view segment) {
    // encode() leaves "%2e" as it is, so the escaped spelling must be recognised as a dot here.
    return segment == "." || equals_ascii_no_case(segment, "%2e");
}

bool is_double_dot(std::string_view segment) {
    return segment == ".." || equals_ascii_no_case(segment, ".%2e") || equals_ascii_no_case(segment, "%2e.") ||
           equals_ascii_no_case(segment, "%2e%2e");
}

// The path after the authority (backslashes already made slashes): dot
// segments resolved, percent-encoded, "/" when empty.
std::string normalise_path(std::string_view raw) {
    if (!raw.empty() && raw.front() == '/') raw.remove_prefix(1);
    if (raw.empty()) return "/";
    std::vector<std::string> segments;
    size_t start = 0;
    while (true) {
        size_t slash = raw.find('/', start);
        bool last = slash == std::string_view::npos;
        std::string_view segment = raw.substr(start, last ? std::string_view::npos : slash - start);
        if (is_double_dot(segment)) {
            // A ".." above the root is dropped: "/../../x" gives "/x".
            if (!segments.empty()) segments.pop_back();
            // A closing dot segment names a directory, so an empty segment keeps the final slash:
            // "/a/b/.." gives "/a/".
            if (last) segments.emplace_back();
        } else if (is_single_dot(segment)) {
            if (last) segments.emplace_back();
        } else {
            segments.push_back(encode(segment, EncodeSet::Path));
        }
        if (last) break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string& segment : segments) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

// Dotted-decimal IPv4 with four parts of 0 to 255 and no leading zeros.
bool is_dotted_decimal(std::string_view host) {
    int parts = 0;
    size_t start = 0;
    while (true) {
        size_t dot = host.find('.', start);
        std::string_view part = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // At most three digits keep value under 1000. A leading zero is refused because some
        // readers take it as octal.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int value = 0;
        for (char c : part) {
            if (!is_digit(c)) return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// A last label that WHATWG would read as a number: digits, or 0x with hex.
bool ends_in_number(std::string_view host) {
    std::string_view label = host;
    // One trailing dot is ignored, so "127.0.0.1." still counts as numeric; is_dotted_decimal()
    // then rejects it for its empty fifth part.
    if (!label.empty() && label.back() == '.') label.remove_suffix(1);
    size_t dot = label.rfind('.');
    if (dot != std::string_view::npos) label.remove_prefix(dot + 1);
    // Without this, an empty label would pass the digit loop as a number.
    if (label.empty()) return false;
    bool digits = true;
    for (char c : label) digits = digits && is_digit(c);
    if (digits) return true;
    if (label.size() >= 2 && label[0] == '0' && (label[1] == 'x' || label[1] == 'X')) {
        // A bare "0x" has no digit to fail on and counts as a number too.
        for (char c : label.substr(2))
            if (!is_hex(c)) return false;
        return true;
    }
    return false;
}

Result<std::string> parse_host(std::string_view host) {
    if (host.empty()) return invalid("the host is empty");
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 4) return invalid("invalid IPv6 address");
        std::string_view inside = host.substr(1, host.size() - 2);
        size_t colons = 0;
        for (char c : inside) {
            if (c == ':') ++colons;
            else if (!is_hex(c) && c != '.') return invalid("invalid IPv6 address");
        }
        if (colons < 2) return invalid("invalid IPv6 address");
        return to_lower_ascii(host);
    }
    for (char ch : host) {
        auto c = static_cast<unsigned char>(ch);
        // Internationalised names are outside the supported subset.
        if (c >= 0x80) return invalid("non-ASCII host names are not supported");
        // Escapes are not decoded in hosts, so '%' is refused along with the delimiters.
        if (c == ' ' || c == '#' || c == '%' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|') {
            return invalid("forbidden character in the host");
        }
    }
    std::string lower = to_lower_ascii(host);
    // A host that looks like an address must be a full dotted decimal: 127.1 has two parts and
    // 2130706433 has one, so both are refused.
    if (ends_in_number(lower) && !is_dotted_decimal(lower)) return invalid("unsupported numeric host");
    return lower;
}

}  // namespace

Result<HttpUrl> parse_http_url(std::string_view text) {
    std::optional<std::vector<uint32_t>> points = code_points(text);
    if (!points) return invalid("the text is not UTF-8");
    // Checked on code points, not bytes: U+0085 (C2 85) is a control character, while the byte 82
    // within C5 82 is not.
    for (uint32_t cp : *points) {
        if (cp < 32 || (cp >= 127 && cp <= 159)) return Error("The URL contains control characters.");
    }
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);

    // Scheme.
    size_t colon = text.find(':');
    // The conditions run left to right, so text[0] is not read when the text is empty.
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(text[0])) return invalid("missing scheme");
    for (char c : text.substr(0, colon)) {
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return invalid("missing scheme");
    }
    HttpUrl url;
    url.scheme = to_lower_ascii(text.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https") {
        return Error("Only absolute HTTP and HTTPS URLs are supported.");
    }
    // Fragment and query split off first; backslashes count only before them.
    std::string tail(text.substr(colon + 1));
    // '#' is split off first, because a '?' after it belongs to the fragment: "p?x#y?z" has query
    // "x" and fragment "y?z".
    size_t hash = tail.find('#');
    if (hash != std::string::npos) {
        url.fragment = encode(std::string_view(tail).substr(hash + 1), EncodeSet::Fragment);
        tail.resize(hash);
    }
    size_t question = tail.find('?');
    if (question != std::string::npos) {
        // Set even when nothing follows the '?', so "/p?" keeps its question mark in href.
        url.query = encode(std::string_view(tail).substr(question + 1), EncodeSet::Query);
        tail.resize(question);
    }
    for (char& c : tail) {
        if (c == '\\') c = '/';
    }
    size_t begin = tail.find_first_not_of('/');
    if (begin == std::string::npos) return invalid("the host is empty");
    size_t authority_end = tail.find('/', begin);
    // authority and raw_path are views into tail, which must stay unchanged from here on.
    std::string_view authority = std::string_view(tail).substr(
        begin, authority_end == std::string::npos ? std::string::npos : authority_end - begin);
    std::string_view raw_path =
        authority_end == std::string::npos ? std::string_view() : std::string_view(tail).substr(authority_end);

    if (authority.find('@') != std::string_view::npos) return Error("Credentials in the URL are not supported.");

    std::string_view host = authority;
    size_t port_colon = authority.rfind(':');
    // The last colon starts a port unless a ']' follows it; in "[::1]" it belongs to the address.
    if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
        host = authority.substr(0, port_colon);
        std::string_view port_text = authority.substr(port_colon + 1);
        if (!port_text.empty()) {
            uint32_t port = 0;
            for (char c : port_text) {
                if (!is_digit(c)) return invalid("invalid port");
                port = port * 10 + static_cast<uint32_t>(c - '0');
                // Checked after each digit, so port stays below 655360 and cannot overflow however
                // long the text is.
                if (port > 65535) return invalid("the port is out of range");
            }
            if (port != (url.scheme == "https" ? 443u : 80u)) url.port = static_cast<uint16_t>(port);
        }
    }
    Result<std::string> parsed_host = parse_host(host);
    if (!parsed_host) return parsed_host.error();
    url.host = std::move(parsed_host.value());
    url.path = normalise_path(raw_path);

    url.href = url.scheme;
    url.href += "://";
    url.href += url.host;
    if (url.port) {
        url.href += ':';
        url.href += std::to_string(*url.port);
    }
    url.href += url.path;
    if (url.query) {
        url.href += '?';
        url.href += *url.query;
    }
    if (url.fragment) {
        url.href += '#';
        url.href += *url.fragment;
    }
    return url;
}

}  // namespace core::net
