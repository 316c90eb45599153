#pragma once

#include "ui/fmx/services.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support::fmx {

// In-memory toolkit services for platform-free tests.
//
// Files live in `files` by exact path. Images use a tiny format of their own
// (see encode_image): "FIMG", width, height (one byte each) and one BGRA
// pixel that fills the picture. Text is measured as `unit_width` pixels per
// UTF-16 unit and `line_height` per line; with word_wrap and a wrap width,
// lines break after as many units as fit.
class FakeServices : public ui::fmx::Services {
public:
    std::map<std::wstring, std::string> files;
    std::vector<std::wstring> files_read;  // every path asked for, in order
    std::vector<uint64_t> released;        // every release_image call, in order
    int decode_calls = 0;
    bool leave_ids_zero = false;  // decoded images keep id 0 (the caller must assign one)
    float unit_width = 7;
    float line_height = 16;
    uint64_t now = 1000;
    std::wstring clipboard;

    // Image bytes in the fake format; a 0 size gives bytes that fail to decode.
    static std::string encode_image(int width, int height, uint32_t bgra = 0x80402010);
    // Lower-case hex digits of the bytes, as a form file writes image data.
    static std::string to_hex(std::string_view bytes);

    bool read_file(const std::wstring& path, std::string* bytes) override;
    bool decode_image(const void* data, size_t size, ui::fmx::Image* image) override;
    void release_image(uint64_t id) override;
    ui::fmx::TextSize measure_text(const ui::fmx::Font& font, std::wstring_view text) override;
    float text_width(const ui::fmx::Font& font, std::wstring_view text, size_t count) override;
    uint64_t tick_count() override { return now; }
    bool get_clipboard_text(std::wstring* text) override;
    bool set_clipboard_text(std::wstring_view text) override;
};

}  // namespace test_support::fmx
