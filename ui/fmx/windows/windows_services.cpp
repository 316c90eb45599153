/*
 * Provides the Windows side of the UI's services: reading disk files, decoding pictures with WIC
 * into premultiplied 32-bit pixels, measuring text with GDI and exchanging text with the
 * clipboard. File handles, the screen DC and the open clipboard are held by small scope objects,
 * so early returns release them. The WIC objects are shared by all threads; they are created on
 * first use under a mutex and published through an atomic flag. When a Windows call fails, the
 * caller gets false, null or a zero size instead of an exception.
 */
#include "ui/fmx/windows/windows_services.h"

#include <objbase.h>
// Defines the WIC GUIDs here: not every toolchain's import libraries carry them.
#include <initguid.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace ui::fmx::windows {

namespace {

using Microsoft::WRL::ComPtr;

// CreateFileW reports failure with INVALID_HANDLE_VALUE, not null, so that is the value the
// destructor tests. Copying is disabled because two owners would close the same handle twice.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The screen DC with a new font selected; everything undone on destruction.
class MeasuringContext {
public:
    // Stops at the first step that fails and leaves the later members null, so the destructor
    // undoes just what was done. Callers check ready() before they use dc().
    explicit MeasuringContext(const Font& font) : dc_(GetDC(nullptr)) {
        if (!dc_) return;
        font_ = detail::create_font(font);
        if (font_) old_font_ = SelectObject(dc_, font_);
    }
    ~MeasuringContext() {
        // The order matters: GDI does not delete a font that is still selected, and the DC must
        // exist until the old font is back in it.
        if (old_font_) SelectObject(dc_, old_font_);
        if (font_) DeleteObject(font_);
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    MeasuringContext(const MeasuringContext&) = delete;
    MeasuringContext& operator=(const MeasuringContext&) = delete;

    bool ready() const { return dc_ && font_; }
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ old_font_ = nullptr;
};

class ClipboardSession {
public:
    // Another program (a clipboard manager, Wine's own) may hold the
    // clipboard for a moment after a change: a few short tries.
    explicit ClipboardSession(HWND owner) : open_(OpenClipboard(owner) != 0) {
        // The first try is made in the initialiser; up to five more follow, each after a 10 ms
        // sleep. A clipboard that stays busy thus blocks the calling thread for some 50 ms before
        // open() reports false.
        for (int attempt = 0; !open_ && attempt < 5; ++attempt) {
            Sleep(10);
            open_ = OpenClipboard(owner) != 0;
        }
    }
    ~ClipboardSession() {
        if (open_) CloseClipboard();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    bool open() const { return open_; }

private:
    bool open_;
};

// Float pixels to a GDI int, rounded half away from zero and kept in a range
// that no conversion can overflow.
int to_pixels(float value, int low, int high) {
    // NaN and both infinities become low. NaN would pass through std::clamp unchanged, and its
    // conversion to an integer has no defined value.
    if (!std::isfinite(value)) return low;
    return static_cast<int>(std::lround(std::clamp(value, static_cast<float>(low), static_cast<float>(high))));
}

// GDI takes lengths as int. A larger count is capped, because a wrapped one could turn negative,
// and DrawTextW reads -1 as a request to look for the terminating NUL.
int text_units(size_t count) { return static_cast<int>(std::min<size_t>(count, std::numeric_limits<int>::max())); }

// The process's imaging objects, made on first success and kept for its
// life. The class object of the PNG decoder makes a decoder without the
// factory's search over every codec, which costs far more than decoding a
// small image.
struct Imaging {
    IWICImagingFactory* factory = nullptr;
    IClassFactory* png_decoder_class = nullptr;  // null when unavailable
};

// Guards the creation of g_imaging and g_mta_held. Once g_imaging_ready is true, g_imaging is no
// longer written, so it can be read without the lock.
std::mutex g_imaging_mutex;
std::atomic<bool> g_imaging_ready{false};
Imaging g_imaging;
bool g_mta_held = false;

// The process keeps a multithreaded apartment alive, so that any thread, one
// that never initialised COM included, can decode.
const Imaging* imaging() {
    // The acquire load pairs with the release store below: a thread that sees true also sees both
    // pointers filled in. The second check, under the lock, catches a thread that waited while
    // another did the work.
    if (g_imaging_ready.load(std::memory_order_acquire)) return &g_imaging;
    std::lock_guard lock(g_imaging_mutex);
    if (g_imaging_ready.load(std::memory_order_relaxed)) return &g_imaging;
    // Remembered separately from the ready flag, so that a retry after a failed factory creation
    // does not take the apartment a second time. The cookie is dropped because the apartment is
    // never given back.
    if (!g_mta_held) {
        CO_MTA_USAGE_COOKIE cookie{};
        g_mta_held = SUCCEEDED(CoIncrementMTAUsage(&cookie));
    }
    IWICImagingFactory* factory = nullptr;
    // The ready flag stays false here, so the next call tries again rather than remembering the
    // failure.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return nullptr;
    }
    IClassFactory* png = nullptr;
    // The PNG class object only saves time. Without it, create_decoder uses the factory for PNG
    // data as well.
    if (FAILED(CoGetClassObject(CLSID_WICPngDecoder, CLSCTX_INPROC_SERVER, nullptr, IID_PPV_ARGS(&png)))) {
        png = nullptr;
    }
    g_imaging.factory = factory;
    g_imaging.png_decoder_class = png;
    // Must come after both pointers are stored, since readers on the fast path take no lock.
    g_imaging_ready.store(true, std::memory_order_release);
    return &g_imaging;
}

bool is_png(const void* data, size_t size) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= sizeof(kSignature) && std::memcmp(data, kSignature, sizeof(kSignature)) == 0;
}

ComPtr<IWICBitmapDecoder> create_decoder(const Imaging& imaging, IStream* stream, const void* data, size_t size) {
    ComPtr<IWICBitmapDecoder> decoder;
    // The shortcut applies only when the class object exists, the data starts as a PNG and the
    // decoder accepts the stream; a failure at any of these falls through to the factory.
    if (imaging.png_decoder_class && is_png(data, size) &&
        SUCCEEDED(imaging.png_decoder_class->CreateInstance(nullptr, IID_PPV_ARGS(&decoder))) &&
        SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnLoad))) {
        return decoder;
    }
    // A decoder that failed to initialise may have moved the stream position, so it is dropped and
    // the stream rewound before the factory inspects the data from the start.
    decoder.Reset();
    LARGE_INTEGER start{};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(imaging.factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnLoad, &decoder))) {
        decoder.Reset();
    }
    return decoder;
}

bool decode_with_wic(const Imaging& imaging, const void* data, size_t size, Image* image) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return false;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(target, data, size);
    GlobalUnlock(block);
    ComPtr<IStream> stream;
    // TRUE hands the block to the stream, which frees it with its last reference. Only up to this
    // point, and when this call fails, must the block be freed by hand.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return false;
    }

    const ComPtr<IWICBitmapDecoder> decoder = create_decoder(imaging, stream.Get(), data, size);
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // Only the first frame is used, converted to premultiplied BGRA whatever the source format.
    // The converter delivers pixels on CopyPixels, so the size can be checked before memory is set
    // aside for them.
    if (!decoder || FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(imaging.factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                     0.0, WICBitmapPaletteTypeCustom))) {
        return false;
    }
    UINT width = 0;
    UINT height = 0;
    if (FAILED(converter->GetSize(&width, &height))) return false;
    // A header can claim any size; refuse pictures no skin or form needs.
    if (width < 1 || height < 1 || width > kMaxDecodedImageSide || height > kMaxDecodedImageSide) return false;

    const UINT stride = width * 4;
    // Widened before multiplying, since a 32-bit product would wrap from 4 GiB on. A 100 x 50
    // picture has a stride of 400 and takes 20000 bytes.
    const uint64_t byte_count = uint64_t{stride} * height;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(static_cast<size_t>(byte_count), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(byte_count), pixels.data()))) return false;

    // The image is filled in only after the last step that reports failure. The id set here is
    // what release_image later uses to drop the cached bitmap.
    image->id = ui::fmx::detail::next_image_id();
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->stride = static_cast<int32_t>(stride);
    image->pixels = std::move(pixels);
    return true;
}

}  // namespace

bool WindowsServices::read_file(const std::wstring& path, std::string* bytes) {
    if (bytes == nullptr) return false;
    bytes->clear();
    // CreateFileW stops at the first NUL, so a path with one inside would open a different,
    // shorter name.
    if (path.empty() || path.find(L'\0') != std::wstring::npos) return false;
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    // Device names ("CON", "COM1") open too; only disk files are read.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    LARGE_INTEGER size{};
    // An empty file counts as a failure, and the size limit is checked before any memory is
    // requested.
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > kMaxReadFileSize) return false;
    try {
        bytes->resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return false;
    }
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes->data(), static_cast<DWORD>(size.QuadPart), &read, nullptr)) {
        bytes->clear();
        return false;
    }
    // The file may have shrunk since its size was taken; this cuts off the tail that ReadFile did
    // not fill.
    bytes->resize(read);
    return true;
}

bool WindowsServices::decode_image(const void* data, size_t size, Image* image) {
    if (image == nullptr) return false;
    *image = Image{};
    // Sizes beyond 32 bits are refused up front, before the data is copied into a global block.
    if (data == nullptr || size < 8 || size > 0xFFFFFFFFu) return false;
    const Imaging* objects = imaging();
    if (!objects) return false;
    try {
        if (!decode_with_wic(*objects, data, size, image)) *image = Image{};
    } catch (...) {
        *image = Image{};
    }
    // Success is read from the image itself, which is why the failure paths above reset it to a
    // blank one.
    return is_valid(*image);
}

void WindowsServices::release_image(uint64_t id) {
    if (id != 0) detail::release_cached_bitmap(id);
}

TextSize WindowsServices::measure_text(const Font& font, std::wstring_view text) {
    if (text.empty()) return {};
    MeasuringContext context(font);
    if (!context.ready()) return {};
    TEXTMETRICW metrics{};
    const float line_height = GetTextMetricsW(context.dc(), &metrics)
                                  ? static_cast<float>(std::max<LONG>(metrics.tmHeight + metrics.tmExternalLeading, 0))
                                  : 0.0f;
    const int units = text_units(text.size());
    // GetTextExtentPoint32W measures a single line and does not break at CR or LF, so it serves
    // only text without breaks and without wrapping.
    if (!font.word_wrap && text.find_first_of(L"\r\n") == std::wstring_view::npos) {
        SIZE extent{};
        if (!GetTextExtentPoint32W(context.dc(), text.data(), units, &extent)) return {0, line_height};
        return {static_cast<float>(extent.cx), line_height};
    }
    // Text with line breaks comes here even when word_wrap is off, so wrap_width limits it too. A
    // width that is not finite or lies below 1 becomes 1 pixel.
    RECT rect{0, 0, to_pixels(font.wrap_width, 1, 1 << 20), 0};
    // Apart from DT_CALCRECT, which measures without drawing, these are the flags that multi-line
    // node text is drawn with. They have to stay in step, or the measured height would no longer
    // match the painted lines.
    DrawTextW(context.dc(), text.data(), units, &rect, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    return {static_cast<float>(std::max<LONG>(rect.right - rect.left, 0)),
            std::max(static_cast<float>(rect.bottom - rect.top), line_height)};
}

float WindowsServices::text_width(const Font& font, std::wstring_view text, size_t count) {
    if (count == 0 || text.empty()) return 0;
    MeasuringContext context(font);
    if (!context.ready()) return 0;
    SIZE extent{};
    // The count is in UTF-16 units and is cut to the text's length, so a caret position past the
    // end gives the width of the whole text.
    if (!GetTextExtentPoint32W(context.dc(), text.data(), text_units(std::min(count, text.size())), &extent)) return 0;
    return static_cast<float>(extent.cx);
}

uint64_t WindowsServices::tick_count() { return GetTickCount64(); }

bool WindowsServices::get_clipboard_text(std::wstring* text) { return read_clipboard_text(nullptr, text); }

bool WindowsServices::set_clipboard_text(std::wstring_view text) {
    ClipboardSession clipboard(nullptr);
    if (!clipboard.open() || !EmptyClipboard()) return false;
    // One extra unit for the NUL that CF_UNICODETEXT requires: three characters take 4 x 2 = 8
    // bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return false;
    auto* target = static_cast<wchar_t*>(GlobalLock(block));
    if (!target) {
        GlobalFree(block);
        return false;
    }
    std::wmemcpy(target, text.data(), text.size());
    target[text.size()] = L'\0';
    GlobalUnlock(block);
    // On success the system owns the block and it must not be freed or written to here; only a
    // refused block is still ours.
    if (!SetClipboardData(CF_UNICODETEXT, block)) {
        GlobalFree(block);
        return false;
    }
    return true;
}

WindowsServices* get_services() {
    // Constructed on the first call, which the language makes thread-safe for a local static. The
    // pointer stays owned here, so callers must not delete it.
    static WindowsServices services;
    return &services;
}

bool read_clipboard_text(HWND owner, std::wstring* text) {
    if (text == nullptr) return false;
    text->clear();
    ClipboardSession clipboard(owner);
    if (!clipboard.open()) return false;
    // The handle belongs to the clipboard and is good only while the session is open, so the text
    // is copied out and the block is unlocked but not freed.
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return false;
    const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
    if (!units) return false;
    // Another program wrote this block: never read past its end, even when
    // the terminating NUL is missing.
    const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
    // The exception is caught here so that GlobalUnlock below still runs. The text is then empty,
    // and the caller gets false, just as for a clipboard holding an empty string.
    try {
        text->assign(units, wcsnlen(units, capacity));
    } catch (const std::bad_alloc&) {
        text->clear();
    }
    GlobalUnlock(data);
    return !text->empty();
}

namespace detail {

// The pointer is borrowed from the process-wide objects, so the caller must not release it. Null
// means creation failed this time; a later call tries again.
IWICImagingFactory* imaging_factory() {
    const Imaging* objects = imaging();
    return objects ? objects->factory : nullptr;
}

HFONT create_font(const Font& font) {
    // Negative, so that GDI takes it as the character height: a size of 13.4 gives -13. The lower
    // limit of 1 matters because a height of 0 would make GDI choose a default size.
    const int height = -std::max(to_pixels(font.size, 1, 1 << 16), 1);
    // The conditional yields a temporary string in both cases, and binding it to the reference
    // keeps it alive until CreateFontW has read the name.
    const std::wstring& family = font.family.empty() ? std::wstring(L"Segoe UI") : font.family;
    return CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       family.c_str());
}

}  // namespace detail

}  // namespace ui::fmx::windows
