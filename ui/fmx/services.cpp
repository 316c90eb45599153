#include "ui/fmx/services.h"

#include <algorithm>

namespace ui::fmx {

namespace {

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// True when index lies between the two units of a surrogate pair.
bool splits_pair(std::wstring_view text, size_t index) {
    return index > 0 && index < text.size() && is_high_surrogate(text[index - 1]) && is_low_surrogate(text[index]);
}

}  // namespace

void Services::release_image(uint64_t) {}

float Services::caret_x(const Font& font, std::wstring_view text, size_t index, bool) {
    return text_width(font, text, std::min(index, text.size()));
}

// The first index whose caret lies right of x's nearest midpoint: x below
// the middle of character i places the caret before it. A surrogate pair is
// one character.
CaretPosition Services::caret_index_at(const Font& font, std::wstring_view text, float x) {
    if (text.empty()) return {0, true};
    float before = text_width(font, text, 0);
    for (size_t i = 0; i < text.size();) {
        const size_t next = next_caret_index(font, text, i);
        const float after = text_width(font, text, next);
        if (x < (before + after) / 2) return {i, true};
        before = after;
        i = next;
    }
    return {text.size(), true};
}

// One UTF-16 unit, or a whole surrogate pair.
size_t Services::prev_caret_index(const Font&, std::wstring_view text, size_t index) {
    const size_t at = std::min(index, text.size());
    if (at == 0) return 0;
    return splits_pair(text, at - 1) ? at - 2 : at - 1;
}

size_t Services::next_caret_index(const Font&, std::wstring_view text, size_t index) {
    if (index >= text.size()) return text.size();
    return splits_pair(text, index + 1) ? index + 2 : index + 1;
}

CaretPosition Services::move_caret(const Font& font, std::wstring_view text, size_t index, bool, bool forward) {
    return {forward ? next_caret_index(font, text, index) : prev_caret_index(font, text, index), true};
}

CaretPosition Services::move_caret_extend(const Font& font, std::wstring_view text, size_t index, bool leading,
                                          bool forward) {
    return move_caret(font, text, index, leading, forward);
}

bool Services::is_right_to_left(const Font&, std::wstring_view) { return false; }

}  // namespace ui::fmx
