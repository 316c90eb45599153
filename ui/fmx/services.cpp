#include "ui/fmx/services.h"

#include <algorithm>

namespace ui::fmx {

void Services::release_image(uint64_t) {}

float Services::caret_x(const Font& font, std::wstring_view text, size_t index, bool) {
    return text_width(font, text, std::min(index, text.size()));
}

// The first index whose caret lies right of x's nearest midpoint: x below
// the middle of unit i places the caret before that unit.
CaretPosition Services::caret_index_at(const Font& font, std::wstring_view text, float x) {
    if (text.empty()) return {0, true};
    float before = text_width(font, text, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const float after = text_width(font, text, i + 1);
        if (x < (before + after) / 2) return {i, true};
        before = after;
    }
    return {text.size(), true};
}

size_t Services::prev_caret_index(const Font&, std::wstring_view text, size_t index) {
    const size_t at = std::min(index, text.size());
    return at == 0 ? 0 : at - 1;
}

size_t Services::next_caret_index(const Font&, std::wstring_view text, size_t index) {
    return index >= text.size() ? text.size() : index + 1;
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
