// JPEG snapshots of the front video frame and the preview picture's
// bookkeeping, on a Direct3D 11 device of the test machine.
#include "player/playback/snapshot.h"

#include "player/state/render_context.h"

#include <windows.h>
#include <d3d11.h>
#include <wincodec.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// GetTempPathW ends the folder with a backslash, so the name is appended without a separator.
std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Binary mode keeps line ends as stored, so the result compares byte for byte. A missing file
// reads as an empty string.
std::string ReadAll(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteText(const std::wstring& path, const std::string& text) {
    std::ofstream file(path.c_str(), std::ios::binary);
    file << text;
}

// Counts the temporary files EncodeJpegFile may leave beside its target; the tests expect 0 after
// success and failure alike.
int CountPartialFiles(const std::wstring& target) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW((target + L".partial-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    // FindFirstFileW has already delivered the first match, so the count goes up before
    // FindNextFileW is asked for another.
    do {
        ++count;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return count;
}

struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;  // 4 bytes per pixel, no padding
    std::array<uint8_t, 3> rgb_at(uint32_t x, uint32_t y) const {
        // Rows are packed, so the offset needs no pitch: in a picture 32 wide, pixel (24, 6)
        // starts at (6 * 32 + 24) * 4 = 864. There is no bounds check; callers compare the size
        // first.
        const uint8_t* p = &bgra[(size_t(y) * width + x) * 4];
        // The bytes are stored B, G, R, A and are turned round here.
        return {p[2], p[1], p[0]};
    }
};

// Reads the file back through WIC, so the tests judge what another program would see. COM must be
// initialised. On failure `out` may already hold a size without pixels.
bool DecodeWithWic(const std::wstring& path, Decoded* out) {
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return false;
    }
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                  &decoder))) {
        return false;
    }
    GUID container{};
    // WIC picks the decoder from the content, not from the extension, so another image format
    // saved under a .jpg name is refused here.
    if (FAILED(decoder->GetContainerFormat(&container)) || !IsEqualGUID(container, GUID_ContainerFormatJpeg)) {
        return false;
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&out->width, &out->height))) return false;
    ComPtr<IWICFormatConverter> converter;
    // A JPEG frame has no fixed 32-bit layout of its own; the conversion gives rgb_at one known
    // byte order.
    if (FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return false;
    }
    out->bgra.resize(size_t(out->width) * out->height * 4);
    return SUCCEEDED(converter->CopyPixels(nullptr, out->width * 4, static_cast<UINT>(out->bgra.size()),
                                           out->bgra.data()));
}

// Four solid quadrants in R, G, B, A byte order: red, green / blue, white.
// Rows carry 16 bytes of padding so the pitch is not width x 4.
constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 24;
// 32 * 4 + 16 = 144 bytes per row, of which 128 are pixels; the whole pattern takes 144 * 24 =
// 3456 bytes.
constexpr uint32_t kPitch = kWidth * 4 + 16;

std::vector<uint8_t> QuadrantPattern() {
    // The fill value stays in the padding, so an encoder that took rows as 128 bytes apart would
    // shift the picture and draw grey into it.
    std::vector<uint8_t> pixels(size_t(kPitch) * kHeight, 0xAB);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const bool right = x >= kWidth / 2;
            const bool bottom = y >= kHeight / 2;
            uint8_t rgb[3] = {0, 0, 0};
            if (!bottom && !right) rgb[0] = 255;
            if (!bottom && right) rgb[1] = 255;
            if (bottom && !right) rgb[2] = 255;
            if (bottom && right) rgb[0] = rgb[1] = rgb[2] = 255;
            // Rows advance by the pitch: the first white pixel, (16, 12), lies at 12 * 144 + 16 *
            // 4 = 1792.
            uint8_t* p = &pixels[size_t(y) * kPitch + x * 4];
            p[0] = rgb[0];
            p[1] = rgb[1];
            p[2] = rgb[2];
            p[3] = 0;  // alpha is dropped, whatever it holds
        }
    }
    return pixels;
}

void ExpectQuadrants(const Decoded& image) {
    // A wrong size ends this helper before rgb_at could index outside the picture. ASSERT leaves
    // only the helper; the calling test goes on.
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    const struct {
        uint32_t x, y;
        std::array<int, 3> rgb;
    } probes[] = {
        {kWidth / 4, kHeight / 4, {255, 0, 0}},
        {3 * kWidth / 4, kHeight / 4, {0, 255, 0}},
        {kWidth / 4, 3 * kHeight / 4, {0, 0, 255}},
        {3 * kWidth / 4, 3 * kHeight / 4, {255, 255, 255}},
    };
    // The probes are the quadrant centres (8, 6), (24, 6), (8, 18) and (24, 18), away from the
    // edges where JPEG compression blends neighbouring colours.
    for (const auto& probe : probes) {
        const auto got = image.rgb_at(probe.x, probe.y);
        for (int c = 0; c < 3; ++c) {
            // JPEG is lossy, so exact values cannot be expected. A tolerance of 40 still catches
            // swapped channels, which would be off by about 255.
            EXPECT_NEAR(got[c], probe.rgb[c], 40) << "pixel " << probe.x << "," << probe.y << " channel " << c;
        }
    }
}

// Gives a case its own target path and an initialised COM apartment, which both the encoder and
// DecodeWithWic need.
class Snapshot : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // Each case runs in a process of its own, possibly at the same time.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The suite name is part of the file name, so cases of Snapshot and SnapshotFrame with
        // equal names would not share a file.
        const std::string name = std::string("snapshot_") + info->test_suite_name() + "_" + info->name() + ".jpg";
        path_ = TempPath(std::wstring(name.begin(), name.end()).c_str());
        // Removes what an interrupted earlier run left behind; the tests that check for no file
        // depend on it.
        DeleteFileW(path_.c_str());
    }
    void TearDown() override {
        DeleteFileW(path_.c_str());
        CoUninitialize();
    }
    std::wstring path_;
};

// Each row spoils one argument of an otherwise valid call, so a refusal can be traced to that
// argument. Since SetUp deleted path_, a file found there must have been created by the call.
TEST_F(Snapshot, EncodeRefusesEmptyInputsWithoutCreatingAFile) {
    const std::vector<uint8_t> pixels = QuadrantPattern();
    const struct {
        const char* name;
        std::wstring path;
        uint32_t width, height;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"zero width", path_, 0, kHeight, pixels},
        {"zero height", path_, kWidth, 0, pixels},
        {"empty path", L"", kWidth, kHeight, pixels},
        {"no pixels", path_, kWidth, kHeight, {}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(EncodeJpegFile(c.path, c.width, c.height, kPitch, c.pixels)) << c.name;
        EXPECT_FALSE(Exists(path_)) << c.name;
        EXPECT_EQ(CountPartialFiles(path_), 0) << c.name;
    }
}

TEST_F(Snapshot, EncodedPatternDecodesWithItsSizeAndChannelOrder) {
    // Starting from an existing file makes this cover the replacement as well as the encoding: the
    // old text would fail to decode.
    WriteText(path_, "an older file the user chose to overwrite");
    ASSERT_TRUE(EncodeJpegFile(path_, kWidth, kHeight, kPitch, QuadrantPattern()));
    Decoded image;
    ASSERT_TRUE(DecodeWithWic(path_, &image));
    ExpectQuadrants(image);
    EXPECT_EQ(CountPartialFiles(path_), 0);
}

TEST_F(Snapshot, FailedEncodeLeavesTheExistingFileIntact) {
    const std::string old_content = "an older file the user chose to overwrite";
    WriteText(path_, old_content);
    std::vector<uint8_t> short_pixels = QuadrantPattern();
    // 3456 bytes become 1728, enough for 12 of the 24 rows. The call has to notice this from the
    // sizes, before reading past the vector.
    short_pixels.resize(short_pixels.size() / 2);  // fewer bytes than pitch x height
    EXPECT_FALSE(EncodeJpegFile(path_, kWidth, kHeight, kPitch, short_pixels));
    EXPECT_EQ(ReadAll(path_), old_content);
    EXPECT_EQ(CountPartialFiles(path_), 0);

    // Here the pixels are good and the folder does not exist, so the failure comes from creating
    // the file.
    const std::wstring missing_folder = TempPath(L"snapshot_test_missing\\shot.jpg");
    EXPECT_FALSE(EncodeJpegFile(missing_folder, kWidth, kHeight, kPitch, QuadrantPattern()));
}

// A keyed mutex that is either free or held by someone else. COM
// interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TestKeyedMutex final : public IDXGIKeyedMutex {
public:
    explicit TestKeyedMutex(bool busy) : busy_(busy) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        // Only these two interfaces are answered; asking for another base of IDXGIKeyedMutex
        // fails.
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDXGIKeyedMutex))) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AcquireSync(UINT64 key, DWORD) override {
        // WAIT_TIMEOUT is a positive value, so SUCCEEDED() is true for it, as with a real keyed
        // mutex. Code under test must compare with S_OK to notice the busy case. The timeout
        // argument is ignored, so the test does not really wait.
        if (busy_) return static_cast<HRESULT>(WAIT_TIMEOUT);
        ++acquired;
        last_key = key;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReleaseSync(UINT64) override {
        ++released;
        return S_OK;
    }
    int acquired = 0;
    int released = 0;
    // Starts at a value other than 0, so that an expected key of 0 proves AcquireSync was called
    // with it.
    UINT64 last_key = 99;

private:
    bool busy_;
    ULONG refs_ = 1;
};
#pragma GCC diagnostic pop

// Adds a Direct3D 11 device and a render_context whose front frame the tests fill by hand, without
// a running player.
class SnapshotFrame : public Snapshot {
protected:
    void SetUp() override {
        Snapshot::SetUp();
        // Asks for the default adapter's hardware driver; on a machine without one the test fails
        // rather than being skipped.
        ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &device_, nullptr, &immediate_)));
        context_.render_device.device = device_.Get();
        context_.render_device.context = immediate_.Get();
    }
    void TearDown() override {
        // The context lets go of the device and the frame before the base class uninitialises COM.
        context_.render_device = {};
        context_.front_frame = {};
        Snapshot::TearDown();
    }
    // Uploads the quadrant pattern and makes it the shown picture. The bytes are the same for each
    // format, so a format with another channel order holds the same data under a different
    // meaning.
    void ShowFrame(DXGI_FORMAT format, IDXGIKeyedMutex* mutex) {
        const std::vector<uint8_t> pattern = QuadrantPattern();
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // The pitch of 144 tells Direct3D to skip the padding; the texture's own row pitch, met
        // when it is copied back, is chosen by the driver.
        D3D11_SUBRESOURCE_DATA data{pattern.data(), kPitch, 0};
        ASSERT_TRUE(SUCCEEDED(device_->CreateTexture2D(&desc, &data, &frame_)));
        context_.front_frame.render_texture = frame_.Get();
        context_.front_frame.render_mutex = mutex;
        context_.video_frame_available = 1;
    }
    ComPtr<ID3D11Device> device_;
    ComPtr<ID3D11DeviceContext> immediate_;
    ComPtr<ID3D11Texture2D> frame_;
    render_context context_;
};

TEST_F(SnapshotFrame, FrontFrameIsSavedUnderItsKeyedMutex) {
    TestKeyedMutex mutex(false);
    ShowFrame(DXGI_FORMAT_R8G8B8A8_UNORM, &mutex);
    // The mutex is free, so the save must take it once with key 0 and give it back once. Decoding
    // then shows that the driver's row pitch and the channel order were respected.
    ASSERT_TRUE(SaveSnapshotJpeg(&context_, path_));
    EXPECT_EQ(mutex.acquired, 1);
    EXPECT_EQ(mutex.released, 1);
    EXPECT_EQ(mutex.last_key, 0u);
    Decoded image;
    ASSERT_TRUE(DecodeWithWic(path_, &image));
    ExpectQuadrants(image);
}

TEST_F(SnapshotFrame, NoPictureBusyPictureOrOtherFormatLeavesTheFileAlone) {
    const std::string old_content = "previous snapshot";
    // One old file serves all the refusals below and is compared at the end, so a failed save that
    // touched it at any step is caught.
    WriteText(path_, old_content);

    EXPECT_FALSE(SaveSnapshotJpeg(&context_, path_)) << "no frame yet";
    EXPECT_FALSE(SaveSnapshotJpeg(&context_, L"")) << "empty path";
    EXPECT_FALSE(SaveSnapshotJpeg(nullptr, path_));

    TestKeyedMutex free_mutex(false);
    ShowFrame(DXGI_FORMAT_R8G8B8A8_UNORM, &free_mutex);
    context_.video_frame_available = 0;
    EXPECT_FALSE(SaveSnapshotJpeg(&context_, path_)) << "the picture is not shown";
    // A picture that is not shown is refused before its mutex is touched.
    EXPECT_EQ(free_mutex.acquired, 0);

    context_.video_frame_available = 1;
    TestKeyedMutex busy(true);
    context_.front_frame.render_mutex = &busy;
    EXPECT_FALSE(SaveSnapshotJpeg(&context_, path_)) << "busy keyed mutex";
    // Releasing a mutex that was never acquired would be an error, so the timeout path must skip
    // the release.
    EXPECT_EQ(busy.released, 0);

    frame_.Reset();
    ShowFrame(DXGI_FORMAT_B8G8R8A8_UNORM, &free_mutex);
    EXPECT_FALSE(SaveSnapshotJpeg(&context_, path_)) << "unsupported format";
    // Compares the two counters instead of fixed numbers, so the format may be checked before or
    // after the acquire as long as the two stay paired.
    EXPECT_EQ(free_mutex.acquired, free_mutex.released) << "the mutex is given back";

    EXPECT_EQ(ReadAll(path_), old_content);
}

TEST_F(SnapshotFrame, PreviewImageClearsOnEmptyInputAndFailedOpens) {
    // The value is no real shared handle, so opening it fails; the fields checked next must then
    // be empty rather than keep the requested 320 x 180.
    SetPreviewImage(&context_, reinterpret_cast<HANDLE>(0x1234), 320, 180, 1);
    EXPECT_EQ(context_.preview_view, nullptr) << "not a shared texture";
    EXPECT_EQ(context_.preview_handle, nullptr);
    EXPECT_EQ(context_.preview_width, 0);
    EXPECT_EQ(context_.preview_height, 0);

    // A stored picture (as after a successful open) is dropped by each of these.
    const struct {
        const char* name;
        HANDLE handle;
        int32_t width, height;
    } clears[] = {
        {"null handle", nullptr, 320, 180},
        {"zero width", reinterpret_cast<HANDLE>(0x1234), 0, 180},
        {"zero height", reinterpret_cast<HANDLE>(0x1234), 320, 0},
    };
    for (const auto& c : clears) {
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = desc.Height = 4;
        desc.MipLevels = desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // The fields are filled directly because no real shared handle exists here. A successful
        // clear drops the picture, so the loop builds a new one for each row.
        ASSERT_TRUE(SUCCEEDED(device_->CreateTexture2D(&desc, nullptr, &context_.preview_texture)));
        ASSERT_TRUE(SUCCEEDED(device_->CreateShaderResourceView(context_.preview_texture, nullptr,
                                                                &context_.preview_view)));
        context_.preview_handle = reinterpret_cast<HANDLE>(0x1234);
        // The stored size is separate bookkeeping and need not match the 4 x 4 texture.
        context_.preview_width = 320;
        context_.preview_height = 180;
        SetPreviewImage(&context_, c.handle, c.width, c.height, 1);
        EXPECT_EQ(context_.preview_view, nullptr) << c.name;
        EXPECT_EQ(context_.preview_texture, nullptr) << c.name;
        EXPECT_EQ(context_.preview_width, 0) << c.name;
    }
}

TEST_F(SnapshotFrame, PreviewImageReopensOnlyForAnotherTexture) {
    // The picture stored as if opened from handle 0x1234, serial 7.
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = 4;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ASSERT_TRUE(SUCCEEDED(device_->CreateTexture2D(&desc, nullptr, &context_.preview_texture)));
    ASSERT_TRUE(
        SUCCEEDED(device_->CreateShaderResourceView(context_.preview_texture, nullptr, &context_.preview_view)));
    const HANDLE handle = reinterpret_cast<HANDLE>(0x1234);
    context_.preview_handle = handle;
    context_.preview_width = 320;
    context_.preview_height = 180;
    context_.preview_serial = 7;
    // Taken without a reference and used only for comparing addresses: an equal pointer after the
    // next call shows that the view was not opened again.
    ID3D11ShaderResourceView* const view = context_.preview_view;

    SetPreviewImage(&context_, handle, 320, 180, 7);
    EXPECT_EQ(context_.preview_view, view) << "the same texture stays open";

    // Only the serial differs, 8 instead of 7. The old view is dropped before the new open is
    // known to work, so its failure leaves no picture and a serial of 0.
    SetPreviewImage(&context_, handle, 320, 180, 8);
    EXPECT_EQ(context_.preview_view, nullptr) << "a recycled handle value is opened again (and fails here)";
    EXPECT_EQ(context_.preview_serial, 0u);

    // Clearing an already empty preview and passing a null context must both do nothing.
    ClearPreviewImage(&context_);
    ClearPreviewImage(nullptr);
    EXPECT_EQ(context_.preview_handle, nullptr);
}

}  // namespace
