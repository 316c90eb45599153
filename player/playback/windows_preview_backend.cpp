/*
 * Gives libVLC a D3D11 texture to render preview pictures into and passes it to a reader, through
 * a shared NT handle or, where that cannot be made, through a copying pair with keyed mutexes. The
 * State is the opaque pointer of libVLC's callbacks: setup provides the device, the window
 * callback stores the resize function, the output update makes the texture, make-current brackets
 * the rendering and swap reports the picture. A size set by the owner goes to libVLC's resize
 * function, and the texture follows when libVLC calls the output update. Three locks guard
 * separate parts of the State, and no method here takes one while holding another.
 */
#include "player/playback/windows_preview_backend.h"

#include "player/platform/com_ptr.h"
#include "player/platform/text.h"
#include "player/playback/frame_texture.h"
#include "player/playback/video_output_format.h"
#include "player/playback/vlc_lib_media.h"

#include <windows.h>
#include <objbase.h>
#include <d3d10.h>
#include <d3d11.h>
#include <dxgi1_2.h>

#include <mutex>

namespace player::platform::windows {

namespace {

// The default size applies until SetFrameSize is called, and again for a side that is given as 0.
constexpr uint32_t kDefaultWidth = 320;
constexpr uint32_t kDefaultHeight = 180;
// Stands in for a zero side in libVLC's configuration, since D3D11 cannot create a texture with an
// empty side.
constexpr uint32_t kSmallestOutput = 8;

using player::platform::ComPtr;
using player::platform::ReleaseCom;

}  // namespace

// Used by the owner's threads and libVLC's threads alike; each field may be touched only under the
// lock named above its group.
struct PreviewBackend::State {
    std::mutex device_lock;
    std::mutex size_lock;
    // Held while frame_arrived runs. That function may come back for device_lock, for example
    // through PollFrame, so do not take callback_lock while holding device_lock.
    std::mutex callback_lock;

    // device_lock
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;  // handed to libVLC
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* render_target = nullptr;
    player::platform::UniqueHandle shared_handle;  // read and write access
    uint32_t texture_width = 0;      // 0 without a texture
    uint32_t texture_height = 0;
    // Where textures have no NT handle: the copying pair toward the reading
    // device; `texture` is then its writer side.
    ID3D11Device* reader_device = nullptr;
    // Filled only when shared_handle is empty; one texture is published in one of the two ways,
    // not both.
    frame_texture::SharedTexture copy;
    bool writer_holds_key = false;  // between the start and the end of a rendering
    // Releasing a texture does not reset the count, so a reader can tell a new texture from the
    // old one even when the size is the same.
    uint64_t texture_serial = 0;    // +1 per texture made; 0: none yet

    // size_lock
    uint32_t requested_width = kDefaultWidth;
    uint32_t requested_height = kDefaultHeight;
    // Null until libVLC's window callback has run and after DetachPlayer; the requested size is
    // then only stored.
    libvlc_video_output_resize_cb report_size = nullptr;
    void* report_opaque = nullptr;

    // callback_lock
    std::function<void()> frame_arrived;

    // Each of these: the caller holds device_lock.
    bool EnsureDevice();
    bool EnsureSharedTexture(uint32_t width, uint32_t height);
    bool CreateCopyLocked(const D3D11_TEXTURE2D_DESC& desc);
    void ReleaseTextureLocked() noexcept;

    // Takes device_lock and callback_lock itself, one after the other, so the caller must hold
    // neither.
    void ReleaseResources() noexcept;
};

// Leaves either both device and context or neither. An existing pair is kept, so repeated calls
// cost nothing.
bool PreviewBackend::State::EnsureDevice() {
    if (device && context) return true;
    ReleaseCom(context);
    ReleaseCom(device);
    // Creation with the video flag fails when the driver has no video support, so a second attempt
    // is made without it.
    HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                       D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0, D3D11_SDK_VERSION, &device,
                                       nullptr, &context);
    if (FAILED(result)) {
        device = nullptr;
        context = nullptr;
        result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                   &device, nullptr, &context);
    }
    if (FAILED(result)) {
        device = nullptr;
        context = nullptr;
        return false;
    }
    // libVLC's threads and ours share the context.
    ComPtr<ID3D10Multithread> multithread;
    // OnVideoSetup gives libVLC no mutex for the context, so this protection is what serialises
    // the calls of different threads.
    if (SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(&multithread)))) multithread->SetMultithreadProtected(TRUE);
    return true;
}

void PreviewBackend::State::ReleaseTextureLocked() noexcept {
    ReleaseCom(render_target);
    ReleaseCom(texture);
    // The key must be given back while the writer's mutex still exists, because the next call
    // releases the pair.
    if (copy.writer_mutex && writer_holds_key) copy.writer_mutex->ReleaseSync(0);
    writer_holds_key = false;
    frame_texture::ReleaseSharedTexture(&copy);
    shared_handle.reset();
    texture_width = 0;
    texture_height = 0;
}

// Keeps a texture that has the wanted size and a way to the reader; otherwise it makes a new one.
// Asking twice for 320x180 creates one texture and leaves the serial unchanged. The old texture
// goes before the new one is made, so a failure leaves none.
bool PreviewBackend::State::EnsureSharedTexture(uint32_t width, uint32_t height) {
    if (!EnsureDevice()) return false;
    if (texture && (shared_handle || copy.copied) && texture_width == width && texture_height == height) {
        return true;
    }
    ReleaseTextureLocked();

    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = width;
    desc.Height = height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    // libVLC draws into it as a render target, and the reader samples it as a shader resource.
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
    // CreateSharedHandle below needs the NT handle flag. There is no keyed mutex on this route, so
    // OnVideoMakeCurrent has nothing to do for it.
    desc.MiscFlags = D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture))) {
        texture = nullptr;
        return CreateCopyLocked(desc);
    }

    D3D11_RENDER_TARGET_VIEW_DESC view{};
    view.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipSlice = 0;
    // Failure here ends the attempt without trying the copying pair, unlike a failure to create or
    // share the texture.
    if (FAILED(device->CreateRenderTargetView(texture, &view, &render_target))) {
        render_target = nullptr;
        ReleaseTextureLocked();
        return false;
    }

    ComPtr<IDXGIResource1> resource;
    HRESULT shared = texture->QueryInterface(IID_PPV_ARGS(&resource));
    HANDLE handle = nullptr;
    if (SUCCEEDED(shared)) {
        shared = resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE,
                                              nullptr, &handle);
    }
    if (FAILED(shared) || !handle) {
        // Drops the texture and its view first, since CreateCopyLocked puts its own into the same
        // fields.
        ReleaseTextureLocked();
        return CreateCopyLocked(desc);
    }
    shared_handle.reset(handle);
    texture_width = width;
    texture_height = height;
    ++texture_serial;
    return true;
}

// Needs the reader's device because the pair spans both devices; until SetReaderDevice has given
// one, it fails. It expects the texture fields to be empty.
bool PreviewBackend::State::CreateCopyLocked(const D3D11_TEXTURE2D_DESC& desc) {
    if (!reader_device) return false;
    if (!frame_texture::CreateSharedTexture(reader_device, device, desc, frame_texture::Sharing::Copy, &copy)) {
        return false;
    }
    texture = copy.writer_texture;
    // The writer texture is now held by both `texture` and `copy`, and ReleaseTextureLocked
    // releases each of them, so a second reference is needed.
    texture->AddRef();
    D3D11_RENDER_TARGET_VIEW_DESC view{};
    view.Format = desc.Format;
    view.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
    view.Texture2D.MipSlice = 0;
    if (FAILED(device->CreateRenderTargetView(texture, &view, &render_target))) {
        render_target = nullptr;
        ReleaseTextureLocked();
        return false;
    }
    texture_width = desc.Width;
    texture_height = desc.Height;
    ++texture_serial;
    return true;
}

void PreviewBackend::State::ReleaseResources() noexcept {
    {
        std::lock_guard lock(device_lock);
        ReleaseTextureLocked();
        ReleaseCom(reader_device);
        ReleaseCom(context);
        ReleaseCom(device);
    }
    // Declared outside the locked block so that the function and whatever it captured are
    // destroyed after the lock is free.
    std::function<void()> old;
    {
        std::lock_guard lock(callback_lock);
        old.swap(frame_arrived);
    }
}

// --- Platform operations --------------------------------------------------------

PreviewBackend::PreviewBackend() : state_(std::make_unique<State>()) {}

// libVLC holds a bare pointer to the State, so it must have finished with the callbacks before
// this runs.
PreviewBackend::~PreviewBackend() {
    state_->ReleaseResources();
}

bool PreviewBackend::InitializeThread() {
    // S_FALSE, for a thread already initialised this way, also counts as success and needs its own
    // CoUninitialize. A thread in a single-threaded apartment gets false and must not call
    // UninitializeThread for it.
    return SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

void PreviewBackend::UninitializeThread() {
    CoUninitialize();
}

uint64_t PreviewBackend::NowMs() {
    return GetTickCount64();
}

bool PreviewBackend::ToUtf8Path(const std::wstring& path, std::string* out) {
    if (!out) return false;
    out->clear();
    *out = player::platform::WideToUtf8(path);
    return !out->empty();
}

bool PreviewBackend::EnsureDevice() {
    std::lock_guard lock(state_->device_lock);
    return state_->EnsureDevice();
}

// The function is stored before the callbacks are registered, so the first picture already finds
// it. The previous one is destroyed outside the lock.
void PreviewBackend::AttachPlayer(libvlc_media_player_t* player, std::function<void()> frame_arrived) {
    std::function<void()> old;
    {
        std::lock_guard lock(state_->callback_lock);
        old.swap(state_->frame_arrived);
        state_->frame_arrived = std::move(frame_arrived);
    }
    vlc_lib::SetVideoOutputCallbacks(player, libvlc_video_engine_d3d11, &OnVideoSetup, &OnVideoCleanup,
                                     &OnVideoWindow, &OnUpdateOutput, &OnVideoSwap, &OnVideoMakeCurrent, nullptr,
                                     nullptr, &OnVideoSelectPlane, state_.get());
}

// Only the two ways out are cut: the resize function and frame_arrived. The callbacks stay
// registered with the player, so the backend must outlive its rendering. Because swap holds
// callback_lock during its call, frame_arrived is no longer running once this returns.
void PreviewBackend::DetachPlayer() {
    {
        std::lock_guard lock(state_->size_lock);
        state_->report_size = nullptr;
        state_->report_opaque = nullptr;
    }
    std::function<void()> old;
    {
        std::lock_guard lock(state_->callback_lock);
        old.swap(state_->frame_arrived);
    }
}

bool PreviewBackend::UseHardwareDecoding() {
    return true;
}

// Pictures are not tied to requests here, so these steps have no state to keep and AcceptFrame
// takes every picture.
void PreviewBackend::CancelFrameRequest() {}
void PreviewBackend::ResetForMedia() {}
void PreviewBackend::BeginFrameRequest() {}
void PreviewBackend::RejectFrame() {}

bool PreviewBackend::AcceptFrame() {
    return true;
}

void PreviewBackend::ConfigureMedia(libvlc_media_t*) {}

// Each zero side gets its default on its own: (0, 90) becomes 320x90. Without a resize function
// the size waits for OnVideoWindow, which reports it.
void PreviewBackend::SetFrameSize(uint32_t width, uint32_t height) {
    libvlc_video_output_resize_cb report = nullptr;
    void* report_opaque = nullptr;
    uint32_t w = 0;
    uint32_t h = 0;
    {
        std::lock_guard lock(state_->size_lock);
        state_->requested_width = width != 0 ? width : kDefaultWidth;
        state_->requested_height = height != 0 ? height : kDefaultHeight;
        w = state_->requested_width;
        h = state_->requested_height;
        report = state_->report_size;
        report_opaque = state_->report_opaque;
    }
    // Called with size_lock free, so that a callback into this class during the call cannot
    // deadlock on it.
    if (report) report(report_opaque, w, h);
}

player_core::PreviewPoll PreviewBackend::PollFrame() {
    std::lock_guard lock(state_->device_lock);
    player_core::PreviewPoll poll;
    if (!state_->texture || !state_->context) return poll;
    // Submits the queued drawing to the GPU; without it, a reader on another device could find the
    // texture not yet drawn.
    state_->context->Flush();
    poll.ok = true;
    // Says that there is a texture the reader can reach, not that a new picture has come since the
    // last poll.
    poll.frame_ready = state_->shared_handle != nullptr || state_->copy.copied;
    poll.width = static_cast<int32_t>(state_->texture_width);
    poll.height = static_cast<int32_t>(state_->texture_height);
    return poll;
}

bool PreviewBackend::GetSharedFrame(void** handle, int32_t* width, int32_t* height) {
    return GetSharedFrameSerial(handle, width, height, nullptr);
}

// The handle is lent: the State closes it when the texture is replaced, so a caller that wants it
// longer must duplicate it. With a copying pair the result is false and the handle null, yet size
// and serial are still filled in.
bool PreviewBackend::GetSharedFrameSerial(void** handle, int32_t* width, int32_t* height, uint64_t* serial) {
    std::lock_guard lock(state_->device_lock);
    if (handle) *handle = state_->shared_handle.get();
    if (width) *width = static_cast<int32_t>(state_->texture_width);
    if (height) *height = static_cast<int32_t>(state_->texture_height);
    if (serial) *serial = state_->texture_width != 0 ? state_->texture_serial : 0;
    return state_->shared_handle && state_->texture_width != 0 && state_->texture_height != 0;
}

void PreviewBackend::SetReaderDevice(ID3D11Device* device) {
    std::lock_guard lock(state_->device_lock);
    if (device == state_->reader_device) return;
    // The new device is referenced before the old one is released, and the State keeps that
    // reference until the next change.
    if (device) device->AddRef();
    ReleaseCom(state_->reader_device);
    state_->reader_device = device;
    if (!state_->copy.copied) return;
    // The copying pair belongs to the old reader: make it again, same size.
    const uint32_t width = state_->texture_width;
    const uint32_t height = state_->texture_height;
    // This sets the stored size to 0, which is why width and height were read beforehand.
    state_->ReleaseTextureLocked();
    state_->EnsureSharedTexture(width, height);
}

// Texture and mutex come with references of their own, which the caller releases; they stay valid
// when the State replaces its pair. The writer acquires and releases with key 0, so the reader
// must use key 0 as well. Without a pair, all outputs are null or 0.
bool PreviewBackend::GetReaderTexture(ID3D11Texture2D** texture, IDXGIKeyedMutex** mutex, int32_t* width,
                                      int32_t* height) {
    std::lock_guard lock(state_->device_lock);
    const bool copied = state_->copy.copied;
    if (texture) {
        *texture = copied ? state_->copy.reader_texture : nullptr;
        if (*texture) (*texture)->AddRef();
    }
    if (mutex) {
        *mutex = copied ? state_->copy.reader_mutex : nullptr;
        if (*mutex) (*mutex)->AddRef();
    }
    if (width) *width = copied ? static_cast<int32_t>(state_->texture_width) : 0;
    if (height) *height = copied ? static_cast<int32_t>(state_->texture_height) : 0;
    return copied;
}

void* PreviewBackend::CallbackOpaque() const {
    return state_.get();
}

// --- libVLC's video output callbacks ------------------------------------------------

bool PreviewBackend::OnVideoSetup(void** opaque, const libvlc_video_setup_device_cfg_t*,
                                  libvlc_video_setup_device_info_t* out) {
    if (!opaque || !*opaque || !out) return false;
    State& state = *static_cast<State*>(*opaque);
    std::lock_guard lock(state.device_lock);
    if (!state.EnsureDevice()) return false;
    // This reference is for libVLC's use of the context and is given back in OnVideoCleanup, so
    // the two must stay paired.
    state.context->AddRef();
    out->d3d11.device_context = state.context;
    out->d3d11.context_mutex = nullptr;
    return true;
}

void PreviewBackend::OnVideoCleanup(void* opaque) {
    if (!opaque) return;
    State& state = *static_cast<State*>(opaque);
    std::lock_guard lock(state.device_lock);
    // Ends only the reference from OnVideoSetup; device and texture stay, so the reader can still
    // fetch the last picture.
    if (state.context) state.context->Release();
}

void PreviewBackend::OnVideoWindow(void* opaque, libvlc_video_output_resize_cb report_size_change,
                                   libvlc_video_output_mouse_move_cb, libvlc_video_output_mouse_press_cb,
                                   libvlc_video_output_mouse_release_cb, void* report_opaque) {
    if (!opaque) return;
    State& state = *static_cast<State*>(opaque);
    uint32_t w = 0;
    uint32_t h = 0;
    {
        std::lock_guard lock(state.size_lock);
        state.report_size = report_size_change;
        state.report_opaque = report_opaque;
        if (state.requested_width == 0) state.requested_width = kDefaultWidth;
        if (state.requested_height == 0) state.requested_height = kDefaultHeight;
        w = state.requested_width;
        h = state.requested_height;
    }
    // Reports the size at once, so a SetFrameSize made before the window existed takes effect now.
    if (report_size_change) report_size_change(report_opaque, w, h);
}

bool PreviewBackend::OnUpdateOutput(void* opaque, const libvlc_video_render_cfg_t* cfg,
                                    libvlc_video_output_cfg_t* output) {
    if (!opaque || !cfg || !output) return false;
    State& state = *static_cast<State*>(opaque);
    const uint32_t width = cfg->width != 0 ? cfg->width : kSmallestOutput;
    const uint32_t height = cfg->height != 0 ? cfg->height : kSmallestOutput;
    {
        std::lock_guard lock(state.device_lock);
        if (!state.EnsureSharedTexture(width, height)) return false;
        // A new texture has a new view, so the target is bound again on each update, even when the
        // texture was kept.
        state.context->OMSetRenderTargets(1, &state.render_target, nullptr);
    }
    vlc_lib::DescribeRgbaOutput(output);
    return true;
}

void PreviewBackend::OnVideoSwap(void* opaque) {
    if (!opaque) return;
    State& state = *static_cast<State*>(opaque);
    try {
        // The lock is held through the call, so frame_arrived must not call AttachPlayer or
        // DetachPlayer: the mutex is not recursive and the thread would block itself.
        std::lock_guard lock(state.callback_lock);
        if (state.frame_arrived) state.frame_arrived();
    } catch (...) {
        // Nothing escapes into libVLC's output thread.
    }
}

// libVLC enters before drawing and leaves afterwards. A repeated enter or leave changes nothing,
// because writer_holds_key already has that value.
bool PreviewBackend::OnVideoMakeCurrent(void* opaque, bool enter) {
    if (!opaque) return true;
    State& state = *static_cast<State*>(opaque);
    // Keeps the mutex alive while device_lock is free, so that waiting up to 100 ms for the reader
    // does not block the other methods.
    ComPtr<IDXGIKeyedMutex> writer;
    {
        std::lock_guard lock(state.device_lock);
        if (!state.copy.copied || state.writer_holds_key == enter) return true;
        writer = state.copy.writer_mutex;  // a reference of our own
    }
    // The copying pair publishes a picture when its writer lets go of it;
    // a reader that holds it longer than this costs one picture.
    const bool held = enter ? writer->AcquireSync(0, 100) == S_OK : SUCCEEDED(writer->ReleaseSync(0));
    {
        std::lock_guard lock(state.device_lock);
        // The pair may have been replaced during the wait, and then the result says nothing about
        // the new one. Entering counts only with S_OK, since a timeout is also a success code;
        // after leaving, the value is false in either case.
        if (state.copy.writer_mutex == writer.Get()) state.writer_holds_key = enter && held;
    }
    return true;
}

// The RGBA output has one plane, so any other index is refused. The view is lent without an added
// reference and is null, with the result false, while there is no texture.
bool PreviewBackend::OnVideoSelectPlane(void* opaque, size_t plane, void* output) {
    if (!opaque || plane != 0 || !output) return false;
    State& state = *static_cast<State*>(opaque);
    std::lock_guard lock(state.device_lock);
    *static_cast<ID3D11RenderTargetView**>(output) = state.render_target;
    return state.render_target != nullptr;
}

}  // namespace player::platform::windows

namespace player_core {

// Picks the Windows backend and forwards to the overload that takes a backend.
PreviewWorker* PreviewWorker::Create(libvlc_instance_t* instance, PreviewFrameCallback callback, void* user_data) {
    return Create(instance, callback, user_data, std::make_shared<player::platform::windows::PreviewBackend>());
}

}  // namespace player_core
