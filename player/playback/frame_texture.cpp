/*
 * Creates a picture that one Direct3D 11 device writes and another reads, with a keyed mutex for
 * either side. CreateVideoFrame describes the texture, gets it from CreateSharedTexture and adds
 * the two views. CreateSharedTexture either shares one texture through an NT handle or builds two
 * separate textures joined by a FrameLock. In the second form the picture moves as the lock
 * changes hands, through a buffer in the FrameLock that both mutex objects keep alive by reference
 * count. The release functions also take half-filled records, which is how a creation that fails
 * midway is undone.
 */
#include "player/playback/frame_texture.h"

#include "player/platform/com_ptr.h"
#include "player/platform/srw_lock_guard.h"
#include "player/state/renderer_state.h"

#include <d3d11_1.h>
#include <dxgi1_2.h>

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

using player::platform::ExclusiveSrwLock;

namespace frame_texture {
namespace {

using player::platform::ReleaseCom;

// The lock both sides of a copying pair share, with the picture in transit.
class FrameLock {
public:
    // Takes its own references on the textures, so it can still copy when the creator has already
    // dropped its own.
    FrameLock(ID3D11Texture2D* reader_texture, ID3D11Texture2D* writer_texture, ID3D11Texture2D* staging)
        : reader_texture_(reader_texture), writer_texture_(writer_texture), staging_(staging) {
        reader_texture_->AddRef();
        writer_texture_->AddRef();
        staging_->AddRef();
    }

    void AddRef() noexcept { references_.fetch_add(1); }
    void Release() noexcept {
        // fetch_sub returns the count before the subtraction, so 1 means that this was the last
        // reference.
        if (references_.fetch_sub(1) == 1) delete this;
    }

    // Waits until nobody holds the lock and the last release used `key`, then marks the calling
    // side as owner. The owner is not let in a second time: a repeated acquire by the same side
    // waits like one from the other side.
    HRESULT Acquire(bool writer, UINT64 key, DWORD milliseconds) noexcept {
        const ULONGLONG start = GetTickCount64();
        {
            ExclusiveSrwLock lock(&lock_);
            // Tested again after every wake-up, since a condition variable can wake without cause
            // and a release with another key wakes this waiter too.
            while (owned_ || key_ != key) {
                DWORD wait = INFINITE;
                if (milliseconds != INFINITE) {
                    const ULONGLONG spent = GetTickCount64() - start;
                    // With 0 milliseconds this returns at once, so the call only tries the lock.
                    // With 30 milliseconds and 12 spent, the next sleep lasts at most 18.
                    if (spent >= milliseconds) return static_cast<HRESULT>(WAIT_TIMEOUT);
                    wait = static_cast<DWORD>(milliseconds - spent);
                }
                // The sleep gives lock_ up and takes it back before it returns. Its result is not
                // needed, because the next pass finds a time-out from the clock.
                SleepConditionVariableSRW(&changed_, lock.native(), wait, 0);
            }
            owned_ = true;
            owner_is_writer_ = writer;
        }
        // Only the owner touches the picture in transit.
        if (!writer && pending_) {
            // Runs after lock_ is given up, so a slow upload does not hold back the other side's
            // time-out; owned_ alone keeps that side out.
            Upload();
            // A reader that acquires again before a new picture arrives finds the last one still
            // in its texture and uploads nothing.
            pending_ = false;
        }
        return S_OK;
    }

    // Passes the lock on under `key`. The writer's copy comes before owned_ is cleared, so a
    // reader can't get in before the picture is in memory. When the copy fails the lock is still
    // released, and the caller gets the error.
    HRESULT ReleaseKey(bool writer, UINT64 key) noexcept {
        bool held = false;
        {
            ExclusiveSrwLock lock(&lock_);
            // Ownership belongs to a side, not a thread: one thread may acquire and another of the
            // same side release.
            held = owned_ && owner_is_writer_ == writer;
        }
        if (!held) return DXGI_ERROR_INVALID_CALL;
        HRESULT result = S_OK;
        if (writer) {
            result = Download();
            // After a failed copy the reader uploads nothing and keeps the picture its texture
            // already has.
            pending_ = SUCCEEDED(result);
        }
        {
            ExclusiveSrwLock lock(&lock_);
            owned_ = false;
            key_ = key;
        }
        // Waiters may want different keys. Waking just one could pick a waiter whose key does not
        // match and leave the right one asleep.
        WakeAllConditionVariable(&changed_);
        return result;
    }

    // The pointer is borrowed; no reference is added for the caller.
    ID3D11Texture2D* Texture(bool writer) const noexcept { return writer ? writer_texture_ : reader_texture_; }

private:
    ~FrameLock() {
        reader_texture_->Release();
        writer_texture_->Release();
        staging_->Release();
    }

    // Writer's texture -> staging -> memory, on the writing device.
    HRESULT Download() noexcept {
        // GetDevice and GetImmediateContext both add a reference, which is why both objects are
        // released below.
        ID3D11Device* device = nullptr;
        writer_texture_->GetDevice(&device);
        ID3D11DeviceContext* context = nullptr;
        device->GetImmediateContext(&context);
        device->Release();
        // The writer's texture has no CPU access, so the picture has to pass through the staging
        // texture to be mapped.
        context->CopyResource(staging_, writer_texture_);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        // Without the do-not-wait flag, Map blocks until the GPU has finished the copy above.
        HRESULT result = context->Map(staging_, 0, D3D11_MAP_READ, 0, &mapped);
        if (SUCCEEDED(result)) {
            D3D11_TEXTURE2D_DESC desc{};
            staging_->GetDesc(&desc);
            try {
                // RowPitch is the length of a row in bytes with its padding. A 16 pixel row of 4
                // bytes each needs 64 bytes, but with a pitch of 256 and 8 rows the buffer takes
                // 2048. The padding is kept and the pitch stored, so that Upload steps from row to
                // row correctly.
                pixels_.resize(static_cast<size_t>(mapped.RowPitch) * desc.Height);
                std::memcpy(pixels_.data(), mapped.pData, pixels_.size());
                row_pitch_ = mapped.RowPitch;
            } catch (const std::bad_alloc&) {
                // The function is noexcept, so an exception leaving it would end the program.
                // Caught here, it becomes a result and the texture is still unmapped.
                result = E_OUTOFMEMORY;
            }
            context->Unmap(staging_, 0);
        }
        context->Release();
        return result;
    }

    // Memory -> reader's texture, on the reading device.
    void Upload() noexcept {
        ID3D11Device* device = nullptr;
        reader_texture_->GetDevice(&device);
        ID3D11DeviceContext* context = nullptr;
        device->GetImmediateContext(&context);
        device->Release();
        // The null box means the whole texture. The call has read pixels_ when it returns, so the
        // next Download may overwrite them.
        context->UpdateSubresource(reader_texture_, 0, nullptr, pixels_.data(), row_pitch_, 0);
        context->Release();
    }

    // Starts at 1 for the creator, which drops that reference once the mutexes hold theirs.
    std::atomic<ULONG> references_{1};
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
    bool owned_ = false;
    // Has a meaning only while owned_ is true.
    bool owner_is_writer_ = false;
    UINT64 key_ = 0;  // the key the texture was last released with
    ID3D11Texture2D* reader_texture_;
    ID3D11Texture2D* writer_texture_;
    ID3D11Texture2D* staging_;
    std::vector<unsigned char> pixels_;
    UINT row_pitch_ = 0;
    bool pending_ = false;  // pixels_ holds a picture the reader has not taken
};

// One side's keyed mutex over a FrameLock.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // COM interfaces have no virtual destructor
class CopyingKeyedMutex final : public IDXGIKeyedMutex {
public:
    // Both mutexes hold the lock, so either may be released first.
    CopyingKeyedMutex(FrameLock* lock, bool writer) : lock_(lock), writer_(writer) { lock_->AddRef(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // These are the interfaces IDXGIKeyedMutex derives from and itself, so one pointer serves
        // all four.
        if (riid == __uuidof(IUnknown) || riid == __uuidof(IDXGIObject) ||
            riid == __uuidof(IDXGIDeviceSubObject) || riid == __uuidof(IDXGIKeyedMutex)) {
            *object = static_cast<IDXGIKeyedMutex*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the members are gone after the delete.
        const ULONG left = references_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return DXGI_ERROR_NOT_FOUND; }
    HRESULT STDMETHODCALLTYPE GetParent(REFIID, void** parent) override {
        if (parent != nullptr) *parent = nullptr;
        return E_NOINTERFACE;
    }
    // Gives the device of this side's own texture, so the two mutexes of a pair answer with
    // different devices when reader and writer differ.
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID riid, void** device) override {
        if (device == nullptr) return E_POINTER;
        ID3D11Device* owner = nullptr;
        lock_->Texture(writer_)->GetDevice(&owner);
        const HRESULT result = owner->QueryInterface(riid, device);
        owner->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE AcquireSync(UINT64 key, DWORD milliseconds) override {
        return lock_->Acquire(writer_, key, milliseconds);
    }
    HRESULT STDMETHODCALLTYPE ReleaseSync(UINT64 key) override { return lock_->ReleaseKey(writer_, key); }

private:
    ~CopyingKeyedMutex() { lock_->Release(); }

    std::atomic<ULONG> references_{1};
    FrameLock* lock_;
    bool writer_;
};
#pragma GCC diagnostic pop

// `desc` is a copy, so the flags set here do not reach the caller's description. On failure the
// parts already made stay in `out` for CreateSharedTexture to release.
bool CreateNative(ID3D11Device* reader, ID3D11Device* writer, D3D11_TEXTURE2D_DESC desc, SharedTexture* out) {
    // OpenSharedResource1 below opens NT handles only, hence the second flag.
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED_KEYEDMUTEX | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;
    if (FAILED(reader->CreateTexture2D(&desc, nullptr, &out->reader_texture))) return false;
    IDXGIResource1* resource = nullptr;
    if (FAILED(out->reader_texture->QueryInterface(__uuidof(IDXGIResource1), reinterpret_cast<void**>(&resource))))
        return false;
    const HRESULT shared = resource->CreateSharedHandle(
        nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr, &out->shared_handle);
    resource->Release();
    if (FAILED(shared)) {
        // Cleared so that the clean-up does not close a handle that was never made.
        out->shared_handle = nullptr;
        return false;
    }
    ID3D11Device1* writer1 = nullptr;
    if (FAILED(writer->QueryInterface(__uuidof(ID3D11Device1), reinterpret_cast<void**>(&writer1)))) return false;
    const HRESULT opened = writer1->OpenSharedResource1(out->shared_handle, __uuidof(ID3D11Texture2D),
                                                        reinterpret_cast<void**>(&out->writer_texture));
    writer1->Release();
    if (FAILED(opened)) {
        out->writer_texture = nullptr;
        return false;
    }
    // Both texture objects stand for the same memory, but every device needs the mutex interface
    // of its own object.
    return SUCCEEDED(out->reader_texture->QueryInterface(__uuidof(IDXGIKeyedMutex),
                                                         reinterpret_cast<void**>(&out->reader_mutex))) &&
           SUCCEEDED(out->writer_texture->QueryInterface(__uuidof(IDXGIKeyedMutex),
                                                         reinterpret_cast<void**>(&out->writer_mutex)));
}

bool CreateCopying(ID3D11Device* reader, ID3D11Device* writer, D3D11_TEXTURE2D_DESC desc, SharedTexture* out) {
    desc.MiscFlags = 0;
    if (FAILED(reader->CreateTexture2D(&desc, nullptr, &out->reader_texture))) return false;
    if (FAILED(writer->CreateTexture2D(&desc, nullptr, &out->writer_texture))) return false;
    D3D11_TEXTURE2D_DESC staging_desc = desc;
    staging_desc.Usage = D3D11_USAGE_STAGING;
    // Direct3D allows no bind flags on a staging texture, so those taken over from `desc` are
    // removed.
    staging_desc.BindFlags = 0;
    staging_desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(writer->CreateTexture2D(&staging_desc, nullptr, &staging))) return false;
    FrameLock* lock = new (std::nothrow) FrameLock(out->reader_texture, out->writer_texture, staging);
    // The FrameLock has its own reference by now; if it could not be allocated, this frees the
    // staging texture.
    staging->Release();
    if (lock == nullptr) return false;
    out->reader_mutex = new (std::nothrow) CopyingKeyedMutex(lock, false);
    out->writer_mutex = new (std::nothrow) CopyingKeyedMutex(lock, true);
    // The count is 1 after creation, 3 with both mutexes and 2 after this line. Had both
    // allocations failed, this would delete the lock.
    lock->Release();
    out->copied = true;
    return out->reader_mutex != nullptr && out->writer_mutex != nullptr;
}

}  // namespace

// Clears `out` before checking the devices, so a refused call leaves it empty too. The old content
// is overwritten, not released.
bool CreateSharedTexture(ID3D11Device* reader, ID3D11Device* writer, const D3D11_TEXTURE2D_DESC& desc,
                         Sharing sharing, SharedTexture* out) {
    if (out == nullptr) return false;
    *out = SharedTexture{};
    if (reader == nullptr || writer == nullptr) return false;
    if (sharing == Sharing::Automatic) {
        if (CreateNative(reader, writer, desc, out)) return true;
        // Drops what the first attempt left, because CreateCopying writes into the same fields.
        ReleaseSharedTexture(out);
    }
    if (CreateCopying(reader, writer, desc, out)) return true;
    ReleaseSharedTexture(out);
    return false;
}

void ReleaseSharedTexture(SharedTexture* texture) noexcept {
    if (texture == nullptr) return;
    ReleaseCom(texture->writer_mutex);
    ReleaseCom(texture->reader_mutex);
    ReleaseCom(texture->writer_texture);
    ReleaseCom(texture->reader_texture);
    // Closing the handle does not end the sharing; the textures keep the memory for as long as
    // they are referenced.
    if (texture->shared_handle != nullptr) CloseHandle(texture->shared_handle);
    *texture = SharedTexture{};
}

bool CreateVideoFrame(ID3D11Device* render_device, ID3D11Device* decode_device, DXGI_FORMAT format,
                      uint32_t width, uint32_t height, Sharing sharing, VideoFrameTexture* frame) {
    if (frame == nullptr) return false;
    // Lets a caller create again into a frame in use, for example with a new size. The record must
    // therefore be initialised before the first call, as its pointers are released here.
    ReleaseVideoFrame(frame);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    // One description serves both textures, so both get both flags, though the reader only samples
    // and the writer only draws.
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    SharedTexture shared;
    if (!CreateSharedTexture(render_device, decode_device, desc, sharing, &shared)) return false;
    // The references move from `shared` to `frame` without being counted again, so `shared` must
    // not be released from here on.
    frame->render_texture = shared.reader_texture;
    frame->decode_texture = shared.writer_texture;
    frame->shared_handle = shared.shared_handle;
    frame->render_mutex = shared.reader_mutex;
    frame->decode_mutex = shared.writer_mutex;

    D3D11_SHADER_RESOURCE_VIEW_DESC view{};
    view.Format = format;
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    view.Texture2D.MostDetailedMip = 0;
    view.Texture2D.MipLevels = 1;
    D3D11_RENDER_TARGET_VIEW_DESC target{};
    target.Format = format;
    target.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    target.Texture2D.MipSlice = 0;
    if (FAILED(render_device->CreateShaderResourceView(frame->render_texture, &view, &frame->render_view)) ||
        FAILED(decode_device->CreateRenderTargetView(frame->decode_texture, &target, &frame->decode_target))) {
        ReleaseVideoFrame(frame);
        return false;
    }
    // Set last, so a nonzero size is found only in a complete frame.
    frame->width = width;
    frame->height = height;
    return true;
}

void ReleaseVideoFrame(VideoFrameTexture* frame) noexcept {
    if (frame == nullptr) return;
    ReleaseCom(frame->decode_mutex);
    ReleaseCom(frame->render_mutex);
    ReleaseCom(frame->render_view);
    ReleaseCom(frame->decode_target);
    ReleaseCom(frame->decode_texture);
    ReleaseCom(frame->render_texture);
    if (frame->shared_handle != nullptr) CloseHandle(frame->shared_handle);
    *frame = VideoFrameTexture{};
}

}  // namespace frame_texture

void VideoFrameTexture::Release(VideoFrameTexture& frame) noexcept {
    frame_texture::ReleaseVideoFrame(&frame);
}
