// The renderer's start-up, resize and shutdown. UI thread (SetVideoWindowSize
// also on libVLC's output thread, through OnVideoWindow).
#include "player/playback/d3d11_renderer.h"

#include "player/platform/com_ptr.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/d3d11_renderer_internal.h"
#include "player/state/render_context.h"

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi.h>

#include <cfloat>
#include <cstring>
#include <mutex>
#include <stdexcept>

using player::platform::ExclusiveSrwLock;

using namespace d3d11_renderer_detail;

namespace {

// Positions are already in clip space, so the vertex shader applies no transform and only adds w =
// 1. The pixel shader returns the sampled colour unchanged, alpha included, and leaves any mixing
// to the blend state.
const char kQuadShader[] = R"(
struct VertexInput {
    float3 position : POSITION;
    float2 coordinate : TEXCOORD0;
};
struct PixelInput {
    float4 position : SV_POSITION;
    float4 coordinate : TEXCOORD0;
};
Texture2D picture : register(t0);
SamplerState picture_sampler : register(s0);
PixelInput VShader(VertexInput input) {
    PixelInput output;
    output.position.xyz = input.position;
    output.position.w = 1.0;
    output.coordinate.xy = input.coordinate;
    output.coordinate.zw = float2(0.0, 0.0);
    return output;
}
float4 PShader(PixelInput input) : SV_TARGET {
    float4 colour = picture.Sample(picture_sampler, input.coordinate.xy);
    return colour;
}
)";

using player::platform::ComPtr;
using player::platform::ReleaseCom;

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// Both shaders come from the one source text, chosen by entry point. The length leaves out the
// terminating null. A failure throws, so callers can use the returned blob without a check.
ComPtr<ID3DBlob> Compile(const char* entry, const char* profile) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> errors;
    if (FAILED(D3DCompile(kQuadShader, sizeof kQuadShader - 1, "quad", nullptr, nullptr, entry, profile, 0, 0, &code,
                          &errors)))
        Fail("Cannot compile the video quad shaders");
    return code;
}

// Overwrites back_buffer_view without releasing it, so the caller must have released the old view.
// The local buffer reference ends on return, leaving the view as the one reference made here that
// can block ResizeBuffers. The size is read from the buffer itself because DXGI picks it from the
// window.
bool CreateBackBufferView(RenderDevice& device) {
    ComPtr<ID3D11Texture2D> buffer;
    if (FAILED(device.swap_chain->GetBuffer(0, IID_PPV_ARGS(&buffer)))) return false;
    if (FAILED(device.device->CreateRenderTargetView(buffer.Get(), nullptr, &device.back_buffer_view))) {
        device.back_buffer_view = nullptr;
        return false;
    }
    D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    device.backbuffer_width = desc.Width;
    device.backbuffer_height = desc.Height;
    return true;
}

void CreatePipeline(RenderDevice& device) {
    const ComPtr<ID3DBlob> vertex_code = Compile("VShader", "vs_4_0");
    const ComPtr<ID3DBlob> pixel_code = Compile("PShader", "ps_4_0");
    // Must match the vertices in kFullQuad: three position floats at byte 0, then two texture
    // floats, which the append flag places at byte 12.
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    // The chain stops at the first failure. The input layout needs the vertex shader's bytecode
    // because Direct3D checks the elements against that shader's input signature.
    const bool created =
        SUCCEEDED(device.device->CreateVertexShader(vertex_code->GetBufferPointer(), vertex_code->GetBufferSize(),
                                                    nullptr, &device.quad_vertex_shader)) &&
        SUCCEEDED(device.device->CreatePixelShader(pixel_code->GetBufferPointer(), pixel_code->GetBufferSize(),
                                                   nullptr, &device.quad_pixel_shader)) &&
        SUCCEEDED(device.device->CreateInputLayout(layout, 2, vertex_code->GetBufferPointer(),
                                                   vertex_code->GetBufferSize(), &device.quad_input_layout));
    if (!created) Fail("Cannot create the video quad shaders");

    D3D11_BUFFER_DESC vertices{};
    vertices.ByteWidth = 4 * kQuadStride;
    // Dynamic usage with CPU write access is what permits the WRITE_DISCARD maps here and in
    // BuildVideoQuad.
    vertices.Usage = D3D11_USAGE_DYNAMIC;
    vertices.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    vertices.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    const D3D11_SUBRESOURCE_DATA full_quad{kFullQuad, 0, 0};
    device.quad_stride = kQuadStride;
    // Starts as a copy of the vertex description, so the index buffer is dynamic too; just the
    // size and bind flag differ.
    D3D11_BUFFER_DESC indices = vertices;
    indices.ByteWidth = sizeof kQuadIndices;
    indices.BindFlags = D3D11_BIND_INDEX_BUFFER;
    device.quad_index_count = kQuadIndexCount;
    // video_vertices starts with the full quad, so it can be drawn before BuildVideoQuad has run.
    // quad_vertices starts without data, and the indices are filled through the map below.
    if (FAILED(device.device->CreateBuffer(&vertices, &full_quad, &device.video_vertices)) ||
        FAILED(device.device->CreateBuffer(&vertices, nullptr, &device.quad_vertices)) ||
        FAILED(device.device->CreateBuffer(&indices, nullptr, &device.quad_indices)))
        Fail("Cannot create the video quad buffers");
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(device.context->Map(device.quad_indices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        Fail("Cannot create the video quad buffers");
    std::memcpy(mapped.pData, kQuadIndices, sizeof kQuadIndices);
    device.context->Unmap(device.quad_indices, 0);

    ID3D11DeviceContext* context = device.context;
    // Bound once and left on the immediate context. RenderSwapchainFrame sets none of this before
    // its DrawIndexed, so code that binds other buffers or shaders has to put these back. R16_UINT
    // requires kQuadIndices to hold 16-bit values.
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->IASetInputLayout(device.quad_input_layout);
    const UINT stride = kQuadStride;
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &device.video_vertices, &stride, &offset);
    context->IASetIndexBuffer(device.quad_indices, DXGI_FORMAT_R16_UINT, 0);
    context->VSSetShader(device.quad_vertex_shader, nullptr, 0);
    context->PSSetShader(device.quad_pixel_shader, nullptr, 0);

    D3D11_SAMPLER_DESC sampler{};
    sampler.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    // Clamping keeps linear filtering at the picture's border from mixing in texels of the
    // opposite edge.
    sampler.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = FLT_MAX;
    if (FAILED(device.device->CreateSamplerState(&sampler, &device.quad_sampler)))
        Fail("Cannot create the video quad sampler");
    context->PSSetSamplers(0, 1, &device.quad_sampler);

    // The overlay panels are premultiplied.
    D3D11_BLEND_DESC blend{};
    // The colour is already multiplied by its alpha, so the source factor is one. White at alpha
    // 0.5 is stored as 0.5; over a background of 0.2 it gives 0.5 + 0.2 * (1 - 0.5) = 0.6.
    // IndependentBlendEnable stays off, so this first entry governs all targets.
    D3D11_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
    target.BlendEnable = TRUE;
    target.SrcBlend = D3D11_BLEND_ONE;
    target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    target.BlendOp = D3D11_BLEND_OP_ADD;
    target.SrcBlendAlpha = D3D11_BLEND_ONE;
    target.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
    target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
    if (FAILED(device.device->CreateBlendState(&blend, &device.overlay_blend)))
        Fail("Cannot create the overlay blend state");
}

// An immediate context may not be used by two threads at once; this makes Direct3D serialise the
// calls. It guards single calls, not sequences, so a whole frame still needs render_lock. If the
// interface is missing, nothing is changed.
void SetMultithreadProtected(ID3D11Device* device) {
    ComPtr<ID3D10Multithread> multithread;
    if (SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(&multithread)))) multithread->SetMultithreadProtected(TRUE);
}

void ReleaseRenderDevice(RenderDevice& device) noexcept {
    ReleaseCom(device.overlay_blend);
    ReleaseCom(device.quad_sampler);
    ReleaseCom(device.quad_input_layout);
    ReleaseCom(device.quad_vertex_shader);
    ReleaseCom(device.quad_pixel_shader);
    ReleaseCom(device.quad_indices);
    ReleaseCom(device.video_vertices);
    ReleaseCom(device.quad_vertices);
    ReleaseCom(device.swap_chain);
    ReleaseCom(device.back_buffer_view);
    ReleaseCom(device.context);
    ReleaseCom(device.device);
    // Clears sizes and counts as well as pointers, so the null checks in RenderSwapchainFrame and
    // ResizeSwapChain turn later calls away.
    device = RenderDevice{};
}

// Applies a size to the client size, the output size and the published
// parameters, and reports it to libVLC. Caller holds output_size_lock.
void ApplyVideoWindowSizeLocked(render_context* context, uint32_t width, uint32_t height) {
    // Each side falls back on its own: 0 x 600 becomes 1280 x 600, not 1280 x 720.
    if (width == 0) width = 1280;
    if (height == 0) height = 720;
    context->client_width = width;
    context->client_height = height;
    context->video_output_width = width;
    context->video_output_height = height;
    {
        // Readers of render_params take this mutex rather than output_size_lock. The block ends
        // before the report, so the callback runs without it.
        std::lock_guard lock(context->render_params.mutex);
        context->render_params.video_window_width = static_cast<float>(width);
        context->render_params.video_window_height = static_cast<float>(height);
    }
    const player_core::OutputWindowReport& report = context->output_window_report;
    // Runs with output_size_lock held. An SRW lock is not recursive, so the callback must not call
    // SetVideoWindowSize on this thread.
    if (report.report_size != nullptr) report.report_size(report.report_opaque, width, height);
}

}  // namespace

void InitializeD3DRenderer(render_context* context) {
    if (context == nullptr) return;
    // Auto-reset and initially unsignalled: one wait uses up the signal, and several signals
    // raised before that wait give a single wake-up.
    context->frame_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (context->frame_wake_event == nullptr) Fail("Cannot create video frame wake event");

    RenderDevice& device = context->render_device;
    // Width and height stay 0, so DXGI takes them from the window's client area. The flip model
    // needs at least two buffers and does not allow multisampling, hence a BufferCount of 2 and a
    // sample count of 1.
    DXGI_SWAP_CHAIN_DESC chain{};
    chain.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    chain.SampleDesc.Count = 1;
    chain.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chain.BufferCount = 2;
    chain.OutputWindow = context->main_hwnd;
    chain.Windowed = TRUE;
    chain.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    if (FAILED(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                             D3D11_SDK_VERSION, &chain, &device.swap_chain, &device.device, nullptr,
                                             &device.context)))
        Fail("Cannot create the Direct3D 11 render device");
    ComPtr<IDXGIDevice1> dxgi_device;
    // Lets at most one frame queue up, so a new picture or panel shows sooner than with DXGI's
    // default of three. A refusal is ignored because it affects latency alone.
    if (SUCCEEDED(device.device->QueryInterface(IID_PPV_ARGS(&dxgi_device)))) dxgi_device->SetMaximumFrameLatency(1);
    SetMultithreadProtected(device.device);
    SetViewport(device.context, context->client_width, context->client_height);

    // libVLC gets a device of its own, so its work does not share an immediate context with the
    // render thread. Pictures cross between the two through textures guarded by a keyed mutex,
    // which RenderSwapchainFrame acquires.
    DecodeDevice& decode = context->decode_device;
    HRESULT created = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                        D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                        &decode.device, nullptr, &decode.context);
    if (FAILED(created)) Fail("Cannot create the Direct3D 11 decode device");
    SetMultithreadProtected(decode.device);

    // Needs the swap chain from above. The pipeline and the visualisation come last because both
    // create their objects on the render device.
    if (!CreateBackBufferView(device)) Fail("Cannot create the swap chain's render target");
    device.context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
    CreatePipeline(device);
    if (!context->visualization_renderer.Initialize(device.device))
        Fail("Cannot initialize D3D11 audio visualization renderer");
}

void ResizeSwapChain(render_context* context) {
    if (context == nullptr) return;
    RenderDevice& device = context->render_device;
    if (device.swap_chain == nullptr || device.back_buffer_view == nullptr || context->client_width == 0 ||
        context->client_height == 0)
        return;
    {
        // Waits for a frame in progress, since the view and buffers replaced below are what
        // RenderSwapchainFrame draws into.
        ExclusiveSrwLock render(&context->render_lock);
        // A view still bound to the context keeps the buffers referenced.
        device.context->OMSetRenderTargets(0, nullptr, nullptr);
        ReleaseCom(device.back_buffer_view);
        // The zeros and UNKNOWN keep the buffer count and format and take the size from the
        // window's client area. The call fails while any reference to a back buffer remains, so
        // the unbinding and release above must come first.
        bool resized = SUCCEEDED(device.swap_chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0));
        // On failure the old buffers stay; a new view of them keeps drawing.
        if (!CreateBackBufferView(device)) resized = false;
        if (device.back_buffer_view != nullptr) {
            // The window may have changed again since client_width was set, so after a successful
            // resize the real buffer size replaces it. After a failure the stored client size is
            // left alone and the viewport follows the buffers that are there.
            if (resized) {
                context->client_width = device.backbuffer_width;
                context->client_height = device.backbuffer_height;
            }
            device.context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
            SetViewport(device.context, device.backbuffer_width, device.backbuffer_height);
        }
    }
    // Done whether or not the resize worked, so a failed one is not retried until the flag is
    // raised again. The restart flag is used up by the next Present in RenderSwapchainFrame.
    context->swap_chain_resize_pending = 0;
    context->present_restart_pending = 1;
    context->last_resize_tick = GetTickCount64();
}

void SetVideoWindowSize(render_context* context, uint32_t width, uint32_t height) {
    if (context == nullptr) return;
    // The UI thread and libVLC's output thread both come here. The lock keeps width, height and
    // the report to libVLC together, so two sizes cannot interleave.
    ExclusiveSrwLock size(&context->output_size_lock);
    ApplyVideoWindowSizeLocked(context, width, height);
}

void PublishRenderParams(render_context* context) {
    if (context == nullptr) return;
    // One lock covers all the fields, so a reader holding it never sees a new zoom rectangle with
    // an old subtitle position. The window size in the same structure is written by
    // ApplyVideoWindowSizeLocked instead.
    std::lock_guard lock(context->render_params.mutex);
    context->render_params.full_screen = context->full_screen;
    context->render_params.subtitle_position = context->settings.VerticalPercent;
    for (int i = 0; i < 4; ++i) context->render_params.zoom_rect[i] = static_cast<float>(context->video_zoom_rect[i]);
}

void ShutdownD3DRenderer(render_context* context) {
    if (context == nullptr) return;
    // RenderThread waits on this handle, so that thread must have ended before it is closed.
    if (context->frame_wake_event != nullptr) {
        CloseHandle(context->frame_wake_event);
        context->frame_wake_event = nullptr;
    }
    context->visualization_renderer.Release();
    // Frames, preview and panels go before the render device, which is released last. No lock is
    // taken here: the order relies on the render thread and the video output having stopped.
    ReleaseVideoFrames(context);
    ReleaseCom(context->decode_device.context);
    ReleaseCom(context->decode_device.device);
    ReleaseCom(context->preview_view);
    ReleaseCom(context->preview_texture);
    ReleaseCom(context->preview_mutex);
    context->preview_handle = nullptr;
    context->preview_width = 0;
    context->preview_height = 0;
    for (OverlayPanel& panel : context->overlay_panels) {
        ReleaseCom(panel.texture_view);
        ReleaseCom(panel.texture);
        panel.texture_width = 0;
        panel.texture_height = 0;
    }
    ReleaseRenderDevice(context->render_device);
}
