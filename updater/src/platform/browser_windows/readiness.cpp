// The readiness page and the text pieces of its loopback exchange.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "updater/src/platform/browser_windows/browser_window.h"

namespace platform::browser_windows {

namespace {

// The page is cut where two values go in. The measure prefix lands unescaped in a double-quoted
// script string, so it must not contain a quote, a backslash or a line break.
constexpr std::string_view kPageHead = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>DEVUrorov Updater</title></head>
<body><script>
(function () {
  var measure = ")html";
constexpr std::string_view kPageMiddle = R"html(";
  var target = ')html";
// Each measurement starts 100 ms after the previous answer, and after 60 without "ready" the page
// shows its error. A refused request or a target that can't be decoded ends in the same message.
// location.replace keeps this page out of the back history.
constexpr std::string_view kPageTail = R"html(';
  var attempts = 0;
  function fail() {
    document.body.textContent = "Cannot prepare the browser window. Close it and try again.";
  }
  function next() {
    if (attempts >= 60) { fail(); return; }
    attempts += 1;
    // A timer, not a paint callback: paint callbacks stop while hidden.
    setTimeout(function () {
      fetch(measure + "w=" + window.innerWidth + "&h=" + window.innerHeight + "&d=" + window.devicePixelRatio,
            { cache: "no-store" })
        .then(function (response) {
          if (!response.ok) throw new Error("measurement refused");
          return response.text();
        })
        .then(function (text) {
          if (text === "ready") location.replace(decodeURIComponent(target));
          else next();
        })
        .catch(fail);
    }, 100);
  }
  next();
})();
</script></body></html>
)html";

// Decimal floating-point text: [-]digits[.digits][e[+-]digits] (or
// .digits); no sign "+", no hexadecimal, no inf or nan.
bool decimal_number(std::string_view text) {
    size_t at = 0;
    // Moves the shared position past a run of digits and returns its length, so 0 means that none
    // were there.
    auto digits = [&] {
        size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        return at - start;
    };
    if (at < text.size() && text[at] == '-') ++at;
    size_t whole = digits();
    size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = digits();
    }
    // One side of the dot may be empty, not both: ".5" and "5." pass, "." and "-" don't.
    if (whole + fraction == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    // Text left over, as in "800px", makes the whole field invalid.
    return at == text.size();
}

std::optional<double> positive_number(std::string_view text) {
    // strtod alone would also take leading spaces, "+", hexadecimal, inf and nan, so the form is
    // checked first.
    if (!decimal_number(text)) return std::nullopt;
    // The process keeps the "C" locale, so strtod reads a dot.
    const std::string copy(text);
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    // The form check lets through a minus sign and huge exponents: "1e999" becomes infinity and
    // "1e-999" becomes 0, and both are refused here.
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

std::optional<double> field(std::string_view part, std::string_view key) {
    if (!part.starts_with(key)) return std::nullopt;
    return positive_number(part.substr(key.size()));
}

// Shortest exact decimal, with at least one fractional digit.
std::string shortest(double value) {
    char buffer[64];
    // A very small value such as 1e-300 needs more than 64 characters in fixed notation. to_chars
    // then reports an error, and std::to_string with its six decimals takes over.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::to_string(value);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace

// Every byte of the target becomes %XX, so '/' (0x2F) turns into "%2F" and no quote or backslash
// can end the script string. The page undoes this with decodeURIComponent, which needs the bytes
// to be valid UTF-8.
std::string readiness_page(std::string_view measure_prefix, std::string_view target_url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string page;
    page.reserve(kPageHead.size() + kPageTail.size() + 128 + target_url.size() * 3);
    page.append(kPageHead).append(measure_prefix).append(kPageMiddle);
    // The unsigned type keeps bytes from 0x80 up from turning into negative indexes into kHex.
    for (unsigned char byte : target_url) {
        page += '%';
        page += kHex[byte >> 4];
        page += kHex[byte & 15];
    }
    return page.append(kPageTail);
}

std::string readiness_response(bool found, std::string_view body) {
    std::string response = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    // The policy blocks everything except what the page needs: its inline script and its fetch
    // back to the same origin.
    response +=
        "Content-Type: text/html; charset=utf-8\r\n"
        "Cache-Control: no-store\r\n"
        "Referrer-Policy: no-referrer\r\n"
        "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; connect-src 'self'; "
        "base-uri 'none'; frame-ancestors 'none'\r\n"
        "Content-Length: ";
    // The length counts bytes, not characters, which is what HTTP expects.
    response += std::to_string(body.size());
    response += "\r\nConnection: close\r\n\r\n";
    return response.append(body);
}

std::optional<std::string> request_target(std::string_view head) {
    // Only the request line counts. Without a newline, find gives npos and the whole head is
    // taken.
    head = head.substr(0, head.find('\n'));
    std::vector<std::string_view> words;
    // Counting '\r' as a space drops the line's ending from the last word, so "HTTP/1.1\r" still
    // compares equal.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    for (size_t at = 0; at < head.size();) {
        while (at < head.size() && space(head[at])) ++at;
        size_t end = at;
        while (end < head.size() && !space(head[end])) ++end;
        // Trailing spaces leave an empty range at the end, which must not count as a word.
        if (end > at) words.push_back(head.substr(at, end - at));
        at = end;
    }
    // A space inside the target makes four words, so such a request is refused and not cut short.
    if (words.size() != 3 || words[0] != "GET") return std::nullopt;
    if (words[2] != "HTTP/1.1" && words[2] != "HTTP/1.0") return std::nullopt;
    return std::string(words[1]);
}

std::optional<Viewport> parse_measurement(std::string_view query) {
    std::vector<std::string_view> parts;
    // Empty parts are kept: an empty query gives one part and a trailing '&' adds one, so both
    // miss the required three.
    for (size_t at = 0;;) {
        size_t end = query.find('&', at);
        parts.push_back(query.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    // The fields are read by position, so the same fields in another order are refused.
    std::optional<double> width = field(parts[0], "w=");
    std::optional<double> height = field(parts[1], "h=");
    std::optional<double> scale = field(parts[2], "d=");
    if (!width || !height || !scale) return std::nullopt;
    if (*scale < 0.01 || *scale > 64) return std::nullopt;
    // The limit applies to scaled pixels: 2048 at scale 64 is exactly 131072 and passes, 2049
    // gives 131136 and doesn't.
    if (*width * *scale > 131072 || *height * *scale > 131072) return std::nullopt;
    return Viewport{*width, *height, *scale};
}

std::string timeout_text(bool page_loaded, uint32_t measurements, const std::optional<Viewport>& last) {
    std::string text = "Browser preparation timed out (page loaded: ";
    text += page_loaded ? "true" : "false";
    text += ", measurements: " + std::to_string(measurements) + ", last viewport: ";
    if (last) {
        text += "Some(Viewport { width: " + shortest(last->width) + ", height: " + shortest(last->height) +
                ", scale: " + shortest(last->scale) + " })";
    } else {
        text += "None";
    }
    return text + ").";
}

bool is_supported_browser(const std::wstring& browser_exe) {
    size_t slash = browser_exe.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? browser_exe : browser_exe.substr(slash + 1);
    // Only ASCII letters are lowered, whatever the locale. The whole name is then compared, so
    // "chrome.exe.bak" doesn't match.
    for (wchar_t& c : name) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return name == L"chrome.exe" || name == L"msedge.exe";
}

}  // namespace platform::browser_windows
