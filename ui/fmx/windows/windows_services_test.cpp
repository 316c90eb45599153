/*
 * Exercises the Windows services against the real file system, WIC, GDI and clipboard, mostly
 * through the one instance get_services returns. Image ids link decoding to the bitmap cache: each
 * new image takes the next id, and get_image_bitmap answers with the same bitmap for an id until
 * release_image deletes it. Many failure cases begin with stale output, so they show that a failed
 * call also clears what the caller passed in.
 */
#include "ui/fmx/windows/windows_services.h"

#include "test_support/clipboard.h"
#include "test_support/fmx/png_fixtures.h"
#include "test_support/sized_file.h"
#include "test_support/temp_dir.h"

#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ui::fmx;
using namespace ui::fmx::windows;
using test_support::TempDir;

using test_support::MakeSizedFile;

TEST(WindowsReadFile, ReadsDiskFilesUpTo64MiB) {
    TempDir dir;
    WindowsServices& services = *get_services();
    EXPECT_EQ(get_services(), &services);
    std::string bytes = "stale";

    // The stale content must be replaced, not appended to.
    EXPECT_TRUE(services.read_file(dir.Write(L"form.fmx", "object A: T\nend"), &bytes));
    EXPECT_EQ(bytes, "object A: T\nend");

    // Zero bytes is below the accepted minimum, so an existing but empty file fails just like a
    // missing one.
    bytes = "stale";
    EXPECT_FALSE(services.read_file(dir.Write(L"empty.fmx", ""), &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(services.read_file(dir.File(L"missing.fmx"), &bytes));
    EXPECT_FALSE(services.read_file(dir.path().wstring(), &bytes)) << "a folder";
    EXPECT_FALSE(services.read_file(L"NUL", &bytes)) << "a device";
    // A call that stopped at the embedded NUL would open form.fmx, which exists, so the whole
    // string has to be refused.
    EXPECT_FALSE(services.read_file(dir.File(L"form.fmx") + std::wstring(1, L'\0') + L"x", &bytes));
    EXPECT_FALSE(services.read_file(dir.File(L"form.fmx"), nullptr));

    // The limit is inclusive: exactly 67108864 bytes still reads, and one byte more fails.
    ASSERT_TRUE(MakeSizedFile(dir.File(L"limit.bin"), kMaxReadFileSize));
    EXPECT_TRUE(services.read_file(dir.File(L"limit.bin"), &bytes));
    EXPECT_EQ(bytes.size(), static_cast<size_t>(kMaxReadFileSize));

    // The buffer still holds the 64 MiB of the previous read, so finding it empty afterwards
    // proves that the failure cleared it.
    ASSERT_TRUE(MakeSizedFile(dir.File(L"over.bin"), kMaxReadFileSize + 1));
    EXPECT_FALSE(services.read_file(dir.File(L"over.bin"), &bytes));
    EXPECT_TRUE(bytes.empty());
}

bool Decode(const unsigned char* data, size_t size, Image* image) {
    return get_services()->decode_image(data, size, image);
}

TEST(WindowsDecodeImage, GivesPremultipliedBgraWithNewIds) {
    Image image;
    ASSERT_TRUE(Decode(test_support::fmx::kPngTwoByOne, sizeof(test_support::fmx::kPngTwoByOne), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.stride, 8);
    // In B, G, R, A order the first pixel is red at alpha 128: full red 255 scaled by 128/255
    // gives 128. The second is opaque blue, which premultiplying leaves unchanged.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 0, 128, 128, 255, 0, 0, 255}));

    Image second;
    ASSERT_TRUE(Decode(test_support::fmx::kPngIcon16, sizeof(test_support::fmx::kPngIcon16), &second));
    // Ids are handed out in sequence, so this holds only while nothing else in the process takes
    // one between the two decodes.
    EXPECT_EQ(second.id, image.id + 1);
    EXPECT_EQ(second.width, 16);
}

TEST(WindowsDecodeImage, DecodesOtherFormatsThroughTheCodecSearch) {
    // A 2 x 1 24-bit bottom-up BMP: blue, then white.
    std::vector<unsigned char> bmp(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + 8, 0);
    auto* file = reinterpret_cast<BITMAPFILEHEADER*>(bmp.data());
    auto* info = reinterpret_cast<BITMAPINFOHEADER*>(bmp.data() + sizeof(BITMAPFILEHEADER));
    file->bfType = 0x4D42;
    file->bfSize = static_cast<DWORD>(bmp.size());
    // The pixels start right after both headers, at byte 14 + 40 = 54.
    file->bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    info->biSize = sizeof(BITMAPINFOHEADER);
    info->biWidth = 2;
    info->biHeight = 1;
    info->biPlanes = 1;
    info->biBitCount = 24;
    // Two 24-bit pixels fill 6 bytes, but BMP rows are padded to a multiple of 4. The buffer
    // therefore reserves 8, and the last two stay zero.
    const unsigned char pixels[6] = {255, 0, 0, 255, 255, 255};
    std::memcpy(bmp.data() + file->bfOffBits, pixels, sizeof(pixels));

    Image image;
    ASSERT_TRUE(Decode(bmp.data(), bmp.size(), &image));
    EXPECT_EQ(image.width, 2);
    // The source has no alpha, so each pixel comes out with 255 there and its colours untouched.
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 255, 255}));
}

TEST(WindowsDecodeImage, RefusesWhatIsNoImageAndHugeClaims) {
    Image image;
    // A nonzero id is planted so that the check below can tell a reset image from an untouched
    // one.
    image.id = 77;
    // Seven bytes end before the 8-byte PNG signature is complete.
    EXPECT_FALSE(Decode(test_support::fmx::kPngTwoByOne, 7, &image));
    EXPECT_EQ(image.id, 0u);
    EXPECT_TRUE(image.pixels.empty());

    std::vector<unsigned char> garbage(100);
    // A fixed formula, cut to a byte, keeps the garbage the same on every run; i = 7 gives 270,
    // stored as 14.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<unsigned char>(i * 37 + 11);
    EXPECT_FALSE(Decode(garbage.data(), garbage.size(), &image));
    EXPECT_FALSE(Decode(nullptr, 100, &image));
    EXPECT_FALSE(Decode(test_support::fmx::kPngTwoByOne, sizeof(test_support::fmx::kPngTwoByOne), nullptr));

    // A header claiming 30000 x 30000 pixels allocates nothing and fails.
    EXPECT_FALSE(Decode(test_support::fmx::kPngHugeHeader, sizeof(test_support::fmx::kPngHugeHeader), &image));
    // 30000 is above the limit of 16384 a side. At 4 bytes a pixel the claim would need 3.6
    // billion bytes.
    EXPECT_FALSE(is_valid(image));

    // A truncated file decodes to nothing.
    EXPECT_FALSE(Decode(test_support::fmx::kPngIcon16, sizeof(test_support::fmx::kPngIcon16) / 2, &image));
}

TEST(WindowsDecodeImage, WorksOnAThreadThatNeverInitialisedCom) {
    // This process has not initialised COM anywhere: the first decode runs
    // on a worker thread, and later ones on the main thread still work.
    bool worker_ok = false;
    // The result is kept in a plain bool and checked after join, which orders the worker's write
    // before the main thread's read.
    std::thread worker([&] {
        Image image;
        worker_ok = Decode(test_support::fmx::kPngTwoByOne, sizeof(test_support::fmx::kPngTwoByOne), &image);
    });
    worker.join();
    EXPECT_TRUE(worker_ok);
    Image image;
    EXPECT_TRUE(Decode(test_support::fmx::kPngIcon16, sizeof(test_support::fmx::kPngIcon16), &image));

    // Decoding must also work once this thread is in a single-threaded apartment. The assertion
    // leaves the test if initialising fails, so CoUninitialize runs only to balance a success.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    EXPECT_TRUE(Decode(test_support::fmx::kPngIcon16, sizeof(test_support::fmx::kPngIcon16), &image));
    CoUninitialize();
}

TEST(WindowsMeasureText, GrowsWithTextAndFontSize) {
    WindowsServices& services = *get_services();
    Font font;
    const TextSize short_text = services.measure_text(font, L"Play");
    const TextSize long_text = services.measure_text(font, L"Play the next file");
    EXPECT_GT(short_text.width, 0.0f);
    EXPECT_GT(short_text.height, 0.0f);
    EXPECT_GT(long_text.width, short_text.width);
    // The height of a single line comes from the font, not from how much text there is.
    EXPECT_EQ(long_text.height, short_text.height);

    Font big = font;
    big.size = 36;
    const TextSize big_text = services.measure_text(big, L"Play");
    EXPECT_GT(big_text.width, short_text.width);
    EXPECT_GT(big_text.height, short_text.height);

    // Empty text measures zero both ways; it does not keep the height of a line.
    EXPECT_EQ(services.measure_text(font, L"").width, 0.0f);
    EXPECT_EQ(services.measure_text(font, L"").height, 0.0f);

    // A line break without word wrap takes the DrawText path: two lines.
    const TextSize two_lines = services.measure_text(font, L"Play\nStop");
    EXPECT_GT(two_lines.height, short_text.height);

    Font wrapping = font;
    wrapping.word_wrap = true;
    // Room for one "Play" but not for two, so each of the four words goes on its own line. Asking
    // for more than two line heights leaves slack for font metrics.
    wrapping.wrap_width = short_text.width + 2;
    const TextSize wrapped = services.measure_text(wrapping, L"Play Play Play Play");
    EXPECT_GT(wrapped.height, short_text.height * 2);
    EXPECT_LE(wrapped.width, wrapping.wrap_width);

    Font odd = font;
    // NaN makes every ordered comparison false, so a plain range check could let it through to
    // font creation.
    odd.size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_GT(services.measure_text(odd, L"Play").width, 0.0f) << "a NaN size still gives a font";
}

TEST(WindowsMeasureText, TextWidthMeasuresAPrefix) {
    WindowsServices& services = *get_services();
    const Font font;
    const std::wstring text = L"Volume";
    const float whole = services.text_width(font, text, text.size());
    EXPECT_GT(whole, 0.0f);
    // A count past the end is cut to the text's six characters.
    EXPECT_EQ(services.text_width(font, text, 1000), whole);
    EXPECT_EQ(services.text_width(font, text, 0), 0.0f);
    EXPECT_EQ(services.text_width(font, L"", 3), 0.0f);
    const float prefix = services.text_width(font, text, 3);
    EXPECT_GT(prefix, 0.0f);
    EXPECT_LT(prefix, whole);
    // The caret before character 3 must stand exactly where the measured prefix "Vol" ends, or the
    // caret would drift from the drawn text.
    EXPECT_EQ(services.caret_x(font, text, 3, true), prefix);
    // A point beyond the last character maps to the end position, 6, not to the last character.
    EXPECT_EQ(services.caret_index_at(font, text, whole + 10).index, text.size());

    const uint64_t tick = services.tick_count();
    // Equality is allowed because both calls may fall within one tick.
    EXPECT_GE(services.tick_count(), tick);
}

TEST(WindowsBitmapCache, OneBitmapPerImageIdUntilReleased) {
    Image image;
    image.id = ui::fmx::detail::next_image_id();
    image.width = 2;
    image.height = 2;
    image.stride = 12;  // one spare pixel per row
    // The 0xEE filler appears in no real pixel, so a spare byte copied into the bitmap would show
    // up in the comparison below.
    image.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE,  //
                    9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};

    HBITMAP bitmap = get_image_bitmap(image);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(get_image_bitmap(image), bitmap);

    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a DIB section; for an ordinary bitmap it
    // returns the smaller size of a BITMAP.
    ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmWidth, 2);
    EXPECT_EQ(section.dsBm.bmBitsPixel, 32);
    ASSERT_NE(section.dsBm.bmBits, nullptr);
    // The bitmap's rows are packed: 2 rows of 2 pixels at 4 bytes make 16 bytes. The source stride
    // is 12, so copying the buffer in one piece would put filler at byte 8.
    const std::vector<uint8_t> rows(static_cast<uint8_t*>(section.dsBm.bmBits),
                                    static_cast<uint8_t*>(section.dsBm.bmBits) + 16);
    EXPECT_EQ(rows, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    // Top-down: the first image row is the top row of the bitmap.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Bytes 1, 2, 3 are blue, green and red, hence the reversed order in RGB. Pixel (1, 1) starts
    // at byte 13 in the same way.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(3, 2, 1));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(15, 14, 13));
    // The bitmap is taken out of the DC first, so that release_image can delete it.
    SelectObject(dc, old);
    DeleteDC(dc);

    get_services()->release_image(image.id);
    // GetObjectType gives 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(GetObjectType(bitmap), 0u) << "the cached bitmap was deleted";
    // The new handle is not compared with the old one, since GDI may reuse a handle value; it only
    // has to be live.
    HBITMAP again = get_image_bitmap(image);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(GetObjectType(again), 0u);
    get_services()->release_image(image.id);
    // Releasing id 0, which never has a bitmap, must do no harm.
    get_services()->release_image(0);

    Image no_id = image;
    no_id.id = 0;
    EXPECT_EQ(get_image_bitmap(no_id), nullptr);
    Image short_buffer = image;
    // A fresh id keeps a cached bitmap from answering in place of the size check.
    short_buffer.id = ui::fmx::detail::next_image_id();
    // The last pixel ends at byte 12 + 8 = 20, yet 20 bytes are refused: the buffer must hold
    // stride times height, 24 bytes, spare pixels included.
    short_buffer.pixels.resize(20);
    EXPECT_EQ(get_image_bitmap(short_buffer), nullptr);
}

// One test, so that no two clipboard tests of this program run at once.
TEST(WindowsClipboard, RoundTripsAndBoundsForeignData) {
    WindowsServices& services = *get_services();
    std::wstring text = L"stale";
    // The two letters outside ASCII show that the text survives as UTF-16.
    ASSERT_TRUE(services.set_clipboard_text(L"abc \u0105\u00F3"));
    EXPECT_TRUE(services.get_clipboard_text(&text));
    EXPECT_EQ(text, L"abc \u0105\u00F3");

    // Storing empty text succeeds, but reading it back reports false, because true is kept for
    // non-empty text.
    EXPECT_TRUE(services.set_clipboard_text(L""));
    EXPECT_FALSE(services.get_clipboard_text(&text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(services.get_clipboard_text(nullptr));

    // Another program's block without a terminating NUL.
    ASSERT_TRUE(test_support::OpenClipboardPatiently(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // SetClipboardData requires movable memory. Four characters fill the requested size, leaving
    // no room for a NUL.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4 * sizeof(wchar_t));
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), L"wxyz", 4 * sizeof(wchar_t));
    GlobalUnlock(block);
    // Once this succeeds the system owns the block, so the test must not free it.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    CloseClipboard();
    // Nothing past the block is read (Wine may cut the text to fit a NUL).
    ASSERT_TRUE(read_clipboard_text(nullptr, &text));
    EXPECT_LE(text.size(), 4u);
    // Whatever length comes back has to be a prefix of the four characters written.
    EXPECT_EQ(std::wstring(L"wxyz").substr(0, text.size()), text);
}

}  // namespace
