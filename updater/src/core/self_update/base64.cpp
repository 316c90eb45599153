/*
 * Converts between bytes and base64 text, moving four symbols or three bytes at a time through one
 * 24-bit number. The decoder accepts only the text the encoder would write for the same bytes.
 */
#include "updater/src/core/self_update/base64.h"

namespace core::self_update {

namespace {

// The position of a symbol is its six-bit value, so the order must agree with value_of.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    // Empty text passes and decodes to an empty string.
    if (text.size() % 4 != 0) return Error("Invalid input length " + std::to_string(text.size()));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // A "=" anywhere but the last two places of the last group falls through to value_of
            // and is refused.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun no symbol may follow, so "QQ=A" fails at offset 3.
            v[k] = padding > 0 ? -1 : value_of(c);
            if (v[k] < 0) return Error("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(i + k));
        }
        const unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += static_cast<char>((triple >> 16) & 0xff);
        if (padding < 2) out += static_cast<char>((triple >> 8) & 0xff);
        if (padding < 1) out += static_cast<char>(triple & 0xff);
        // Bits that belong to no output byte must be zero: "QQ==" gives 0x410000 and decodes to
        // "A", but "QR==" gives 0x411000 and is refused at offset 1.
        if ((padding == 1 && (triple & 0xff) != 0) || (padding == 2 && (triple & 0xffff) != 0)) {
            return Error("Invalid last symbol, offset " + std::to_string(i + 3 - padding));
        }
    }
    return out;
}

std::string encode_base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        // The cast keeps a byte above 127 from being sign-extended over the higher bits.
        unsigned triple = static_cast<unsigned char>(bytes[i]) << 16;
        if (n > 1) triple |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (n > 2) triple |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(triple >> 18) & 63];
        out += kAlphabet[(triple >> 12) & 63];
        out += n > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[triple & 63] : '=';
    }
    return out;
}

}  // namespace core::self_update
