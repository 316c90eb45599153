#pragma once

#include "ui/fmx/image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui::fmx {

// Text style of every text operation.
struct Font {
    std::wstring family;     // empty = "Segoe UI"
    float size = 12;         // character height in pixels (font size x scale)
    float wrap_width = 0;    // pixels; 0 when not wrapping
    bool bold = false;
    bool word_wrap = false;
};

struct TextSize {
    float width = 0;
    float height = 0;
};

// A caret index (UTF-16 units, 0..length) with its leading-edge flag.
struct CaretPosition {
    size_t index = 0;
    bool leading = true;
};

// The toolkit's only way to the platform. A scene keeps the services it was
// loaded with for its whole life; the object must outlive every scene.
// Implementations report failure through results and never throw.
class Services {
public:
    virtual ~Services() = default;

    // Whole file into `bytes` (emptied first); false when it cannot be read.
    virtual bool read_file(const std::wstring& path, std::string* bytes) = 0;
    // True when `image` now holds a valid picture with a new id.
    virtual bool decode_image(const void* data, size_t size, Image* image) = 0;
    // Frees what the implementation holds for an image id.
    virtual void release_image(uint64_t id);

    virtual TextSize measure_text(const Font& font, std::wstring_view text) = 0;
    // Width of the first min(count, length) units.
    virtual float text_width(const Font& font, std::wstring_view text, size_t count) = 0;

    // Caret stepping. The defaults step one UTF-16 unit and place the caret
    // by text_width; a platform with complex-script support may refine them.
    virtual float caret_x(const Font& font, std::wstring_view text, size_t index, bool leading);
    virtual CaretPosition caret_index_at(const Font& font, std::wstring_view text, float x);
    virtual size_t prev_caret_index(const Font& font, std::wstring_view text, size_t index);
    virtual size_t next_caret_index(const Font& font, std::wstring_view text, size_t index);
    virtual CaretPosition move_caret(const Font& font, std::wstring_view text, size_t index, bool leading,
                                     bool forward);
    // The step while Shift extends a selection.
    virtual CaretPosition move_caret_extend(const Font& font, std::wstring_view text, size_t index,
                                            bool leading, bool forward);
    virtual bool is_right_to_left(const Font& font, std::wstring_view text);

    // Milliseconds of a monotonic clock.
    virtual uint64_t tick_count() = 0;
    // True when non-empty text was read.
    virtual bool get_clipboard_text(std::wstring* text) = 0;
    virtual bool set_clipboard_text(std::wstring_view text) = 0;
};

}  // namespace ui::fmx
