#pragma once

// Value texts of form files and the property keys the toolkit knows. Every
// reader is total: text that does not parse gives 0, an empty value or the
// stated default. Numbers never depend on the C locale.

#include "ui/fmx/scene.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::fmx {

class Services;

namespace detail {

// ASCII blanks only (space, tab, LF, VT, FF, CR), so UTF-8 bytes are never
// taken for white space.
bool is_blank(char c);
std::string_view trim(std::string_view text);

// Decimal number with a point ("40.000000000000000000"); no number, or one
// that is not finite, reads as 0.
double parse_number(std::string_view text);
float parse_float(std::string_view text);
// Base-10 integer, clamped to the int32 range; no number reads as 0.
int32_t parse_integer(std::string_view text);

// Quoted UTF-8 parts ('It''s'), #nnn code units and bare bytes.
std::wstring parse_string_value(std::string_view value);
// ARGB from "$", "0x" or "x" hex (six digits leave alpha 0) or a cla* name;
// anything else is 0xFFFFFFFF.
uint32_t parse_color(std::string_view value);
TextAlign parse_text_align(std::string_view value);
Align parse_align(std::string_view value);
int32_t parse_anchors(std::string_view value);
// One token of a set such as "[Header, RowLines]" equals the word.
bool set_contains(std::string_view value, std::string_view word);
// "Form.ImageList1" and "ImageList1" both give "ImageList1".
std::string normalize_image_list_name(std::string_view value);
// Appends one line of an Items.Strings list when it holds a string value.
void add_list_item(std::vector<std::wstring>& items, std::string_view line);

// Hex digits of a "{ ... }" block starting in `value`, continuing over the
// following raw lines; `index` ends on the line that holds "}" (or the last).
std::string read_hex_block(const std::vector<std::string_view>& lines, size_t& index, std::string_view value);
// Bytes of the hex digits decoded by the services; an empty image when
// there are fewer than 8 digits or decoding fails.
Image decode_hex_image(Services* services, std::string_view hex);

// Standard RGB to HSL of an ARGB colour; alpha is A / 255.
Hsla color_to_hsla(uint32_t argb);

// Applies one property; unknown keys are ignored. A node of class
// TGlowEffect takes only Opacity, Enabled, GlowColor and Softness.
void apply_property(Node& node, std::string_view key, std::string_view value);

// "Items.Strings" whose value holds "(": reads the list from `value` and the
// following lines; `index` ends on the line holding ")" (or the last line).
void read_items_list(Node& node, const std::vector<std::string_view>& lines, size_t& index, std::string_view value);

// "Fill.Bitmap.FileName": the named file in the form's folder into slot 0.
// Names with "/", "\" or ":" are ignored; an unreadable file changes nothing.
void load_file_image(Services* services, const std::wstring& folder, Node& node, std::string_view value);

}  // namespace detail

}  // namespace ui::fmx
