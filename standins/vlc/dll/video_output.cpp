/*
 * Shows pictures from a shared memory file in the player's Direct3D 11 output, through the
 * callbacks the player registered. Formats, pictures and ends arrive as calls that only queue
 * work; the queued tasks open, draw and close, and the device objects belong to them. A format is
 * just remembered, and its first picture opens the output. Render then claims the picture's slot,
 * copies the pixels, frees the slot, draws picture and subtitle, and swaps. What other threads
 * set, such as callbacks, aspect, window size and sources, is guarded by mutex_ and copied out
 * before use.
 */
#include "standins/vlc/dll/video_output.h"

#include "standins/vlc/dll/paths.h"
#include "standins/vlc/wire/layout.h"

#include <d3d11.h>
#include <d3dcompiler.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vlc_standin::dll {
namespace {

// The quad needs no vertex buffer: ids 0 to 3 give the corners (0,0), (1,0), (0,1) and (1,1), in
// the order a triangle strip wants. The matrix turns the texture coordinates and leaves the
// positions alone, so the viewport alone decides where the quad lands.
constexpr char kShader[] = R"(
Texture2D picture : register(t0);
SamplerState linear_clamp : register(s0);
// The picture's orientation: a 2x2 matrix around its centre.
cbuffer Orientation : register(b0) { float4 m; };
struct Vertex { float4 position : SV_Position; float2 uv : TEXCOORD0; };
Vertex VShader(uint id : SV_VertexID) {
    Vertex v;
    float2 corner = float2(id & 1, id >> 1);
    v.position = float4(corner.x * 2 - 1, 1 - corner.y * 2, 0, 1);
    float2 c = corner - 0.5;
    v.uv = 0.5 + float2(m.x * c.x + m.y * c.y, m.z * c.x + m.w * c.y);
    return v;
}
float4 PShader(Vertex v) : SV_Target { return float4(picture.Sample(linear_clamp, v.uv).rgb, 1); }
// A subtitle region: premultiplied, blended over the picture.
float4 PRegion(Vertex v) : SV_Target { return picture.Sample(linear_clamp, v.uv); }
)";

// Clears the pointer as well, so a second call does nothing and a null check tells whether the
// object exists.
template <class T>
void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// The compiler is loaded when an output first needs it, so that programs
// without video do not load the graphics libraries.
ID3DBlob* Compile(const char* entry, const char* profile) {
    // Runs once. A failed load is remembered as null and not tried again, and the module stays
    // loaded because the function pointer is kept.
    static const pD3DCompile compile = [] {
        HMODULE module = LoadLibraryW(L"d3dcompiler_47.dll");
        return module ? reinterpret_cast<pD3DCompile>(reinterpret_cast<void*>(GetProcAddress(module, "D3DCompile")))
                      : nullptr;
    }();
    if (!compile) return nullptr;
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The length leaves out the literal's closing zero byte. The caller owns the returned blob and
    // has to release it; null means that there is no compiler or that the source did not compile.
    HRESULT hr = compile(kShader, sizeof kShader - 1, nullptr, nullptr, nullptr, entry, profile, 0, 0, &code, &errors);
    if (errors) errors->Release();
    return SUCCEEDED(hr) ? code : nullptr;
}

struct Orientation {
    const char* type;
    // Row by row, applied to a point measured from the centre. With "90", {0, 1, -1, 0}, the
    // output's top left (-0.5, -0.5) gives u = 0.5 - 0.5 = 0 and v = 0.5 + 0.5 = 1, the picture's
    // bottom left: a clockwise quarter turn.
    float m[4];
    // True where width and height change places, so that DrawFitted inverts the aspect ratio.
    bool swaps_sides;
};
// libVLC's transform types; each maps a point of the output to the picture.
constexpr Orientation kOrientations[] = {
    {"90", {0, 1, -1, 0}, true},           {"180", {-1, 0, 0, -1}, false},
    {"270", {0, -1, 1, 0}, true},          {"hflip", {-1, 0, 0, 1}, false},
    {"vflip", {1, 0, 0, -1}, false},       {"transpose", {0, 1, 1, 0}, true},
    {"antitranspose", {0, -1, -1, 0}, true},
};
constexpr Orientation kUpright{"", {1, 0, 0, 1}, false};

const Orientation& OrientationOf(const std::string& type) {
    for (const auto& o : kOrientations)
        if (type == o.type) return o;
    // An empty or unknown name leaves the picture upright.
    return kUpright;
}

// The chain in an object's "video-filter" variable; nothing without one.
std::optional<std::string> FilterChainOf(void* object) {
    vlc_lib::CoreValue value{};
    // A variable that can't be read gives nothing, while one that is set but empty gives an empty
    // string.
    if (var_GetChecked(object, "video-filter", vlc_lib::kCoreVarString, &value) != 0) return std::nullopt;
    std::string chain = value.psz_string ? value.psz_string : "";
    std::free(value.psz_string);
    return chain;
}

}  // namespace

// The core object of an open output: the player's wrapper holds it to set
// the output's "video-filter" variable.
struct VideoOutput::Vout : core::VoutObject {
    // Starts at one for the output itself. HoldVout adds one for each holder, so the object can
    // outlive the output that made it.
    std::atomic<int> refs{1};
    explicit Vout(const std::string& chain) {
        // Holders give the object back through this pointer and need not know the type behind it.
        release = Release;
        var_Create(Object(), "video-filter", vlc_lib::kCoreVarString | vlc_lib::kCoreVarDoInherit);
        vlc_lib::CoreValue value{};
        value.psz_string = const_cast<char*>(chain.c_str());
        var_SetChecked(Object(), "video-filter", vlc_lib::kCoreVarString, value);
    }
    void* Object() { return static_cast<core::VoutObject*>(this); }
    static void Release(core::VoutObject* object) {
        auto* self = static_cast<Vout*>(object);
        // fetch_sub returns the count from before, so 1 means that this was the last holder.
        if (self->refs.fetch_sub(1) != 1) return;
        var_Destroy(self->Object(), "video-filter");
        delete self;
    }
};

// Takes the name out of the first transform in the chain: in "transform{type=hflip}" the key is 15
// characters long and the brace is at 20, which leaves the 5 of "hflip". Without the key or the
// closing brace the result is empty, which counts as upright.
std::string TransformOfFilterChain(const std::string& chain) {
    const std::string key = "transform{type=";
    size_t at = chain.find(key);
    if (at == std::string::npos) return {};
    size_t end = chain.find('}', at);
    return end == std::string::npos ? std::string() : chain.substr(at + key.size(), end - at - key.size());
}

VideoOutput::VideoOutput(std::function<void(uint32_t)> mapped) : mapped_(std::move(mapped)) {}

VideoOutput::~VideoOutput() { Shutdown(); }

void VideoOutput::SetCallbacks(const VideoCallbacks& callbacks) {
    {
        std::lock_guard lock(mutex_);
        callbacks_ = callbacks;
    }
    // The task reads callbacks_ when it runs instead of carrying a copy, so after several quick
    // changes the latest one wins. An open output is closed with the old set and reopened with the
    // new one, or stays closed if that has no setup.
    queue_.Push([this] {
        VideoCallbacks now;
        {
            std::lock_guard lock(mutex_);
            now = callbacks_;
        }
        if (open_ && std::memcmp(&now, &active_, sizeof now) != 0) {
            Format keep = format_;
            Close();
            if (now.setup) Open(keep);
        }
    });
    // Waits for the change to take effect, so that the caller can drop what the old callbacks
    // point to.
    queue_.Drain();
}

void VideoOutput::SetTransformSource(std::function<std::string()> source) {
    std::lock_guard lock(mutex_);
    transform_source_ = std::move(source);
}

void VideoOutput::SetSubtitleSource(std::function<std::optional<SubtitleText>()> source) {
    std::lock_guard lock(mutex_);
    subtitle_source_ = std::move(source);
}

void VideoOutput::SetCompositionCallbacks(const CompositionCallbacks& callbacks) {
    {
        std::lock_guard lock(mutex_);
        composition_ = callbacks;
    }
    queue_.Drain();  // a picture composed with the old ones is done
}

// The count is raised under the mutex that Close takes to clear vout_, so the object can't vanish
// between the look and the increment. The caller has to give it back through its release pointer.
// Null means that no output is open.
core::VoutObject* VideoOutput::HoldVout() {
    std::lock_guard lock(mutex_);
    if (!vout_) return nullptr;
    vout_->refs.fetch_add(1);
    return vout_;
}

// Null goes back to the picture's own aspect. The next Render picks the change up.
void VideoOutput::SetAspectRatio(const char* aspect) {
    std::lock_guard lock(mutex_);
    if (aspect)
        aspect_ = aspect;
    else
        aspect_.reset();
}

// Handed to the player's window callback, which calls it with the new size. It only notes the size
// and sets a flag, and the next Render applies it, so the graphics calls stay with the queued
// tasks.
void VideoOutput::ReportSize(void* opaque, unsigned width, unsigned height) {
    auto* self = static_cast<VideoOutput*>(opaque);
    if (!self) return;
    std::lock_guard lock(self->mutex_);
    self->reported_width_ = width;
    self->reported_height_ = height;
    self->size_changed_ = true;
}

void VideoOutput::OnFormat(uint32_t generation, const std::string& path, uint32_t width, uint32_t height,
                           uint32_t pitch, uint32_t sar_num, uint32_t sar_den) {
    // A zero in the pixel aspect becomes 1, because DrawFitted divides by these values.
    Format f{generation, path, width, height, pitch, sar_num ? sar_num : 1, sar_den ? sar_den : 1};
    // The output opens with its first picture: libVLC 3 may open outputs it
    // gives up before showing anything (while it tries hardware decoding).
    queue_.Push([this, f] { pending_ = f; });
}

void VideoOutput::OnPicture(uint32_t generation, uint32_t slot, uint64_t sequence) {
    queue_.Push([this, generation, slot, sequence] { Render(generation, slot, sequence); });
}

void VideoOutput::OnEnd(uint32_t generation) {
    queue_.Push([this, generation] {
        // The ended generation may still be waiting for its first picture or be the open one, so
        // both are checked. Once they are cleared, a late picture of it matches neither, and
        // Render drops it.
        if (pending_.generation == generation) pending_ = Format{};
        if (format_.generation == generation) {
            Close();
            format_ = Format{};
        }
    });
}

// The close is queued and waited for before the queue stops; stopping first could leave the
// player's cleanup callback uncalled.
void VideoOutput::Shutdown() {
    queue_.Push([this] { Close(); });
    queue_.Drain();
    queue_.Stop();
}

void VideoOutput::Open(const Format& format) {
    // Set before anything can fail, so later pictures of this generation don't each try to open
    // the output again.
    format_ = format;
    VideoCallbacks callbacks;
    {
        std::lock_guard lock(mutex_);
        callbacks = callbacks_;
    }
    // These five are required. The window and cleanup callbacks are optional and checked where
    // they are used.
    if (!callbacks.setup || !callbacks.update_output || !callbacks.make_current || !callbacks.select_plane ||
        !callbacks.swap)
        return;
    file_ = wire::SharedFile::Open(ToWindowsPath(format.path), wire::VideoFileSize(format.pitch, format.height));
    if (!file_) return;
    if (mapped_) mapped_(format.generation);

    active_ = callbacks;
    // Registered before setup, so a size reported straight away is already there when UpdateOutput
    // runs at the end.
    if (active_.window) active_.window(active_.opaque, ReportSize, nullptr, nullptr, nullptr, this);
    libvlc_video_setup_device_cfg_t cfg{};
    cfg.hardware_decoding = false;
    libvlc_video_setup_device_info_t info{};
    void* opaque = active_.opaque;
    // Setup may replace the opaque pointer. If it refuses, the steps so far are undone by hand,
    // since Close does nothing while open_ is false.
    if (!active_.setup(&opaque, &cfg, &info)) {
        if (active_.window) active_.window(active_.opaque, nullptr, nullptr, nullptr, nullptr, nullptr);
        active_ = VideoCallbacks{};
        file_.reset();
        return;
    }
    active_.opaque = opaque;
    // Set before the remaining steps, so that a failure in them can be undone by Close.
    open_ = true;
    {
        std::lock_guard lock(mutex_);
        // The source is called with mutex_ held, unlike the subtitle source, which Render copies
        // and calls after unlocking.
        std::string chain = transform_source_ ? transform_source_() : std::string();
        vout_ = new Vout(chain);
    }
    // The context is borrowed from the player and takes no reference. GetDevice adds one to the
    // device, which Close releases.
    context_ = static_cast<ID3D11DeviceContext*>(info.d3d11.device_context);
    if (context_) context_->GetDevice(&device_);
    {
        std::lock_guard lock(mutex_);
        size_changed_ = false;
    }
    if (!device_ || !EnsureResources() || !UpdateOutput()) Close();
}

void VideoOutput::Close() {
    if (!open_) return;
    Vout* vout;
    {
        std::lock_guard lock(mutex_);
        vout = vout_;
        // Cleared under the lock, so HoldVout can't hand it out any more. Those who hold it
        // already keep it alive, as only the output's own count is dropped.
        vout_ = nullptr;
    }
    if (vout) Vout::Release(vout);
    // Everything made on the device goes before the cleanup callback, after which the player may
    // tear the device down.
    ReleaseResources();
    SafeRelease(device_);
    context_ = nullptr;
    if (active_.cleanup) active_.cleanup(active_.opaque);
    if (active_.window) active_.window(active_.opaque, nullptr, nullptr, nullptr, nullptr, nullptr);
    active_ = VideoCallbacks{};
    open_ = false;
    file_.reset();
}

bool VideoOutput::UpdateOutput() {
    unsigned w, h;
    {
        std::lock_guard lock(mutex_);
        // Until the window has reported a size, the picture's own is used, side by side. The flag
        // is cleared under the same lock, so a resize that comes later sets it again for the next
        // picture.
        w = reported_width_ ? reported_width_ : format_.width;
        h = reported_height_ ? reported_height_ : format_.height;
        size_changed_ = false;
    }
    libvlc_video_render_cfg_t cfg{};
    cfg.width = w;
    cfg.height = h;
    cfg.bitdepth = 8;
    cfg.full_range = true;
    cfg.colorspace = libvlc_video_colorspace_BT709;
    cfg.primaries = libvlc_video_primaries_BT709;
    cfg.transfer = libvlc_video_transfer_func_SRGB;
    libvlc_video_output_cfg_t out{};
    if (!active_.update_output(active_.opaque, &cfg, &out)) return false;
    output_width_ = w;
    output_height_ = h;
    return true;
}

bool VideoOutput::EnsureResources() {
    // The vertex shader stands for the whole fixed set. If a later step fails, what was made stays
    // until Close, which Open calls when this returns false.
    if (!vertex_shader_) {
        ID3DBlob* vs = Compile("VShader", "vs_4_0");
        ID3DBlob* ps = Compile("PShader", "ps_4_0");
        bool ok = vs && ps &&
                  SUCCEEDED(device_->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                                        &vertex_shader_)) &&
                  SUCCEEDED(device_->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                                       &pixel_shader_));
        if (vs) vs->Release();
        if (ps) ps->Release();
        if (!ok) return false;
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
        sd.MaxLOD = D3D11_FLOAT32_MAX;
        if (FAILED(device_->CreateSamplerState(&sd, &sampler_))) return false;
        D3D11_BUFFER_DESC bd{};
        // Four floats, one orientation matrix; Direct3D wants constant buffers in multiples of 16
        // bytes.
        bd.ByteWidth = 16;
        bd.Usage = D3D11_USAGE_DEFAULT;
        bd.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        if (FAILED(device_->CreateBuffer(&bd, nullptr, &orientation_))) return false;
        ID3DBlob* rs = Compile("PRegion", "ps_4_0");
        ok = rs && SUCCEEDED(device_->CreatePixelShader(rs->GetBufferPointer(), rs->GetBufferSize(), nullptr,
                                                        &region_shader_));
        if (rs) rs->Release();
        if (!ok) return false;
        D3D11_BLEND_DESC blend{};
        auto& rt = blend.RenderTarget[0];
        rt.BlendEnable = TRUE;
        // The cue's colours are already multiplied by their alpha, so the source counts in full:
        // white at half alpha is stored as 0.5 and adds to half of what lies beneath.
        rt.SrcBlend = rt.SrcBlendAlpha = D3D11_BLEND_ONE;
        rt.DestBlend = rt.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
        rt.BlendOp = rt.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        rt.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        if (FAILED(device_->CreateBlendState(&blend, &premultiplied_))) return false;
    }
    // The texture is kept while the picture size stays the same and is remade otherwise.
    if (texture_ && texture_width_ == format_.width && texture_height_ == format_.height) return true;
    SafeRelease(view_);
    SafeRelease(texture_);
    D3D11_TEXTURE2D_DESC td{};
    td.Width = format_.width;
    td.Height = format_.height;
    td.MipLevels = 1;
    td.ArraySize = 1;
    td.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    if (FAILED(device_->CreateTexture2D(&td, nullptr, &texture_))) return false;
    if (FAILED(device_->CreateShaderResourceView(texture_, nullptr, &view_))) return false;
    texture_width_ = format_.width;
    texture_height_ = format_.height;
    return true;
}

void VideoOutput::ReleaseResources() {
    SafeRelease(cue_view_);
    SafeRelease(cue_texture_);
    // Forgetting the text along with its texture makes DrawSubtitle render the cue again on the
    // next device.
    cue_text_.clear();
    cue_width_ = cue_height_ = 0;
    SafeRelease(premultiplied_);
    SafeRelease(region_shader_);
    SafeRelease(view_);
    SafeRelease(texture_);
    SafeRelease(sampler_);
    SafeRelease(orientation_);
    SafeRelease(pixel_shader_);
    SafeRelease(vertex_shader_);
    texture_width_ = texture_height_ = 0;
}

// A picture of the output's own size and shape goes straight into the
// render target's texture; anything else is drawn fitted.
bool VideoOutput::UploadDirect(ID3D11RenderTargetView* target, const uint8_t* pixels,
                               const std::optional<std::string>& aspect, const std::string& transform) {
    // An aspect, a transform, another size or pixels that aren't square all need drawing, so
    // Render falls back to DrawFitted on false.
    if (aspect || !transform.empty() || format_.width != output_width_ || format_.height != output_height_ ||
        format_.sar_num != format_.sar_den)
        return false;
    ID3D11Resource* resource = nullptr;
    // GetResource and QueryInterface each add a reference, hence the two releases below.
    target->GetResource(&resource);
    if (!resource) return false;
    ID3D11Texture2D* texture = nullptr;
    bool ok = false;
    if (SUCCEEDED(resource->QueryInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&texture)))) {
        D3D11_TEXTURE2D_DESC d{};
        texture->GetDesc(&d);
        // The bytes are copied without conversion, so the target has to be plain RGBA of the same
        // size. Multisampled textures can't be filled this way.
        ok = d.Width == format_.width && d.Height == format_.height && d.Format == DXGI_FORMAT_R8G8B8A8_UNORM &&
             d.SampleDesc.Count == 1 && d.Usage == D3D11_USAGE_DEFAULT;
        if (ok) context_->UpdateSubresource(texture, 0, nullptr, pixels, format_.pitch, 0);
        texture->Release();
    }
    resource->Release();
    return ok;
}

void VideoOutput::DrawFitted(ID3D11RenderTargetView* target, const std::optional<std::string>& aspect,
                             const std::string& transform) {
    const Orientation& orientation = OrientationOf(transform);
    // Fit the picture into the output, keeping its display aspect unless
    // the player asked for another one ("fill" stretches).
    float ow = static_cast<float>(output_width_), oh = static_cast<float>(output_height_);
    // The display aspect, from size and pixel shape: 720x576 with 16:15 pixels is 11520 / 8640, or
    // 4:3.
    float ratio = float(format_.width) * float(format_.sar_num) / (float(format_.height) * float(format_.sar_den));
    if (orientation.swaps_sides) ratio = 1.0f / ratio;
    bool fill = false;
    if (aspect) {
        unsigned a = 0, b = 0;
        // Replaces the ratio after the turn was applied, so "4:3" describes the picture as it is
        // shown. A text that can't be read, or one with a zero, keeps the picture's own ratio.
        if (*aspect == "fill")
            fill = true;
        else if (std::sscanf(aspect->c_str(), "%u:%u", &a, &b) == 2 && a && b)
            ratio = float(a) / float(b);
    }
    D3D11_VIEWPORT vp{0, 0, ow, oh, 0, 1};
    if (!fill && ratio > 0) {
        // An output wider than the picture gets bars left and right: 4:3 in 1920x1080 is 1440 wide
        // and starts at 240. Otherwise the bars go above and below.
        if (ow / oh > ratio) {
            vp.Width = oh * ratio;
            vp.TopLeftX = (ow - vp.Width) / 2;
        } else {
            vp.Height = ow / ratio;
            vp.TopLeftY = (oh - vp.Height) / 2;
        }
    }
    const float black[4] = {0, 0, 0, 1};
    // Clearing ignores the viewport, so it also paints the bars that the quad leaves free.
    context_->ClearRenderTargetView(target, black);
    const float viewport[4] = {vp.TopLeftX, vp.TopLeftY, vp.Width, vp.Height};
    DrawQuad(target, viewport, nullptr, pixel_shader_, orientation.m, view_);
}

void VideoOutput::DrawQuad(ID3D11RenderTargetView* target, const float viewport[4], ID3D11BlendState* blend,
                           ID3D11PixelShader* shader, const float orientation[4], ID3D11ShaderResourceView* view) {
    D3D11_VIEWPORT vp{viewport[0], viewport[1], viewport[2], viewport[3], 0, 1};
    // The context is shared with the player, which may have left anything bound, so the state the
    // quad depends on is set for each draw.
    context_->OMSetRenderTargets(1, &target, nullptr);
    context_->OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
    context_->OMSetDepthStencilState(nullptr, 0);
    context_->RSSetState(nullptr);
    context_->RSSetViewports(1, &vp);
    context_->IASetInputLayout(nullptr);
    context_->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    context_->VSSetShader(vertex_shader_, nullptr, 0);
    context_->PSSetShader(shader, nullptr, 0);
    // Picture and cue share this buffer, so it is filled again for each quad.
    context_->UpdateSubresource(orientation_, 0, nullptr, orientation, 0, 0);
    context_->VSSetConstantBuffers(0, 1, &orientation_);
    context_->PSSetShaderResources(0, 1, &view);
    context_->PSSetSamplers(0, 1, &sampler_);
    context_->Draw(4, 0);
    ID3D11ShaderResourceView* none = nullptr;
    // Unbound after the draw, so that the texture does not stay behind as a shader input in the
    // player's context.
    context_->PSSetShaderResources(0, 1, &none);
    if (blend) context_->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
}

// A picture the helper took back (it was late) fails the claim and is skipped.
void VideoOutput::Render(uint32_t generation, uint32_t slot, uint64_t) {
    // The first picture of a remembered format switches the output over. One that belongs to
    // neither format falls through to the check below and is dropped.
    if (generation != format_.generation && pending_.generation == generation) {
        Close();
        Open(pending_);
    }
    if (!open_ || !file_ || generation != format_.generation || slot >= wire::kVideoSlots) return;
    auto* header = static_cast<wire::VideoHeader*>(file_->data());
    uint32_t expected = wire::kSlotReady;
    if (!wire::SlotState(header, slot).compare_exchange_strong(expected, wire::kSlotReading)) return;

    bool resize;
    std::optional<std::string> aspect;
    std::function<std::optional<SubtitleText>()> subtitle_source;
    void* vout;
    {
        // Copied under one lock, so that sources and callbacks run without it. The plain vout
        // pointer stays good because Close runs from the same queue.
        std::lock_guard lock(mutex_);
        resize = size_changed_;
        aspect = aspect_;
        subtitle_source = subtitle_source_;
        vout = vout_ ? vout_->Object() : nullptr;
    }
    // The output's variable, which the player's wrapper sets through the
    // held output.
    std::string transform = TransformOfFilterChain(FilterChainOf(vout).value_or(std::string()));
    std::optional<SubtitleText> subtitle = subtitle_source ? subtitle_source() : std::nullopt;
    if (resize && !UpdateOutput()) {
        // The slot is freed before Close, which lets go of the shared file that the slot's state
        // lies in.
        wire::SlotState(header, slot).store(wire::kSlotFree);
        Close();
        return;
    }

    // Release order keeps the pixel reads ahead of the moment when the helper sees the slot as
    // free.
    auto release_slot = [&] { wire::SlotState(header, slot).store(wire::kSlotFree, std::memory_order_release); };
    if (!active_.make_current(active_.opaque, true)) return release_slot();
    ID3D11RenderTargetView* target = nullptr;
    if (!active_.select_plane(active_.opaque, 0, &target) || !target) {
        // Each successful make_current(true) is matched by a false, here and at the end.
        active_.make_current(active_.opaque, false);
        return release_slot();
    }
    const uint8_t* pixels = wire::VideoSlotPixels(file_->data(), slot);
    bool direct = UploadDirect(target, pixels, aspect, transform);
    if (!direct) context_->UpdateSubresource(texture_, 0, nullptr, pixels, format_.pitch, 0);
    // UpdateSubresource has taken its copy by the time it returns, so the helper gets the slot
    // back before the drawing starts.
    release_slot();
    if (!direct) DrawFitted(target, aspect, transform);
    if (subtitle) DrawSubtitle(target, *subtitle);

    void* more = nullptr;
    active_.select_plane(active_.opaque, 1, &more);  // one RGBA plane: expected to say no
    active_.make_current(active_.opaque, false);
    active_.swap(active_.opaque);
}

}  // namespace vlc_standin::dll

namespace vlc_standin::dll {

// One region of kind 1 (moved vertically by the player): centred near the
// bottom of the output. The composition callback, then the region
// callback, may edit it; the cue is drawn where they leave it, scaled to
// the size they leave.
void VideoOutput::DrawSubtitle(ID3D11RenderTargetView* target, const SubtitleText& subtitle) {
    if (subtitle.text.empty() || !output_width_ || !output_height_) return;
    const float scale = subtitle.scale > 0 ? subtitle.scale : 1.0f;
    // A sixteenth of the output's height, rounded: 1080 gives 67.5 and so 68 pixels at scale 1,
    // and never less than 8.
    const int font_px = std::max(8, static_cast<int>(float(output_height_) / 16.0f * scale + 0.5f));
    const int max_width = std::max(16, static_cast<int>(output_width_ * 9 / 10));
    // The bitmap is kept while text, font size and width limit stay the same, so a cue that spans
    // many pictures is rendered once.
    if (!cue_view_ || subtitle.text != cue_text_ || font_px != cue_font_px_ || max_width != cue_max_width_) {
        SafeRelease(cue_view_);
        SafeRelease(cue_texture_);
        cue_width_ = cue_height_ = 0;
        cue_text_ = subtitle.text;
        cue_font_px_ = font_px;
        cue_max_width_ = max_width;
        TextBitmap bitmap = RenderSubtitleText(subtitle.text, font_px, max_width);
        if (!bitmap.width || !bitmap.height) return;
        D3D11_TEXTURE2D_DESC td{};
        td.Width = bitmap.width;
        td.Height = bitmap.height;
        td.MipLevels = td.ArraySize = 1;
        td.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        td.SampleDesc.Count = 1;
        td.Usage = D3D11_USAGE_IMMUTABLE;
        td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // Rows are packed, four bytes to a pixel. The texture can't be changed later, so a new cue
        // gets a new one.
        D3D11_SUBRESOURCE_DATA data{bitmap.bgra.data(), bitmap.width * 4, 0};
        if (FAILED(device_->CreateTexture2D(&td, &data, &cue_texture_)) ||
            FAILED(device_->CreateShaderResourceView(cue_texture_, nullptr, &cue_view_))) {
            SafeRelease(cue_texture_);
            return;
        }
        cue_width_ = bitmap.width;
        cue_height_ = bitmap.height;
    }
    if (!cue_view_) return;

    libvlc_video_composition_region_t region{};
    const float margin = float(output_height_) / 20.0f;
    region.kind = 1;
    region.width = float(cue_width_);
    region.height = float(cue_height_);
    region.x = (float(output_width_) - region.width) / 2.0f;
    // On a 1080 high output the margin is 54, so a cue 80 high starts at 946 and its bottom_margin
    // is 134.
    region.y = float(output_height_) - region.height - margin;
    region.current_offset = region.y;
    region.bottom_margin = region.height + margin;
    region.picture_width = output_width_;
    region.picture_height = output_height_;
    CompositionCallbacks callbacks;
    {
        std::lock_guard lock(mutex_);
        callbacks = composition_;
    }
    if (callbacks.composition) callbacks.composition(callbacks.composition_opaque, &region);
    if (callbacks.region) callbacks.region(callbacks.region_opaque, &region);
    // Written as negations so that a NaN left by a callback is turned away along with zero and
    // negative sizes.
    if (!(region.width > 0) || !(region.height > 0)) return;

    const float viewport[4] = {region.x, region.y, region.width, region.height};
    // The cue stays upright even when the picture is turned, and a size changed by the callbacks
    // stretches the finished bitmap.
    DrawQuad(target, viewport, premultiplied_, region_shader_, kUpright.m, cue_view_);
}

}  // namespace vlc_standin::dll
