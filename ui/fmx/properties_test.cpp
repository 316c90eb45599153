/*
 * Checks the parsers with tables of inputs and expected results, then the setters by applying keys
 * to nodes from make_node and reading the fields back. List and hex tests also watch the line
 * index, since callers continue from it. Images are encoded and decoded by FakeServices, so no
 * real picture data is needed. Several expectations hold only because of the node's defaults or
 * the order in which properties are applied.
 */
#include "ui/fmx/properties.h"

#include "test_support/fmx/fake_services.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::detail;
using test_support::fmx::FakeServices;

// Covers each kind of part and the ways it can be malformed; no input may fail, only yield fewer
// or literal characters.
TEST(ParseStringValue, ReadsQuotedPartsCodeUnitsAndBareBytes) {
    struct Case {
        std::string value;
        std::wstring expected;
    };
    // In the surrogate row 0xED allows a second byte only up to 0x9F, so 0xA0 is refused and the
    // three bytes come out one by one. In the row cut short, the closing quote stands where the
    // third byte should be and fails the continuation range.
    const Case cases[] = {
        {"'It''s'", L"It's"},
        {"'A'#13#10'B'", L"A\r\nB"},
        {"'Line 1' + 'Line 2'", L"Line 1Line 2"},
        {"Play", L"Play"},
        {"'Has'#322'o'", L"Has\u0142o"},
        {"'Zażółć gęślą jaźń'", L"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144"},
        {"'caf\xE9'", L"caf\u00E9"},                     // a lone Latin-1 byte stands for itself
        {"'\xF0\x9F\x8E\xAC'", L"\xD83C\xDFAC"},          // U+1F3AC becomes a surrogate pair
        {"'\xED\xA0\x80'", L"\u00ED\u00A0\u0080"},       // an encoded surrogate is no valid sequence
        {"'\xE2\x82'", L"\u00E2\u0082"},                 // a sequence cut short
        {"'a'#'b'", L"ab"},                              // "#" without digits adds nothing
        {"#65601", L"A"},                                // 65601 modulo 65536
        {"#99999999999999999999999", L"\xFFFF"},        // long runs wrap modulo 65536, never overflow
        {"'unterminated", L"unterminated"},
        {"''", L""},
        {"", L""},
    };
    for (const Case& c : cases) {
        // Adds the input to a failure message, as the loop would otherwise not tell which row
        // failed.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parse_string_value(c.value), c.expected);
    }
}

TEST(ParseColor, ReadsHexFormsAndNames) {
    struct Case {
        std::string value;
        uint32_t expected;
    };
    // Unreadable text gives white but a marker without digits gives 0, so "" and "$" have
    // different results. Both over-long hex rows must saturate instead of keeping their low 32
    // bits.
    const Case cases[] = {
        {"$00FF00", 0x0000FF00},  // six digits leave alpha 0
        {"$FF00FF00", 0xFF00FF00},
        {"xFF00FF00", 0xFF00FF00},
        {"0xFF202020", 0xFF202020},
        {"$1FFFFFFFF", 0xFFFFFFFF},
        {"$123456789ABCDEF0123", 0xFFFFFFFF},
        {"$", 0},
        {"claNull", 0},
        {"CLANULL", 0},
        {"claRed", 0xFFFF0000},
        {"TAlphaColors.claRed", 0xFFFF0000},
        {"TAlphaColors.xFF102030", 0xFF102030},
        {"claWhiteSmoke", 0xFFF5F5F5},
        {"claGrey", 0xFF808080},
        {"claGray", 0xFF808080},
        {"claFuchsia", 0xFFFF00FF},
        {"claCyan", 0xFF00FFFF},
        {"claGreen", 0xFF008000},
        {"claLime", 0xFF00FF00},
        {"claBlack", 0xFF000000},
        {"  claBlue  ", 0xFF0000FF},
        {"Chartreuse", 0xFFFFFFFF},
        {"", 0xFFFFFFFF},
        {"talphacolors.clared", 0xFFFFFFFF},  // the prefix is case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parse_color(c.value), c.expected);
    }
}

TEST(ParseNumber, IsLocaleFreeAndTotal) {
    struct Case {
        std::string text;
        double expected;
    };
    // The expected values are exact in binary, so plain equality works. "1e400" is beyond double
    // and reads as 0, while "1e" keeps its mantissa because no exponent digit follows.
    const Case cases[] = {
        {"40.000000000000000000", 40},
        {"12.5", 12.5},
        {"-3", -3},
        {"+2.5", 2.5},
        {".5", 0.5},
        {"3px", 3},
        {"1e2", 100},
        {"1e", 1},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"nan", 0},
        {"inf", 0},
        {"1e400", 0},
        {"12,5", 12},
    };
    // A user locale with a decimal comma must not change how forms read.
    const char* polish = std::setlocale(LC_ALL, "Polish_Poland.1250");
    // Under a decimal comma a locale-aware conversion would stop at the point and read "12.5" as
    // 12. "12,5" must give 12 in either locale, as the scan ends at the comma.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_number(c.text), c.expected);
    }
    // setlocale returns null when the locale is not installed, and then nothing was changed. The
    // expectations above do not abort the test, so the process locale is put back even after a
    // failure.
    if (polish) std::setlocale(LC_ALL, "C");

    EXPECT_EQ(parse_float("1e39"), 0.0f) << "beyond float";
    EXPECT_EQ(parse_integer("42"), 42);
    EXPECT_EQ(parse_integer(" -7x"), -7);
    // One above the int32 maximum, the smallest value that has to be clamped.
    EXPECT_EQ(parse_integer("2147483648"), std::numeric_limits<int32_t>::max());
    // Twenty digits exceed even 64 bits, so this passes only if clamping happens while digits are
    // read.
    EXPECT_EQ(parse_integer("-99999999999999999999"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(parse_integer("x"), 0);
}

TEST(ParseWords, AlignAnchorsTextAlignSetsAndListNames) {
    EXPECT_EQ(parse_align("Top"), Align::Top);
    EXPECT_EQ(parse_align("FitLeft"), Align::Left);
    EXPECT_EQ(parse_align("FitRight"), Align::Right);
    EXPECT_EQ(parse_align("Scale"), Align::Scale);
    // A word known to parse_text_align but not to parse_align.
    EXPECT_EQ(parse_align("Center"), Align::None);
    EXPECT_EQ(parse_align("client"), Align::None);

    // No known side in the set gives the default pair.
    EXPECT_EQ(parse_anchors("[]"), akLeft | akTop);
    // Compares with plain numbers, which pins the bit values of the anchor constants as well as
    // the parsing.
    EXPECT_EQ(parse_anchors("[akRight, akBottom]"), 12);
    EXPECT_EQ(parse_anchors("[akLeft,akTop,akRight,akBottom]"), 15);

    EXPECT_EQ(parse_text_align("Trailing"), TextAlign::Trailing);
    EXPECT_EQ(parse_text_align("Center"), TextAlign::Center);
    EXPECT_EQ(parse_text_align("Leading"), TextAlign::Leading);
    // In lower case the word is unknown and falls back to Leading.
    EXPECT_EQ(parse_text_align("center"), TextAlign::Leading);

    EXPECT_TRUE(set_contains("[Header, RowLines]", "RowLines"));
    EXPECT_TRUE(set_contains("[Header,RowSelect]", "Header"));
    EXPECT_FALSE(set_contains("[HeaderX, RowLines]", "Header"));
    // The brackets leave only empty tokens, which must not match an empty word.
    EXPECT_FALSE(set_contains("[]", ""));

    EXPECT_EQ(normalize_image_list_name("ImageList1"), "ImageList1");
    EXPECT_EQ(normalize_image_list_name(" FormMain.ImageList1 "), "ImageList1");
    EXPECT_EQ(normalize_image_list_name("Form.Inner.Icons"), "Icons");
    // Nothing follows the dot, so the name is kept whole instead of becoming empty.
    EXPECT_EQ(normalize_image_list_name("Trailing."), "Trailing.");
}

TEST(Trim, TakesOnlyAsciiBlanks) {
    EXPECT_EQ(trim(" \t\r\n\v\fend \t"), "end");
    // U+00A0 and U+0105 end in bytes that a locale-aware isspace may eat.
    EXPECT_EQ(trim("'x\xC2\xA0"), "'x\xC2\xA0");
    EXPECT_EQ(trim("'\xC4\x85"), "'\xC4\x85");
    // Blanks only: both ends meet and the result is empty, not out of range.
    EXPECT_EQ(trim("   "), "");
}

TEST(ColorToHsla, ConvertsRgbToHsl) {
    struct Case {
        uint32_t argb;
        Hsla expected;
    };
    // The rows cover each channel as the highest, a grey, both saturation formulas and different
    // alpha values. 0xFF400000 is dark, so it divides by high + low; 0xFFFFC0C0 is light and uses
    // the other divisor.
    const Case cases[] = {
        {0xFFFF0000, {0, 1, 0.5f, 1}},
        {0xFF00FF00, {1.0f / 3, 1, 0.5f, 1}},
        {0xFF0000FF, {2.0f / 3, 1, 0.5f, 1}},
        {0xFFFF0080, {(-128.0f / 255 + 6) / 6, 1, 0.5f, 1}},  // red highest, green below blue
        {0x80808080, {0, 0, 128.0f / 255, 128.0f / 255}},
        {0x00FFFFFF, {0, 0, 1, 0}},
        {0xFF400000, {0, 1, 32.0f / 255, 1}},
        {0xFFFFC0C0, {0, 1, (255.0f + 192) / 510, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.argb);
        const Hsla hsla = color_to_hsla(c.argb);
        // Hue and saturation come from several float divisions, so they are compared within a
        // tolerance.
        EXPECT_NEAR(hsla.hue, c.expected.hue, 1e-5);
        EXPECT_NEAR(hsla.saturation, c.expected.saturation, 1e-5);
        EXPECT_NEAR(hsla.lightness, c.expected.lightness, 1e-5);
        EXPECT_NEAR(hsla.alpha, c.expected.alpha, 1e-5);
    }
}

TEST(ApplyProperty, TruthValuesAreExactAndCaseSensitive) {
    auto node = make_node("N", "TLabel");
    // For this key only the exact word "False" means false, so lower case leaves the node visible.
    apply_property(*node, "Visible", "false");
    // For this key only the exact word "True" means true, so lower case gives false. The two keys
    // fail in opposite directions.
    apply_property(*node, "WordWrap", "true");
    apply_property(*node, "Enabled", "False");
    apply_property(*node, "AutoSize", "True");
    EXPECT_TRUE(node->visible);
    EXPECT_FALSE(node->word_wrap);
    EXPECT_FALSE(node->enabled);
    EXPECT_TRUE(node->auto_size);
    // The long key writes the same field as the plain "WordWrap".
    apply_property(*node, "TextSettings.WordWrap", "True");
    EXPECT_TRUE(node->word_wrap);
}

// One node takes many keys in a row, which also shows that setters do not disturb one another's
// fields.
TEST(ApplyProperty, GeometryFontsAndColours) {
    auto node = make_node("N", "TRectangle");
    apply_property(*node, "Position.X", "10.5");
    apply_property(*node, "Position.Y", "-4");
    apply_property(*node, "Size.Width", "40.000000000000000000");
    // "nan" must become 0, or it would spread through later size calculations.
    apply_property(*node, "Size.Height", "nan");
    apply_property(*node, "Margins.Right", "3");
    apply_property(*node, "Align", "Client");
    // Naming one side replaces the default left and top; it does not add to them.
    apply_property(*node, "Anchors", "[akRight]");
    apply_property(*node, "TextSettings.Font.Size", "14");
    apply_property(*node, "TextSettings.Font.Family", "'Arial'");
    // The setter looks for a fixed run of digits in this text, and the value holds it near its
    // end.
    apply_property(*node, "TextSettings.Font.StyleExt", "{00070000000000000004000000}");
    // An alias without the TextSettings prefix that must reach the same font_color field and set
    // its flag.
    apply_property(*node, "FontFill.Color", "claRed");
    apply_property(*node, "Fill.Color", "x80102030");
    apply_property(*node, "Fill.Kind", "Bitmap");
    apply_property(*node, "Fill.Bitmap.WrapMode", "TileOriginal");
    apply_property(*node, "PopupMenu", "Menu1");
    apply_property(*node, "GroupName", "'g1'");
    apply_property(*node, "Images", "Form.Icons");
    apply_property(*node, "Hint", "'tip'");
    apply_property(*node, "MaxLength", "8");
    apply_property(*node, "Frequency", "0.5");
    apply_property(*node, "Orientation", "Vertical");
    // Unknown to the table: the lookup lands on a neighbouring row and must not apply it.
    apply_property(*node, "UnknownKey", "1");

    EXPECT_EQ(node->position.x, 10.5f);
    EXPECT_EQ(node->position.y, -4.0f);
    EXPECT_EQ(node->size.width, 40.0f);
    EXPECT_EQ(node->size.height, 0.0f);
    EXPECT_EQ(node->margins.right, 3.0f);
    EXPECT_EQ(node->align, Align::Client);
    EXPECT_EQ(node->anchors, akRight);
    EXPECT_EQ(node->font_size, 14.0f);
    EXPECT_EQ(node->font_family, L"Arial");
    EXPECT_TRUE(node->font_bold);
    EXPECT_EQ(node->font_color, 0xFFFF0000u);
    EXPECT_TRUE(node->has_font_color);
    EXPECT_EQ(node->fill_color, 0x80102030u);
    EXPECT_TRUE(node->has_fill_color);
    EXPECT_TRUE(node->fill_bitmap);
    EXPECT_FALSE(node->fill_none);
    EXPECT_TRUE(node->tile_original);
    EXPECT_EQ(node->popup_menu, "Menu1");
    EXPECT_EQ(node->group_name, "'g1'");  // as written, quotes included
    EXPECT_EQ(node->images, "Icons");
    EXPECT_EQ(node->hint, L"tip");
    EXPECT_EQ(node->max_length, 8);
    EXPECT_EQ(node->frequency, 0.5);
    EXPECT_TRUE(node->vertical);

    // Switching the kind has to clear the flag set by the earlier "Bitmap".
    apply_property(*node, "Fill.Kind", "None");
    EXPECT_FALSE(node->fill_bitmap);
    EXPECT_TRUE(node->fill_none);
}

TEST(ApplyProperty, OpacityIsClampedOnlyOnAGlow) {
    auto node = make_node("N", "TRectangle");
    apply_property(*node, "Opacity", "1.5");
    // Outside a glow the number is stored as written, even above 1.
    EXPECT_EQ(node->opacity, 1.5f);

    auto glow = make_node("G", "TGlowEffect");
    // A glow node starts switched on, before any property is applied.
    EXPECT_TRUE(glow->has_glow);
    apply_property(*glow, "Opacity", "1.5");
    apply_property(*glow, "Softness", "12");
    apply_property(*glow, "GlowColor", "xFF00FF00");
    apply_property(*glow, "Visible", "False");  // not a glow key
    EXPECT_EQ(glow->glow_opacity, 1.0f);
    EXPECT_EQ(glow->glow_softness, 9.0f);
    EXPECT_EQ(glow->glow_color, 0xFF00FF00u);
    // Still the default: the Opacity applied above went to glow_opacity only.
    EXPECT_EQ(glow->opacity, 1.0f);
    EXPECT_TRUE(glow->visible);
    apply_property(*glow, "Enabled", "False");
    EXPECT_FALSE(glow->has_glow);
}

TEST(ApplyProperty, CursorWordsSetOneFlagAndUnknownClearsAll) {
    auto node = make_node("N", "TButton");
    apply_property(*node, "Cursor", "crHandPoint");
    EXPECT_TRUE(node->cursor_hand);
    // Checks that a new word also clears the flag of the previous one, not just sets its own.
    apply_property(*node, "Cursor", "crSizeWE");
    EXPECT_FALSE(node->cursor_hand);
    EXPECT_TRUE(node->cursor_size_we);
    apply_property(*node, "Cursor", "crSizeAll");
    EXPECT_TRUE(node->cursor_size_all);
    EXPECT_FALSE(node->cursor_size_we);
    apply_property(*node, "Cursor", "crIBeam");
    EXPECT_FALSE(node->cursor_hand || node->cursor_size_we || node->cursor_size_all);
}

TEST(ApplyProperty, KeysForOneKindOnly) {
    auto grid = make_node("G", "TStringGrid");
    // Header and RowLines are missing from the set, so both must end up off.
    apply_property(*grid, "Options", "[ColLines, RowSelect]");
    apply_property(*grid, "RowCount", "5");
    apply_property(*grid, "Row", "2");
    EXPECT_FALSE(grid->grid_options.header);
    EXPECT_FALSE(grid->grid_options.row_lines);
    EXPECT_TRUE(grid->grid_options.col_lines);
    EXPECT_TRUE(grid->grid_options.row_select);
    EXPECT_EQ(grid->row_count, 5);
    EXPECT_EQ(grid->row, 2);

    auto panel = make_node("P", "TColorPanel");
    apply_property(*panel, "UseAlpha", "False");
    apply_property(*panel, "Color", "x8000FF00");
    EXPECT_FALSE(panel->use_alpha);
    EXPECT_EQ(panel->color, 0x8000FF00u);
    EXPECT_NEAR(panel->hsla.hue, 1.0f / 3, 1e-5);
    EXPECT_NEAR(panel->hsla.alpha, 128.0f / 255, 1e-5);  // whatever UseAlpha says

    // The same keys on a rectangle must change nothing. Each value differs from the default
    // checked below, so a setter that ignored the kind would be noticed: "[]", for instance, would
    // clear header.
    auto other = make_node("R", "TRectangle");
    apply_property(*other, "Options", "[]");
    apply_property(*other, "RowCount", "5");
    apply_property(*other, "Color", "claRed");
    apply_property(*other, "UseAlpha", "False");
    EXPECT_TRUE(other->grid_options.header);
    EXPECT_EQ(other->row_count, 0);
    EXPECT_EQ(other->color, 0xFFFFFFFFu);
    EXPECT_TRUE(other->use_alpha);
}

TEST(ItemsList, ItemIndexSelectsTheTextOnACombo) {
    const std::vector<std::string_view> lines = {
        "Items.Strings = (", "  'One'", "  'Two'", "  'Three')", "ItemIndex = 1",
    };
    // ItemIndex after the list selects only on a combo.
    for (const char* class_name : {"TComboBox", "TLabel"}) {
        SCOPED_TRACE(class_name);
        auto node = make_node("C", class_name);
        size_t index = 0;
        read_items_list(*node, lines, index, "(");
        EXPECT_EQ(index, 3u);
        EXPECT_EQ(node->items, (std::vector<std::wstring>{L"One", L"Two", L"Three"}));
        apply_property(*node, "ItemIndex", "1");
        // The label stores the index but keeps its empty text.
        EXPECT_EQ(node->text, node->kind == NodeKind::ComboBox ? L"Two" : L"");
    }
    // ItemIndex before the list selects on any kind.
    for (const char* class_name : {"TComboBox", "TLabel"}) {
        SCOPED_TRACE(class_name);
        auto node = make_node("C", class_name);
        // Filled beforehand to show that reading a list empties it.
        node->item_values = {L"v"};
        // There are no items yet, so only the index is stored; the text is set once the list has
        // been read.
        apply_property(*node, "ItemIndex", "2");
        size_t index = 0;
        read_items_list(*node, lines, index, "(");
        EXPECT_EQ(node->text, L"Three");
        EXPECT_TRUE(node->item_values.empty());
    }
}

TEST(ItemsList, ACloseParenthesisEndsTheList) {
    const std::vector<std::string_view> lines = {
        "Items.Strings = (", "'Keep (me)'", "'Not an item'", "Text = 'x'",
    };
    auto node = make_node("C", "TComboBox");
    size_t index = 0;
    read_items_list(*node, lines, index, "(");
    // The ')' inside the quotes ends the list. What precedes it is an unterminated quoted part,
    // which is read to its end.
    EXPECT_EQ(node->items, (std::vector<std::wstring>{L"Keep (me"}));
    EXPECT_EQ(index, 1u);

    // A list closed on the property line itself reads no further lines.
    index = 0;
    // Two quoted parts on one line join into a single item, and the former list is replaced, not
    // extended.
    read_items_list(*node, lines, index, "('A' 'B')");
    EXPECT_EQ(node->items, (std::vector<std::wstring>{L"AB"}));
    EXPECT_EQ(index, 0u);

    // An unclosed list ends with the lines; bare words and "(" are no items.
    const std::vector<std::string_view> open = {"(", "word", "#65", "("};
    index = 0;
    // "word" and the second "(" are skipped while "#65" gives "A"; with no ')' the index stops at
    // 3, the last line.
    read_items_list(*node, open, index, "(");
    EXPECT_EQ(node->items, (std::vector<std::wstring>{L"A"}));
    EXPECT_EQ(index, 3u);
}

TEST(HexImages, BlocksRunOverLinesAndDecodeThroughTheServices) {
    FakeServices services;
    // The digits are split after 7 and then 9 more. The first cut is odd, so one byte has its two
    // digits on different lines, and the second line adds blanks and "zz" that have to be dropped.
    const std::string hex = FakeServices::to_hex(FakeServices::encode_image(2, 3));
    // Built with append: GCC 12 warns falsely on literal + string here.
    const std::string first = std::string("{").append(hex, 0, 7);
    const std::string second = std::string("  ").append(hex, 7, 9).append(" zz ");
    const std::string third = std::string("  ").append(hex, 16).append("}");
    const std::vector<std::string_view> lines = {first, second, third, "after"};
    size_t index = 0;
    const std::string read = read_hex_block(lines, index, lines[0]);
    EXPECT_EQ(read, hex);
    // The index rests on the line with the closing brace; "after" is not consumed.
    EXPECT_EQ(index, 2u);

    const Image image = decode_hex_image(&services, read + "f");  // an odd last digit is dropped
    EXPECT_TRUE(is_valid(image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_NE(image.id, 0u);

    // Makes the fake decoder return images without an id, so a non-zero id must come from
    // decode_hex_image itself.
    services.leave_ids_zero = true;
    EXPECT_NE(decode_hex_image(&services, read).id, 0u) << "an id is assigned when the decoder gives none";

    // Remembered so the next call can be shown to return early, without reaching the decoder.
    const int calls = services.decode_calls;
    EXPECT_FALSE(is_valid(decode_hex_image(&services, "1234567")));
    EXPECT_EQ(services.decode_calls, calls) << "fewer than 8 digits never reach the decoder";
    // Sixteen digits pass the length check, so this failure comes from the decoder and must also
    // give an empty image.
    EXPECT_FALSE(is_valid(decode_hex_image(&services, "0123456789abcdef")));

    // An unclosed block ends on the last line.
    const std::vector<std::string_view> unclosed = {"{00", "11"};
    index = 0;
    // With no closing brace, both lines contribute and reading ends when the lines do.
    EXPECT_EQ(read_hex_block(unclosed, index, unclosed[0]), "0011");
    EXPECT_EQ(index, 1u);
}

}  // namespace
