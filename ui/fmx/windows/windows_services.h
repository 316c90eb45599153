#pragma once

// The toolkit services on Windows: files, WIC image decoding, GDI text
// measuring, the clipboard, and the process-wide cache of GDI bitmaps that
// painters and menus draw images from. Every call may come from any thread.

#include "ui/fmx/services.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct IWICImagingFactory;

namespace ui::fmx::windows {

// Stateless; its one instance lives for the process (get_services).
class WindowsServices final : public Services {
public:
    // Files of 1 byte up to 64 MiB on a disk.
    bool read_file(const std::wstring& path, std::string* bytes) override;
    // Frame 0 as premultiplied BGRA; pictures above 16384 pixels a side fail.
    bool decode_image(const void* data, size_t size, Image* image) override;
    void release_image(uint64_t id) override;
    TextSize measure_text(const Font& font, std::wstring_view text) override;
    float text_width(const Font& font, std::wstring_view text, size_t count) override;
    uint64_t tick_count() override;
    bool get_clipboard_text(std::wstring* text) override;
    bool set_clipboard_text(std::wstring_view text) override;
};

WindowsServices* get_services();

// The cached top-down 32-bit DIB section of an image, made on first use.
// The cache owns it: callers select or blend it, never delete it. Null for
// an invalid image or id 0.
HBITMAP get_image_bitmap(const Image& image);

// CF_UNICODETEXT up to its terminating NUL, never past the clipboard block.
// True when non-empty text was read. `owner` may be null.
bool read_clipboard_text(HWND owner, std::wstring* text);

// Largest width and height decode_image accepts.
inline constexpr int32_t kMaxDecodedImageSide = 16384;
// Largest file read_file accepts.
inline constexpr int64_t kMaxReadFileSize = 64 * 1024 * 1024;

namespace detail {

// A new GDI font for the style; the caller deletes it.
HFONT create_font(const Font& font);
// Deletes the cached bitmap of an id, if any.
void release_cached_bitmap(uint64_t id);
// The process's imaging factory, made on first success and kept for its
// life (usable from any thread); null while it cannot be made.
IWICImagingFactory* imaging_factory();

}  // namespace detail

}  // namespace ui::fmx::windows
