/*
 * Turns the text values of form files into typed fields of a Node. apply_property looks the key up
 * in the sorted kProperties table, and the matching setter converts and stores the value; a
 * TGlowEffect node goes through a short chain of comparisons instead. Values spanning several
 * lines go through read_items_list and read_hex_block, which advance the caller's line index as
 * they consume lines. Item index and item list may arrive in either order, so both paths check
 * whether they can set the text. Pictures decoded by Services get an id here if theirs is still
 * zero.
 */
#include "ui/fmx/properties.h"

#include "ui/fmx/services.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#if !defined(__cpp_lib_to_chars)
#include <clocale>
#include <cstdlib>
#include <locale.h>
#endif

namespace ui::fmx::detail {

namespace {

// A plain range test does not depend on the locale and accepts negative char values, which UTF-8
// bytes become where char is signed; std::isdigit would need a cast first.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives 0 to 15, or -1 for a character that is no hex digit. Callers use the sign both to end a
// number (parse_color) and to filter noise (read_hex_block), so -1 must stay outside the digit
// range.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Converts an unsigned decimal span that scan_number accepted.
double convert_decimal(std::string_view span) {
#if defined(__cpp_lib_to_chars)
    double value = 0;
    // from_chars rejects a leading plus sign, so parse_number has to strip the sign before it
    // passes the span. A value out of range, such as 1e400, sets ec and becomes 0.
    const auto result = std::from_chars(span.data(), span.data() + span.size(), value);
    return result.ec == std::errc() ? value : 0.0;
#else
    // This standard library has no floating-point from_chars: the C runtime
    // with its own fixed "C" locale, never the process locale.
    static const _locale_t c_locale = _create_locale(LC_NUMERIC, "C");
    // _strtod_l reads up to a terminating NUL, which a string_view does not promise, hence the
    // copy. On overflow it returns an infinity, which parse_number later turns into 0.
    const std::string copy(span);
    return c_locale ? _strtod_l(copy.c_str(), nullptr, c_locale) : 0.0;
#endif
}

// Writes UTF-16: one unit up to U+FFFF, otherwise a surrogate pair. The caller must pass a code
// point that decode_utf8 accepted, because values above U+10FFFF would not fit a pair.
void append_unit(std::wstring& out, char32_t code_point) {
    if (code_point > 0xFFFF) {
        // The 20 bits left after subtracting 0x10000 are split into two halves of 10. U+1F3AC
        // gives 0xF3AC, whose upper half 0x3C makes 0xD83C and whose lower half 0x3AC makes
        // 0xDFAC.
        const char32_t v = code_point - 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (v >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (v & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(code_point));
    }
}

// Length of the complete, valid UTF-8 sequence at `at` (0 when there is
// none) and its code point.
size_t decode_utf8(std::string_view s, size_t at, char32_t& code_point) {
    // The cast keeps bytes from 0x80 up positive; as signed chars they would fail the range tests
    // below.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    size_t extra = 0;
    // Bounds for the first continuation byte only. Four lead bytes narrow them, and later
    // continuation bytes accept the full range 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        // After 0xE0 a smaller second byte would be an overlong form of a code point below U+0800.
        // After 0xED a second byte above 0x9F would encode a surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        // The same idea for four bytes: 0xF0 needs at least 0x90 to reach U+10000, and 0xF4 may go
        // no further than 0x8F, which ends at U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // at + extra is the index of the sequence's last byte, so it must lie inside the text before
    // the loop reads that far.
    if (at + extra >= s.size()) return 0;
    // The mask keeps the payload bits of the lead byte: 0x1F for one extra byte, 0x0F for two,
    // 0x07 for three.
    char32_t value = lead & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char b = byte(at + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    code_point = value;
    return extra + 1;
}

// The two truth readers differ in what an unexpected word gives: here it counts as true, in
// only_true as false. The comparison is exact, so "false" in lower case reads as true here.
bool true_unless_false(std::string_view value) { return value != "False"; }
bool only_true(std::string_view value) { return value == "True"; }

void apply_color_panel_color(Node& node, std::string_view value) {
    if (node.kind != NodeKind::ColorPanel) return;
    // color and hsla describe the same colour and are written together; changing one alone would
    // leave the node inconsistent. The alpha of hsla comes from the colour and does not look at
    // use_alpha.
    node.color = parse_color(value);
    node.hsla = color_to_hsla(node.color);
}

void apply_item_index(Node& node, std::string_view value) {
    // The index is stored even when it selects nothing yet. If the list comes later,
    // read_items_list finds it and sets the text then.
    node.item_index = parse_integer(value);
    // The sign is tested before the cast to size_t, since -1 would otherwise become a huge index.
    // Kinds other than ComboBox keep their text here.
    if (node.kind == NodeKind::ComboBox && node.item_index >= 0 &&
        static_cast<size_t>(node.item_index) < node.items.size()) {
        node.text = node.items[static_cast<size_t>(node.item_index)];
    }
}

void apply_cursor(Node& node, std::string_view value) {
    // All three flags are rewritten on each call, so at most one is set and an unknown cursor word
    // clears them all.
    node.cursor_hand = value == "crHandPoint";
    node.cursor_size_we = value == "crSizeWE";
    node.cursor_size_all = value == "crSizeAll";
}

// Shared by four keys, with and without the TextSettings prefix, so whichever is applied last
// wins. The flag separates an explicit colour from the default, even when both have the same
// value.
void apply_font_color(Node& node, std::string_view value) {
    node.font_color = parse_color(value);
    node.has_font_color = true;
}

void apply_grid_options(Node& node, std::string_view value) {
    if (node.kind != NodeKind::StringGrid) return;
    // The value describes the whole set: an option missing from it is switched off, and "[]"
    // clears all four.
    node.grid_options.header = set_contains(value, "Header");
    node.grid_options.row_lines = set_contains(value, "RowLines");
    node.grid_options.col_lines = set_contains(value, "ColLines");
    node.grid_options.row_select = set_contains(value, "RowSelect");
}

using Setter = void (*)(Node&, std::string_view);

// One row of the lookup table. The setters are captureless lambdas or plain functions, which
// convert to a function pointer and let the table be constexpr and checked at compile time.
struct PropertyRow {
    // Compared exactly, including case, with the key passed to apply_property.
    std::string_view key;
    // Gets the raw value text; each setter does its own conversion and, for keys tied to one kind,
    // its own check of node.kind.
    Setter apply;
};

// Sorted by key for the binary search below.
constexpr PropertyRow kProperties[] = {
    {"Align", [](Node& n, std::string_view v) { n.align = parse_align(v); }},
    {"Anchors", [](Node& n, std::string_view v) { n.anchors = parse_anchors(v); }},
    {"AutoSize", [](Node& n, std::string_view v) { n.auto_size = only_true(v); }},
    {"CalloutLength", [](Node& n, std::string_view v) { n.callout_length = parse_float(v); }},
    {"CalloutOffset", [](Node& n, std::string_view v) { n.callout_offset = parse_float(v); }},
    {"CalloutWidth", [](Node& n, std::string_view v) { n.callout_width = parse_float(v); }},
    {"Caption", [](Node& n, std::string_view v) { n.text = parse_string_value(v); }},
    {"Color", apply_color_panel_color},
    {"Cursor", apply_cursor},
    {"Enabled", [](Node& n, std::string_view v) { n.enabled = true_unless_false(v); }},
    {"Fill.Bitmap.WrapMode", [](Node& n, std::string_view v) { n.tile_original = v == "TileOriginal"; }},
    {"Fill.Color",
     [](Node& n, std::string_view v) {
         // White is also what parse_color gives for text it cannot read, so the separate flag is
         // what records that a fill colour was set.
         n.fill_color = parse_color(v);
         n.has_fill_color = true;
     }},
    {"Fill.Kind",
     [](Node& n, std::string_view v) {
         // Both flags are written together, so a later "None" also clears an earlier "Bitmap", and
         // any other word clears both.
         n.fill_bitmap = v == "Bitmap";
         n.fill_none = v == "None";
     }},
    {"FontColor", apply_font_color},
    {"FontFill.Color", apply_font_color},
    {"Frequency", [](Node& n, std::string_view v) { n.frequency = parse_number(v); }},
    {"GroupName", [](Node& n, std::string_view v) { n.group_name = std::string(v); }},
    {"Hint", [](Node& n, std::string_view v) { n.hint = parse_string_value(v); }},
    {"HitTest", [](Node& n, std::string_view v) { n.hit_test = true_unless_false(v); }},
    {"HorzAlign", [](Node& n, std::string_view v) { n.horz_align = parse_text_align(v); }},
    {"ImageIndex", [](Node& n, std::string_view v) { n.image_index = parse_integer(v); }},
    {"ImageMargins", [](Node& n, std::string_view v) { n.image_margins = parse_float(v); }},
    {"Images", [](Node& n, std::string_view v) { n.images = normalize_image_list_name(v); }},
    {"IsChecked", [](Node& n, std::string_view v) { n.is_checked = only_true(v); }},
    {"IsPressed", [](Node& n, std::string_view v) { n.is_pressed = only_true(v); }},
    {"IsPressed2", [](Node& n, std::string_view v) { n.is_pressed2 = only_true(v); }},
    {"IsSelected", [](Node& n, std::string_view v) { n.is_selected = only_true(v); }},
    {"ItemIndex", apply_item_index},
    {"Margins.Bottom", [](Node& n, std::string_view v) { n.margins.bottom = parse_float(v); }},
    {"Margins.Left", [](Node& n, std::string_view v) { n.margins.left = parse_float(v); }},
    {"Margins.Right", [](Node& n, std::string_view v) { n.margins.right = parse_float(v); }},
    {"Margins.Top", [](Node& n, std::string_view v) { n.margins.top = parse_float(v); }},
    {"Max", [](Node& n, std::string_view v) { n.max = parse_number(v); }},
    {"MaxLength", [](Node& n, std::string_view v) { n.max_length = parse_integer(v); }},
    {"Min", [](Node& n, std::string_view v) { n.min = parse_number(v); }},
    {"Opacity", [](Node& n, std::string_view v) { n.opacity = parse_float(v); }},
    {"Options", apply_grid_options},
    {"Orientation", [](Node& n, std::string_view v) { n.vertical = v == "Vertical"; }},
    {"Password", [](Node& n, std::string_view v) { n.password = only_true(v); }},
    {"PopupMenu", [](Node& n, std::string_view v) { n.popup_menu = std::string(v); }},
    {"Position.X", [](Node& n, std::string_view v) { n.position.x = parse_float(v); }},
    {"Position.Y", [](Node& n, std::string_view v) { n.position.y = parse_float(v); }},
    {"Row",
     [](Node& n, std::string_view v) {
         if (n.kind == NodeKind::StringGrid) n.row = parse_integer(v);
     }},
    {"RowCount",
     [](Node& n, std::string_view v) {
         if (n.kind == NodeKind::StringGrid) n.row_count = parse_integer(v);
     }},
    {"Size.Height", [](Node& n, std::string_view v) { n.size.height = parse_float(v); }},
    {"Size.Width", [](Node& n, std::string_view v) { n.size.width = parse_float(v); }},
    {"StaysPressed", [](Node& n, std::string_view v) { n.stays_pressed = only_true(v); }},
    {"Text", [](Node& n, std::string_view v) { n.text = parse_string_value(v); }},
    {"TextPrompt", [](Node& n, std::string_view v) { n.text_prompt = parse_string_value(v); }},
    {"TextSettings.Font.Family", [](Node& n, std::string_view v) { n.font_family = parse_string_value(v); }},
    {"TextSettings.Font.Size", [](Node& n, std::string_view v) { n.font_size = parse_float(v); }},
    {"TextSettings.Font.StyleExt", [](Node& n, std::string_view v) { n.font_bold = contains(v, "04000000"); }},
    {"TextSettings.FontColor", apply_font_color},
    {"TextSettings.FontFill.Color", apply_font_color},
    {"TextSettings.HorzAlign", [](Node& n, std::string_view v) { n.horz_align = parse_text_align(v); }},
    {"TextSettings.VertAlign", [](Node& n, std::string_view v) { n.vert_align = parse_text_align(v); }},
    {"TextSettings.WordWrap", [](Node& n, std::string_view v) { n.word_wrap = only_true(v); }},
    {"Tracking", [](Node& n, std::string_view v) { n.tracking = true_unless_false(v); }},
    {"UseAlpha",
     [](Node& n, std::string_view v) {
         if (n.kind == NodeKind::ColorPanel) n.use_alpha = true_unless_false(v);
     }},
    {"Value", [](Node& n, std::string_view v) { n.value = parse_number(v); }},
    {"VertAlign", [](Node& n, std::string_view v) { n.vert_align = parse_text_align(v); }},
    {"Visible", [](Node& n, std::string_view v) { n.visible = true_unless_false(v); }},
    {"WordWrap", [](Node& n, std::string_view v) { n.word_wrap = only_true(v); }},
    {"XRadius", [](Node& n, std::string_view v) { n.x_radius = parse_float(v); }},
    {"YRadius", [](Node& n, std::string_view v) { n.y_radius = parse_float(v); }},
};

// The strict comparison also rejects duplicate keys, of which lower_bound would only ever reach
// the first.
constexpr bool properties_sorted() {
    for (size_t i = 1; i < std::size(kProperties); ++i) {
        if (!(kProperties[i - 1].key < kProperties[i].key)) return false;
    }
    return true;
}
// The order is by character code, so a new row goes where plain comparison puts it: "Max" before
// "MaxLength" before "Min", and "IsPressed" before "IsPressed2". A misplaced row stops the build
// instead of making lookups miss keys.
static_assert(properties_sorted(), "kProperties must stay sorted by key");

// Glow settings live in fields of their own, so "Opacity" here leaves node.opacity alone and
// "Enabled" leaves node.enabled alone.
void apply_glow_property(Node& node, std::string_view key, std::string_view value) {
    if (key == "Opacity") {
        // Unlike the plain Opacity key, the glow value is limited: "1.5" becomes 1. clamp can rely
        // on a real number because parse_float never returns NaN.
        node.glow_opacity = std::clamp(parse_float(value), 0.0f, 1.0f);
    } else if (key == "Enabled") {
        node.has_glow = true_unless_false(value);
    } else if (key == "GlowColor") {
        node.glow_color = parse_color(value);
    } else if (key == "Softness") {
        node.glow_softness = std::clamp(parse_float(value), 0.0f, 9.0f);
    }
}

}  // namespace

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's text and is valid only as long as that text lives. For a
// text of blanks only, begin meets end and the view is empty.
std::string_view trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Scans the number by hand and passes only the accepted span on, so trailing text is ignored
// ("3px" is 3) and words like "nan" or "inf" never reach the converter.
double parse_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t start = i;
    // Counts digits on both sides of the point, so ".5" and "3." are numbers while "." and "-" are
    // not.
    size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // The exponent is taken only if a digit follows. In "1e" or "1e+" j moves ahead but i
        // stays on the 'e', so the span is just "1".
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) ++j;
            i = j;
        }
    }
    const double value = convert_decimal(text.substr(start, i - start));
    if (!std::isfinite(value)) return 0;
    return negative ? -value : value;
}

float parse_float(std::string_view text) {
    const double value = parse_number(text);
    // Casting a double beyond the float range is undefined behaviour, so "1e39", which is a fine
    // double, becomes 0 first.
    if (std::fabs(value) > std::numeric_limits<float>::max()) return 0;
    return static_cast<float>(value);
}

int32_t parse_integer(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // 2^31 is one more than the largest int32 but exactly the magnitude of the smallest, so one
    // limit serves both signs.
    constexpr int64_t kLimit = int64_t{1} << 31;
    int64_t value = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        // Clamping after each digit keeps the next step within about 2.1e10, so a digit run of any
        // length cannot overflow the 64-bit value.
        value = std::min(value * 10 + (text[i] - '0'), kLimit);
    }
    if (negative) return static_cast<int32_t>(-value);
    // Positive values stop one lower than negative ones: "2147483648" gives 2147483647,
    // "-2147483648" keeps its full magnitude.
    return static_cast<int32_t>(std::min(value, kLimit - 1));
}

// A small state machine with three kinds of part: quoted text, # codes, and bare bytes. Parts are
// simply joined, so "'A'#13#10'B'" gives A, CR, LF, B. A quote left open runs to the end of the
// text.
std::wstring parse_string_value(std::string_view value) {
    std::wstring out;
    // Enough for any input, since no part yields more units than it has bytes; even a four-byte
    // sequence gives only two.
    out.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (c == '\'') {
            ++i;
            while (i < value.size()) {
                if (value[i] == '\'') {
                    // A doubled quote stands for one quote and keeps the quoted part open. This
                    // test has to come before the closing case, or 'It''s' would end after "It".
                    if (i + 1 < value.size() && value[i + 1] == '\'') {
                        out.push_back(L'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                char32_t code_point = 0;
                const size_t length = decode_utf8(value, i, code_point);
                if (length == 0) {
                    // A byte that starts no valid sequence is kept as the character with its own
                    // value, and decoding resumes at the very next byte, so one bad byte does not
                    // swallow its neighbours. The inner cast avoids sign extension.
                    out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(value[i])));
                    ++i;
                } else {
                    append_unit(out, code_point);
                    i += length;
                }
            }
        } else if (c == '#') {
            ++i;
            uint32_t unit = 0;
            bool any = false;
            while (i < value.size() && is_digit(value[i])) {
                // Reducing after each digit gives the same result as reducing the whole number and
                // cannot overflow: the largest step is 65535 * 10 + 9. For #65601 the last step is
                // 6560 * 10 + 1, which leaves 65.
                unit = (unit * 10 + static_cast<uint32_t>(value[i] - '0')) % 65536;
                any = true;
                ++i;
            }
            // A '#' without digits adds nothing; without this flag it would add a NUL character.
            if (any) out.push_back(static_cast<wchar_t>(unit));
        } else if (c == '+' || is_blank(c)) {
            // Blanks and plus signs between parts only join them. Inside quotes they are kept,
            // because the quoted loop handles those bytes itself.
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
            ++i;
        }
    }
    return out;
}

uint32_t parse_color(std::string_view value) {
    std::string_view v = trim(value);
    constexpr std::string_view kPrefix = "TAlphaColors.";
    // The prefix is removed before the hex test, so "TAlphaColors.xFF102030" works as well as a
    // name. It is matched before case folding and therefore exactly.
    if (v.substr(0, kPrefix.size()) == kPrefix) v.remove_prefix(kPrefix.size());

    size_t digits_at = std::string_view::npos;
    if (v.substr(0, 1) == "$" || v.substr(0, 1) == "x") {
        digits_at = 1;
    } else if (v.substr(0, 2) == "0x") {
        digits_at = 2;
    }
    if (digits_at != std::string_view::npos) {
        uint64_t number = 0;
        // Reading stops at the first character that is no hex digit; a marker with no digits after
        // it gives 0.
        for (size_t i = digits_at; i < v.size() && hex_value(v[i]) >= 0; ++i) {
            // Saturates at 2^32, one above the largest colour, so extra digits cannot wrap round.
            // "$1FFFFFFFF" reaches that limit and comes out as 0xFFFFFFFF.
            number = std::min<uint64_t>(number * 16 + static_cast<uint64_t>(hex_value(v[i])), uint64_t{1} << 32);
        }
        return number > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(number);
    }

    std::string lower(v);
    // Folds ASCII letters only, so names match in any case without consulting the locale.
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    struct Named {
        // Must be written in lower case here, since it is compared with the folded text.
        std::string_view name;
        uint32_t argb;
    };
    static constexpr Named kNames[] = {
        {"clawhite", 0xFFFFFFFF},   {"clablack", 0xFF000000},   {"clasilver", 0xFFC0C0C0},
        {"clawhitesmoke", 0xFFF5F5F5}, {"clagray", 0xFF808080}, {"clagrey", 0xFF808080},
        {"clared", 0xFFFF0000},     {"clagreen", 0xFF008000},   {"clalime", 0xFF00FF00},
        {"clablue", 0xFF0000FF},    {"clayellow", 0xFFFFFF00},  {"claaqua", 0xFF00FFFF},
        {"clacyan", 0xFF00FFFF},    {"clamagenta", 0xFFFF00FF}, {"clafuchsia", 0xFFFF00FF},
        {"clanull", 0x00000000},
    };
    for (const Named& named : kNames) {
        if (named.name == lower) return named.argb;
    }
    return 0xFFFFFFFF;
}

// Exact, case-sensitive match; any other word, including "Leading" itself, falls through to
// Leading.
TextAlign parse_text_align(std::string_view value) {
    if (value == "Trailing") return TextAlign::Trailing;
    if (value == "Center") return TextAlign::Center;
    return TextAlign::Leading;
}

// The Fit variants share the plain side values. Unknown words give None, among them "Center",
// which only parse_text_align knows.
Align parse_align(std::string_view value) {
    if (value == "Top") return Align::Top;
    if (value == "Bottom") return Align::Bottom;
    if (value == "Left" || value == "FitLeft") return Align::Left;
    if (value == "Right" || value == "FitRight") return Align::Right;
    if (value == "Client") return Align::Client;
    if (value == "HorzCenter") return Align::HorzCenter;
    if (value == "Scale") return Align::Scale;
    return Align::None;
}

int32_t parse_anchors(std::string_view value) {
    int32_t anchors = 0;
    if (contains(value, "akLeft")) anchors |= akLeft;
    if (contains(value, "akTop")) anchors |= akTop;
    if (contains(value, "akRight")) anchors |= akRight;
    if (contains(value, "akBottom")) anchors |= akBottom;
    // An empty or unrecognised set falls back to left and top. The fallback is not added to a set
    // that names other sides: "[akRight]" gives akRight alone.
    return anchors == 0 ? (akLeft | akTop) : anchors;
}

// Compares whole tokens, unlike the substring search in parse_anchors, so "HeaderX" does not count
// as "Header".
bool set_contains(std::string_view value, std::string_view word) {
    const auto separator = [](char c) { return c == '[' || c == ']' || c == ',' || is_blank(c); };
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && separator(value[i])) ++i;
        const size_t start = i;
        while (i < value.size() && !separator(value[i])) ++i;
        // The length test keeps an empty token, left after a trailing "]", from matching an empty
        // word.
        if (i > start && value.substr(start, i - start) == word) return true;
    }
    return false;
}

std::string normalize_image_list_name(std::string_view value) {
    std::string_view name = trim(value);
    const size_t dot = name.rfind('.');
    // Keeps what follows the last dot, so "Form.Inner.Icons" gives "Icons". A name that ends in a
    // dot stays as it is, since cutting would leave nothing.
    if (dot != std::string_view::npos && dot + 1 < name.size()) name.remove_prefix(dot + 1);
    return std::string(name);
}

void add_list_item(std::vector<std::wstring>& items, std::string_view line) {
    const std::string_view item = trim(line);
    if (item.empty() || item == "(" || item == ")") return;
    // Only a quote or '#' starts a string value. Bare words are skipped here, although
    // parse_string_value would accept them.
    if (item.front() == '\'' || item.front() == '#') items.push_back(parse_string_value(item));
}

std::string read_hex_block(const std::vector<std::string_view>& lines, size_t& index, std::string_view value) {
    std::string hex;
    const size_t open = value.find('{');
    // Without an opening brace the whole value is taken as digits.
    std::string_view text = open == std::string_view::npos ? value : value.substr(open + 1);
    for (;;) {
        const size_t close = text.find('}');
        const std::string_view part = close == std::string_view::npos ? text : text.substr(0, close);
        for (char c : part) {
            // Blanks and other characters are dropped, so a byte's two digits may stand on
            // different lines.
            if (hex_value(c) >= 0) hex.push_back(c);
        }
        // Checked before index moves, so it stays on the line that closed the block, or on the
        // last line if none did.
        if (close != std::string_view::npos || index + 1 >= lines.size()) break;
        text = lines[++index];
    }
    return hex;
}

// Expects hex digits only, as read_hex_block delivers them; hex_value's -1 is not checked here.
// Two digits make one byte, so "3F" becomes 3 * 16 + 15 = 63, and an odd last digit is dropped.
Image decode_hex_image(Services* services, std::string_view hex) {
    if (services == nullptr || hex.size() < 8) return {};
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1]));
    }
    Image image;
    if (!services->decode_image(bytes.data(), bytes.size(), &image)) return {};
    // An id set by the decoder is kept; zero means none was given.
    if (image.id == 0) image.id = next_image_id();
    return image;
}

Hsla color_to_hsla(uint32_t argb) {
    const float r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(argb & 0xFF) / 255.0f;
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    const float delta = high - low;
    const float lightness = (high + low) / 2;
    float hue = 0;
    float saturation = 0;
    // Equal channels have no hue and would divide by zero below, so greys keep hue and saturation
    // 0. Channels one step apart already differ by about 0.0039, well above this limit.
    if (delta > 0.00001f) {
        // Two divisors keep the saturation within 0 to 1. For 0xFFFFC0C0, high + low is about
        // 1.753 and delta 0.247, so 0.247 / (2 - 1.753) gives 1.
        saturation = lightness > 0.5f ? delta / (2 - high - low) : delta / (high + low);
        if (high == r) {
            // Hue is counted in sixths of the circle, starting at red. With red highest and green
            // below blue the quotient is negative, so 6 is added: 0xFFFF0080 gives (-0.502 + 6) /
            // 6, about 0.916.
            hue = ((g - b) / delta + (g < b ? 6.0f : 0.0f)) / 6;
        } else if (high == g) {
            hue = ((b - r) / delta + 2) / 6;
        } else {
            hue = ((r - g) / delta + 4) / 6;
        }
    }
    Hsla hsla;
    hsla.hue = std::clamp(hue, 0.0f, 1.0f);
    hsla.saturation = std::clamp(saturation, 0.0f, 1.0f);
    hsla.lightness = std::min(lightness, 1.0f);
    hsla.alpha = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
    return hsla;
}

void apply_property(Node& node, std::string_view key, std::string_view value) {
    // Decided by class name, before the table: keys the glow does not know are dropped here and do
    // not reach the general setters.
    if (node.class_name == "TGlowEffect") {
        apply_glow_property(node, key, value);
        return;
    }
    const auto row = std::lower_bound(std::begin(kProperties), std::end(kProperties), key,
                                      [](const PropertyRow& r, std::string_view k) { return r.key < k; });
    // lower_bound gives the first key not less than the one sought, which may be a different key
    // or the end of the table, so equality must still be checked.
    if (row != std::end(kProperties) && row->key == key) row->apply(node, value);
}

// Each line gives at most one item, even if it holds several quoted parts. The first ')' ends the
// list wherever it stands, also between quotes.
void read_items_list(Node& node, const std::vector<std::string_view>& lines, size_t& index, std::string_view value) {
    std::vector<std::wstring> items;
    const size_t open = value.find('(');
    const std::string_view first = open == std::string_view::npos ? value : value.substr(open + 1);
    const size_t first_close = first.find(')');
    if (first_close != std::string_view::npos) {
        // A list closed on its own line: the following lines are not items.
        add_list_item(items, first.substr(0, first_close));
    } else {
        add_list_item(items, first);
        while (index + 1 < lines.size()) {
            // index is advanced before reading because the caller's current line was already
            // covered by value.
            const std::string_view line = trim(lines[++index]);
            const size_t close = line.find(')');
            if (close != std::string_view::npos) {
                add_list_item(items, line.substr(0, close));
                break;
            }
            add_list_item(items, line);
        }
    }
    // The new list replaces the old one, and item_values is cleared with it, as its entries
    // belonged to the old items.
    node.items = std::move(items);
    node.item_values.clear();
    // Covers an item index that was applied before the list. No kind is checked here, unlike in
    // apply_item_index, so any node takes its text from the selected item.
    if (node.item_index >= 0 && static_cast<size_t>(node.item_index) < node.items.size()) {
        node.text = node.items[static_cast<size_t>(node.item_index)];
    }
}

void load_file_image(Services* services, const std::wstring& folder, Node& node, std::string_view value) {
    const std::wstring name = parse_string_value(value);
    // parse_string_value runs first, so these tests see the decoded name, including characters
    // written as # codes.
    if (services == nullptr || name.empty() || name.find_first_of(L"/\\:") != std::wstring::npos) return;
    std::string bytes;
    // folder and name are joined as they are, so folder has to bring its own trailing separator.
    if (!services->read_file(folder + name, &bytes)) return;
    Image image;
    if (bytes.empty() || !services->decode_image(bytes.data(), bytes.size(), &image)) {
        // A file that was read but is empty or cannot be decoded still replaces the slot, with an
        // empty image. The reset also discards anything a failed decoder may have written.
        image = Image{};
    } else if (image.id == 0) {
        image.id = next_image_id();
    }
    node.bitmaps[kFillBitmap] = std::move(image);
}

}  // namespace ui::fmx::detail
