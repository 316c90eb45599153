/*
 * Serves files, images, text sizes and the clipboard from public members, so a test sets them up
 * before a call and reads the recorded calls afterwards. Bytes made by encode_image can be put
 * into `files`, fetched with read_file and expanded by decode_image into a full pixel buffer.
 * There is no locking, so an instance must not be used from two threads at once.
 */
#include "test_support/fmx/fake_services.h"

#include "player/platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace test_support::fmx {

// Sizes are cut to one byte, so 256 is stored as 0 and fails to decode. The pixel goes out low
// byte first: 0x80402010 becomes 10 20 40 80.
std::string FakeServices::encode_image(int width, int height, uint32_t bgra) {
    std::string bytes = "FIMG";
    bytes.push_back(static_cast<char>(width));
    bytes.push_back(static_cast<char>(height));
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((bgra >> shift) & 0xFF));
    return bytes;
}

std::string FakeServices::to_hex(std::string_view bytes) {
    return player::platform::LowerHex(bytes.data(), bytes.size());
}

bool FakeServices::read_file(const std::wstring& path, std::string* bytes) {
    // Recorded before the checks, so lookups that fail are listed too.
    files_read.push_back(path);
    if (bytes == nullptr) return false;
    bytes->clear();
    const auto file = files.find(path);
    if (file == files.end()) return false;
    *bytes = file->second;
    return true;
}

bool FakeServices::decode_image(const void* data, size_t size, ui::fmx::Image* image) {
    ++decode_calls;
    if (image == nullptr) return false;
    *image = ui::fmx::Image{};
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (data == nullptr || size < 10 || std::memcmp(bytes, "FIMG", 4) != 0) return false;
    const int width = bytes[4];
    const int height = bytes[5];
    if (width == 0 || height == 0) return false;
    image->width = width;
    image->height = height;
    image->stride = width * 4;
    image->pixels.resize(static_cast<size_t>(image->stride) * static_cast<size_t>(height));
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = bytes[6 + i % 4];
    image->id = leave_ids_zero ? 0 : ui::fmx::detail::next_image_id();
    return true;
}

void FakeServices::release_image(uint64_t id) { released.push_back(id); }

// With unit_width 7 and a wrap width of 50, 7 units fit on a line; 15 units then take (15 + 6) / 7
// = 3 lines and measure 49 x 48. A wrap width below one unit is ignored, which also keeps per_line
// from being 0.
ui::fmx::TextSize FakeServices::measure_text(const ui::fmx::Font& font, std::wstring_view text) {
    if (text.empty()) return {};
    const size_t per_line = font.word_wrap && font.wrap_width >= unit_width
                                ? static_cast<size_t>(font.wrap_width / unit_width)
                                : text.size();
    size_t lines = 0;
    size_t widest = 0;
    size_t start = 0;
    // The <= gives a trailing newline its empty last line: "a\n" counts as two lines.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(L'\n', start), text.size());
        size_t length = end - start;
        if (length > 0 && text[start + length - 1] == L'\r') --length;
        const size_t pieces = length == 0 ? 1 : (length + per_line - 1) / per_line;
        lines += pieces;
        widest = std::max(widest, std::min(length, per_line));
        start = end + 1;
    }
    return {static_cast<float>(widest) * unit_width, static_cast<float>(lines) * line_height};
}

float FakeServices::text_width(const ui::fmx::Font&, std::wstring_view text, size_t count) {
    return static_cast<float>(std::min(count, text.size())) * unit_width;
}

bool FakeServices::get_clipboard_text(std::wstring* text) {
    if (text == nullptr) return false;
    *text = clipboard;
    return !text->empty();
}

bool FakeServices::set_clipboard_text(std::wstring_view text) {
    clipboard.assign(text);
    return true;
}

}  // namespace test_support::fmx
