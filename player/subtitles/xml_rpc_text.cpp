/*
 * Builds XML-RPC text by appending to a caller's string and reads answers by plain substring
 * search, without a parser. Outgoing text passes through XmlEscape; values found in an answer pass
 * through DecodeEntities once. XmlRpcFindStructs cuts out whole structs undecoded, so a caller can
 * run XmlRpcFindValue on each piece. Input that does not fit the expected shape ends in an empty
 * or shorter result, not an error.
 */
#include "player/subtitles/xml_rpc_text.h"

#include "player/platform/ini_document.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace player::core::subtitle_services {

namespace {

constexpr size_t npos = std::string_view::npos;

// One entity name (between '&' and ';'); false when it is not one.
bool DecodeEntity(std::string_view name, std::string& out) {
    // The comma operator appends first and then yields true as the result.
    if (name == "lt") return out += '<', true;
    if (name == "gt") return out += '>', true;
    if (name == "amp") return out += '&', true;
    if (name == "quot") return out += '"', true;
    if (name == "apos") return out += '\'', true;
    // Rejects an empty name and a lone "#" before name[1] is read.
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits(name.substr(hex ? 2 : 1));
    if (digits.empty()) return false;
    char* end = nullptr;
    // strtoul skips leading blanks, so "# 65" gives 'A'. It must stop at the end of digits: "65x"
    // is refused. A number too large comes back as ULONG_MAX, which the range test below drops.
    const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
    if (end != digits.c_str() + digits.size()) return false;
    // A number beyond 0x10FFFF appends nothing but still counts as an entity, so "a&#x110000;b"
    // becomes "ab".
    if (code <= 0x10FFFF) player::settings::AppendUtf8(out, static_cast<uint32_t>(code));
    return true;
}

std::string DecodeEntities(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == '&') {
            const size_t semicolon = value.find(';', i + 1);
            if (semicolon != npos) {
                if (!DecodeEntity(value.substr(i + 1, semicolon - i - 1), out)) {
                    // Not an entity: copied as written, with its '&' and ';'.
                    out.append(value.substr(i, semicolon - i + 1));
                }
                // Continues after the semicolon, so decoded output is never decoded again:
                // "&amp;amp;" gives "&amp;".
                i = semicolon + 1;
                continue;
            }
        }
        out += value[i++];
    }
    return out;
}

}  // namespace

// Works byte by byte from the input, so the '&' of an entity it has just written is not escaped
// again. The reserve is a lower bound, since escaping lengthens the text.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void XmlRpcStringParam(std::string& body, std::string_view text) {
    body += "<param><value><string>";
    body += XmlEscape(text);
    body += "</string></value></param>";
}

void XmlRpcStringMember(std::string& body, const char* name, std::string_view value) {
    // Leaves before the first append, so body never holds half a member.
    if (!name) return;
    body += "<member><name>";
    body += name;
    body += "</name><value><string>";
    body += XmlEscape(value);
    body += "</string></value></member>";
}

std::string XmlRpcFindValue(std::string_view text, const char* name) {
    if (!name) return {};
    const std::string key = std::string("<name>") + name + "</name>";
    // The first match anywhere in the text wins, even one inside another member's value.
    const size_t p = text.find(key);
    if (p == npos) return {};
    // Searched without its '>' so that a value tag with attributes also matches.
    const size_t v = text.find("<value", p + key.size());
    if (v == npos) return {};
    const size_t o = text.find('>', v);
    if (o == npos) return {};
    const size_t start = o + 1;
    const size_t c = text.find("</value>", start);
    if (c == npos) return {};
    // A '<' directly after the value tag opens a type tag. For an empty value start equals c, and
    // the '<' there belongs to "</value>" itself.
    if (start < c && text[start] == '<') {
        const size_t tag_end = text.find('>', start + 1);
        if (tag_end == npos || tag_end >= c) return {};
        std::string_view type = text.substr(start + 1, tag_end - start - 1);
        // Cuts attributes off, so <string id="s"> is closed by "</string>".
        if (const size_t space = type.find(' '); space != npos) type = type.substr(0, space);
        const std::string closing = "</" + std::string(type) + ">";
        const size_t close = text.find(closing, tag_end + 1);
        // A closing tag past this value's end belongs to later text. A struct value with members
        // also ends here as empty, because its first inner "</value>" comes before "</struct>".
        if (close == npos || close > c) return {};
        return DecodeEntities(text.substr(tag_end + 1, close - tag_end - 1));
    }
    return DecodeEntities(text.substr(start, c - start));
}

std::vector<std::string> XmlRpcFindStructs(std::string_view text, std::string_view member_name) {
    constexpr std::string_view kOpen = "<struct>";
    constexpr std::string_view kClose = "</struct>";
    std::string marker = "<name>";
    marker += member_name;
    marker += "</name>";
    std::vector<std::string> structs;
    // The structs open at `cursor`, innermost last, and the next tag of each
    // kind at or after it: a marker belongs to the innermost open struct, not
    // to one that closed before it.
    std::vector<size_t> open;
    size_t cursor = 0;
    size_t next_open = text.find(kOpen);
    size_t next_close = text.find(kClose);
    for (;;) {
        const size_t p = text.find(marker, cursor);
        if (p == npos) break;
        // Replays the tags before the marker in document order to keep the stack right. A kind
        // that has run out is npos, the largest size_t, so min picks the other one.
        while (std::min(next_open, next_close) < p) {
            if (next_open < next_close) {
                open.push_back(next_open);
                next_open = text.find(kOpen, next_open + kOpen.size());
            } else {
                if (!open.empty()) open.pop_back();
                next_close = text.find(kClose, next_close + kClose.size());
            }
        }
        if (open.empty()) break;
        const size_t s = open.back();
        open.pop_back();
        // Counts again from the struct's own start to find its matching close. With one nested
        // struct, depth goes 1, 2, 1, 0.
        int depth = 1;
        size_t scan = s + kOpen.size();
        size_t n = text.find(kOpen, scan);
        while (depth > 0) {
            const size_t e = text.find(kClose, scan);
            // The struct is never closed; those already found are still returned.
            if (e == npos) return structs;
            if (n < e) {
                ++depth;
                scan = n + kOpen.size();
                n = text.find(kOpen, scan);
            } else {
                --depth;
                scan = e + kClose.size();
            }
        }
        structs.emplace_back(text.substr(s, scan - s));
        // Resumes after the whole struct, so a second marker inside it gives no duplicate. The
        // structs left in open still enclose this point.
        cursor = scan;
        // Tags inside the struct just taken are skipped, since counting them again would upset the
        // stack; a tag already beyond it is kept.
        if (next_open < cursor) next_open = text.find(kOpen, cursor);
        if (next_close < cursor) next_close = text.find(kClose, cursor);
    }
    return structs;
}

}  // namespace player::core::subtitle_services
