/*
 * Holds the preview picture in the render context and saves the current video picture as a JPEG. A
 * preview arrives as a shared handle to open on the render device or as a texture with its keyed
 * mutex; either way the old one is dropped first, under render_lock. A snapshot copies the front
 * frame to CPU memory under the locks and releases them before the slow encoding and disk work.
 * The JPEG goes to a partial file that replaces the target only when complete.
 */
#include "player/playback/snapshot.h"

#include "player/platform/com_ptr.h"
#include "player/platform/files.h"
#include "player/platform/srw_lock_guard.h"
#include "player/state/render_context.h"

#include <d3d11_1.h>
// Defines the WIC GUIDs here: not every toolchain's import libraries carry them.
#include <initguid.h>
#include <wincodec.h>

#include <cstring>
#include <mutex>

using player::platform::ExclusiveSrwLock;

namespace {

using player::platform::ComPtr;
using player::platform::ReleaseCom;

// Caller holds render_lock.
void DropPreview(render_context* context) {
    ReleaseCom(context->preview_view);
    ReleaseCom(context->preview_texture);
    ReleaseCom(context->preview_mutex);
    // The handle is only forgotten, not closed: the context keeps its value just to recognise a
    // repeated call.
    context->preview_handle = nullptr;
    context->preview_width = 0;
    context->preview_height = 0;
    context->preview_serial = 0;
}

// Writes the JPEG into `file`, which exists and is empty.
bool EncodeInto(const std::wstring& file, uint32_t width, uint32_t height, uint32_t row_pitch,
                const std::vector<uint8_t>& pixels) {
    // COM must be initialized on the calling thread, otherwise this fails and no picture is
    // written.
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)))) {
        return false;
    }
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(file.c_str(), GENERIC_WRITE))) {
        return false;
    }
    ComPtr<IWICBitmapEncoder> encoder;
    if (FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache))) {
        return false;
    }
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(encoder->CreateNewFrame(&frame, &options)) || FAILED(frame->Initialize(options.Get()))) return false;
    if (FAILED(frame->SetSize(width, height))) return false;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may write back another format that the encoder prefers. The converter below
    // delivers 24-bit BGR, so anything else is refused.
    if (FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) return false;
    ComPtr<IWICBitmap> bitmap;
    // The pitch can exceed width * 4, since mapped rows may be padded. The size fits a UINT
    // because EncodeJpegFile refuses 4 GiB or more.
    if (FAILED(factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppRGBA, row_pitch,
                                               static_cast<UINT>(pixels.size()), const_cast<BYTE*>(pixels.data()),
                                               &bitmap))) {
        return false;
    }
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(bitmap.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom))) {
        return false;
    }
    // The frame has to be committed before the encoder, whose own commit completes the file.
    if (FAILED(frame->WriteSource(converter.Get(), nullptr)) || FAILED(frame->Commit())) return false;
    return SUCCEEDED(encoder->Commit());
}

// The content must be on disk before the rename makes it visible.
bool FlushToDisk(const std::wstring& file) {
    // Share mode 0 fails while another handle is open, so this has to run after EncodeInto has
    // returned and its stream is released.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool flushed = FlushFileBuffers(handle) != 0;
    // CloseHandle comes first in the expression so that the handle is closed even when the flush
    // failed.
    return CloseHandle(handle) && flushed;
}

}  // namespace

void ClearPreviewImage(render_context* context) {
    if (!context) return;
    ExclusiveSrwLock lock(&context->render_lock);
    DropPreview(context);
}

void SetPreviewImage(render_context* context, HANDLE shared_texture, int32_t width, int32_t height,
                     uint64_t serial) {
    if (!context) return;
    ExclusiveSrwLock lock(&context->render_lock);
    // Unusable input clears the preview instead of leaving the old picture in place.
    if (width <= 0 || height <= 0 || !shared_texture) {
        DropPreview(context);
        return;
    }
    // A repeated call keeps the open texture. The same handle and size with serial 4 instead of 3
    // is a new texture and gets opened.
    if (context->preview_view && context->preview_handle == shared_texture && context->preview_width == width &&
        context->preview_height == height && context->preview_serial == serial) {
        return;
    }
    // Dropped before the new one is opened, so a failure below leaves no preview rather than an
    // outdated one.
    DropPreview(context);
    if (!context->render_device.device) return;
    ComPtr<ID3D11Device1> device1;
    // OpenSharedResource1, which takes NT handles, exists only from ID3D11Device1 on.
    if (FAILED(context->render_device.device->QueryInterface(IID_PPV_ARGS(&device1)))) return;
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device1->OpenSharedResource1(shared_texture, IID_PPV_ARGS(&texture))) || !texture) return;
    ID3D11ShaderResourceView* view = nullptr;
    if (FAILED(context->render_device.device->CreateShaderResourceView(texture, nullptr, &view)) || !view) {
        // Not yet stored in the context, so DropPreview would not release it later.
        texture->Release();
        return;
    }
    // The context takes over the references obtained above, so no AddRef is needed here.
    context->preview_texture = texture;
    context->preview_view = view;
    context->preview_handle = shared_texture;
    context->preview_width = width;
    context->preview_height = height;
    context->preview_serial = serial;
}

void SetPreviewImage(render_context* context, ID3D11Texture2D* texture, IDXGIKeyedMutex* mutex, int32_t width,
                     int32_t height) {
    if (!context) return;
    ExclusiveSrwLock lock(&context->render_lock);
    if (width <= 0 || height <= 0 || !texture || !mutex) {
        DropPreview(context);
        return;
    }
    // Pointers are enough to recognise a repeat: the context holds references, so these addresses
    // cannot pass to other objects meanwhile.
    if (context->preview_view && context->preview_texture == texture && context->preview_mutex == mutex &&
        context->preview_width == width && context->preview_height == height) {
        return;
    }
    DropPreview(context);
    if (!context->render_device.device) return;
    ID3D11ShaderResourceView* view = nullptr;
    if (FAILED(context->render_device.device->CreateShaderResourceView(texture, nullptr, &view)) || !view) return;
    // The caller keeps its own references and the context takes one of each, which DropPreview
    // gives back. Taking them after the view exists leaves nothing to undo on failure.
    texture->AddRef();
    mutex->AddRef();
    context->preview_texture = texture;
    context->preview_mutex = mutex;
    context->preview_view = view;
    context->preview_width = width;
    context->preview_height = height;
}

bool SaveSnapshotJpeg(render_context* context, const std::wstring& path) {
    if (!context || path.empty() || !context->render_device.device || !context->render_device.context) {
        return false;
    }
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t row_pitch = 0;
    {
        // Lock order is render_lock, video_frame_mutex, then the frame's keyed mutex.
        ExclusiveSrwLock render(&context->render_lock);
        std::lock_guard<std::recursive_mutex> frames(context->video_frame_mutex);
        VideoFrameTexture& front = context->front_frame;
        if (!front.render_texture || !context->video_frame_available.load() || !front.render_mutex) return false;
        // Compared with S_OK because a timeout or an abandoned mutex returns a positive code that
        // SUCCEEDED would accept.
        if (front.render_mutex->AcquireSync(0, 1000) != S_OK) return false;
        D3D11_TEXTURE2D_DESC desc{};
        front.render_texture->GetDesc(&desc);
        // EncodeInto reads the bytes as 8-bit RGBA. Any other format leaves `pixels` empty, which
        // EncodeJpegFile turns into false.
        if ((desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM || desc.Format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB) &&
            desc.Width > 0 && desc.Height > 0) {
            // The CPU can read only a staging copy, and a staging texture allows no bind flags;
            // the sharing flags are cleared too.
            desc.Usage = D3D11_USAGE_STAGING;
            desc.BindFlags = 0;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
            desc.MiscFlags = 0;
            ComPtr<ID3D11Texture2D> staging;
            ID3D11DeviceContext* immediate = context->render_device.context;
            if (SUCCEEDED(context->render_device.device->CreateTexture2D(&desc, nullptr, &staging))) {
                immediate->CopyResource(staging.Get(), front.render_texture);
                D3D11_MAPPED_SUBRESOURCE mapped{};
                if (SUCCEEDED(immediate->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) {
                    const auto* data = static_cast<const uint8_t*>(mapped.pData);
                    // Copies whole rows with their padding, hence the pitch is passed on. The
                    // size_t keeps the product from overflowing 32 bits.
                    pixels.assign(data, data + size_t(mapped.RowPitch) * desc.Height);
                    width = desc.Width;
                    height = desc.Height;
                    row_pitch = mapped.RowPitch;
                    immediate->Unmap(staging.Get(), 0);
                }
            }
        }
        // Reached whether or not the copy worked. Releasing with key 0 lets the next
        // AcquireSync(0) succeed.
        front.render_mutex->ReleaseSync(0);
    }
    return EncodeJpegFile(path, width, height, row_pitch, pixels);
}

bool EncodeJpegFile(const std::wstring& path, uint32_t width, uint32_t height, uint32_t row_pitch,
                    const std::vector<uint8_t>& pixels) {
    if (width == 0 || height == 0 || path.empty() || pixels.empty() || pixels.size() >= (uint64_t{1} << 32)) {
        return false;
    }
    const std::wstring partial = player::platform::CreateUniquePartialFile(path);
    if (partial.empty()) return false;
    // Each step runs only if the one before succeeded, so an incomplete file never replaces the
    // target. Any failure leads to the delete below.
    if (EncodeInto(partial, width, height, row_pitch, pixels) && FlushToDisk(partial) &&
        player::platform::ReplaceFileAtomically(partial, path)) {
        return true;
    }
    DeleteFileW(partial.c_str());
    return false;
}
