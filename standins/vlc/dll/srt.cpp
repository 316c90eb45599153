/*
 * Turns the text of a subtitle file into timed cues and finds the one due at a time. ParseSrt cuts
 * the bytes into lines and the lines into blocks at blank lines, then gives both halves of a
 * block's timing line to ParseTime. A block that cannot be read is dropped and parsing goes on
 * behind it. CueAt searches the list from its start, because nothing sorts the cues by time.
 */
#include "standins/vlc/dll/srt.h"

#include <cctype>
#include <optional>

namespace vlc_standin::dll {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// "hh:mm:ss,mmm" (a "." also separates the milliseconds).
std::optional<int64_t> ParseTime(std::string_view s) {
    s = Trim(s);
    int64_t parts[4] = {};
    int digits[4] = {};
    size_t part = 0;
    for (char c : s) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Hours may have more than three digits, the other parts may not. With the cap of
            // 1'000'000 below, the sum stays far from the limit of int64_t.
            if (++digits[part] > 3 && part != 0) return std::nullopt;
            parts[part] = parts[part] * 10 + (c - '0');
            if (parts[part] > 1'000'000) return std::nullopt;
        } else if ((c == ':' && part < 2) || ((c == ',' || c == '.') && part == 2)) {
            if (!digits[part]) return std::nullopt;
            ++part;
        } else {
            return std::nullopt;
        }
    }
    if (part != 3 || !digits[3] || parts[1] > 59 || parts[2] > 59) return std::nullopt;
    int64_t ms = parts[3];
    // Missing digits count as zeros on the right: ",5" goes from 5 to 50 to 500 ms. "00:01:02,5"
    // is then 62'500'000 microseconds.
    for (int d = digits[3]; d < 3; ++d) ms *= 10;
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1'000'000 + ms * 1000;
}

// "<i>a</i>" -> "a"; "{\an8}" overrides go too.
std::string WithoutMarkup(std::string_view line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // A brace opens markup only with a backslash behind it, and an opening sign without its
        // closing one stays as text.
        char close = line[i] == '<' ? '>' : line[i] == '{' && i + 1 < line.size() && line[i + 1] == '\\' ? '}' : 0;
        size_t end = close ? line.find(close, i) : std::string_view::npos;
        if (end != std::string_view::npos) {
            i = end;
            continue;
        }
        out.push_back(line[i]);
    }
    return out;
}

}  // namespace

std::vector<SubtitleCue> ParseSrt(std::string_view bytes) {
    // Left in place, the mark would spoil the time of a file that begins directly with a timing
    // line.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<std::string_view> lines;
    for (size_t at = 0; at <= bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }

    std::vector<SubtitleCue> cues;
    size_t i = 0;
    while (i < lines.size()) {
        // A block: an optional number line, the timing line, text lines up
        // to a blank line.
        while (i < lines.size() && Trim(lines[i]).empty()) ++i;
        size_t block = i;
        while (i < lines.size() && !Trim(lines[i]).empty()) ++i;
        if (block == i) break;
        size_t timing = block;
        // Just one line without an arrow is passed over, so a block with two such lines in front
        // is dropped.
        if (lines[timing].find("-->") == std::string_view::npos && timing + 1 < i) ++timing;
        std::string_view t = lines[timing];
        size_t arrow = t.find("-->");
        if (arrow == std::string_view::npos) continue;
        auto start = ParseTime(t.substr(0, arrow));
        // Position hints may follow the end time ("X1:... Y1:...").
        std::string_view rest = Trim(t.substr(arrow + 3));
        auto end = ParseTime(rest.substr(0, rest.find(' ')));
        if (!start || !end || *end < *start) continue;
        SubtitleCue cue{*start, *end, {}};
        for (size_t l = timing + 1; l < i; ++l) {
            std::string text = WithoutMarkup(lines[l]);
            // A line of nothing but markup would otherwise leave an empty line in the cue.
            if (Trim(text).empty()) continue;
            if (!cue.text.empty()) cue.text.push_back('\n');
            cue.text += text;
        }
        if (!cue.text.empty()) cues.push_back(std::move(cue));
    }
    return cues;
}

const SubtitleCue* CueAt(const std::vector<SubtitleCue>& cues, int64_t time_us) {
    // Where cues overlap, the one earlier in the file wins.
    for (const auto& cue : cues)
        if (cue.start_us <= time_us && time_us < cue.end_us) return &cue;
    return nullptr;
}

}  // namespace vlc_standin::dll
