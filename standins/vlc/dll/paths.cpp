/*
 * Translates file names between the Windows form with a drive letter and the Linux form, alone, as
 * URIs and inside free text. The drive Z: needs string work only; another drive letter needs the
 * caller's resolver, and without an answer from it the input comes back unchanged. URIs keep their
 * percent escapes as long as they stay URIs and are decoded only where a plain path is wanted.
 * Nothing is remembered between calls.
 */
#include "standins/vlc/dll/paths.h"

#include <cctype>
#include <cstring>

namespace vlc_standin::dll {
namespace {

// "C:", "C:\x" and "C:/x" pass, "C:x" does not. The cast keeps isalpha defined for UTF-8 bytes
// above 127, which are negative where char is signed.
bool IsDrivePath(const std::string& p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
           (p.size() == 2 || p[2] == '\\' || p[2] == '/');
}

std::string Slashes(std::string s) {
    for (auto& c : s)
        if (c == '\\') c = '/';
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it, as in "100%", is kept as text. "%20" gives 2 * 16
        // + 0 = 32, a space.
        if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::string Encode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '/' || c == '_' || c == '~' || c == ':') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace

std::string ToHelperPath(const std::string& path, const DriveResolver& resolver) {
    if (!IsDrivePath(path)) return path;
    if (path[0] == 'Z' || path[0] == 'z') {
        std::string rest = Slashes(path.substr(2));
        return rest.empty() ? "/" : rest;
    }
    if (resolver)
        if (auto unix_path = resolver(path)) return *unix_path;
    return path;
}

std::string ToHelperUri(const std::string& uri, const DriveResolver& resolver) {
    const std::string scheme = "file:///";
    if (uri.compare(0, scheme.size(), scheme) != 0) return uri;
    std::string rest = uri.substr(scheme.size());
    if (!IsDrivePath(rest)) return uri;
    if (rest[0] == 'Z' || rest[0] == 'z') return "file://" + (rest.size() > 2 ? rest.substr(2) : std::string("/"));
    if (resolver) {
        // The resolver takes a plain path with backslashes, so the escapes are undone before the
        // call and its answer is escaped again.
        std::string windows = Decode(rest);
        for (auto& c : windows)
            if (c == '/') c = '\\';
        if (auto unix_path = resolver(windows)) return "file://" + Encode(*unix_path);
    }
    return uri;
}

std::string FromHelperUri(const std::string& uri) {
    const std::string scheme = "file:///";
    if (uri.compare(0, scheme.size(), scheme) != 0) return uri;
    return "file:///Z:/" + uri.substr(scheme.size());
}

std::string ToWindowsPath(const std::string& linux_path) {
    std::string out = "Z:";
    for (char c : linux_path) out.push_back(c == '/' ? '\\' : c);
    return out;
}

std::string WindowsPathOfFileUri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string rest = Decode(uri.substr(scheme.size()));
    if (rest.empty() || rest[0] != '/') return {};  // a host name
    // "/Z:/a" has a slash in front of the drive that is no part of a Windows path.
    if (IsDrivePath(rest.substr(1))) {
        rest.erase(0, 1);
        for (auto& c : rest)
            if (c == '/') c = '\\';
        return rest;
    }
    return ToWindowsPath(rest);
}

std::string WindowsPathsInText(const std::string& text) {
    const std::string scheme = "file:///";
    auto opens_path = [](char c) { return std::strchr(" \t'\"`(=[<,", c) != nullptr; };
    auto ends_path = [](char c) { return std::isspace(static_cast<unsigned char>(c)) || std::strchr("'\"`)]>:,", c); };
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size();) {
        // A URI that already names a drive is not matched here and passes through character by
        // character, so it gets no second "Z:".
        if (text.compare(i, scheme.size(), scheme) == 0 && !IsDrivePath(text.substr(i + scheme.size(), 3))) {
            out += "file:///Z:/";
            i += scheme.size();
            continue;
        }
        // The character before the slash decides: in "25/1" it is a digit, so the text stays. A
        // lone "/" stays too.
        bool starts = text[i] == '/' && (i == 0 || opens_path(text[i - 1])) && i + 1 < text.size() &&
                      text[i + 1] != '/' && !ends_path(text[i + 1]);
        if (!starts) {
            out.push_back(text[i++]);
            continue;
        }
        out += "Z:";
        for (; i < text.size() && !ends_path(text[i]); ++i) out.push_back(text[i] == '/' ? '\\' : text[i]);
    }
    return out;
}

}  // namespace vlc_standin::dll
