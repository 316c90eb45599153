#include "player/playback/d3d11_renderer.h"

#include "player/state/render_context.h"
#include "player/playback/frame_texture.h"
#include "player/playback/overlay_compositing.h"
#include "player/platform/srw_lock_guard.h"

#include <d3d11.h>
#include <d3dcompiler.h>
#include <dxgi.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

constexpr uint32_t kQuadStride = 20;
constexpr uint32_t kQuadIndexCount = 6;
constexpr uint16_t kQuadIndices[kQuadIndexCount] = {3, 1, 0, 2, 1, 3};

// Positions in clip space, texture coordinates with (0, 0) at the top left:
// bottom-left, bottom-right, top-right, top-left.
constexpr float kFullQuad[20] = {
    -1.0f, -1.0f, 0.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 0.0f, 1.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 1.0f, 0.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f, 0.0f,
};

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

std::atomic<BeforePresentHook> before_present_hook{nullptr};
std::atomic<void*> before_present_user{nullptr};

template <typename T>
void ReleaseObject(T*& object) noexcept {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

render_context* FromOpaque(void* opaque) { return static_cast<render_context*>(opaque); }

// libVLC calls the video output callbacks on its own threads: nothing may
// escape them. A body that throws gives `failed`.
template <typename Result, typename Body>
Result Guarded(Result failed, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

template <typename Body>
void Guarded(Body&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// One frame of the render thread; a frame that fails is logged and skipped.
void RenderFrameGuarded(render_context* context) noexcept {
    try {
        RenderSwapchainFrame(context);
    } catch (const std::exception& error) {
        char line[256];
        std::snprintf(line, sizeof line, "DEVUrorov: render frame skipped: %s\n", error.what());
        OutputDebugStringA(line);
    } catch (...) {
        OutputDebugStringA("DEVUrorov: render frame skipped\n");
    }
}

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

ID3DBlob* Compile(const char* entry, const char* profile) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT result = D3DCompile(kQuadShader, sizeof kQuadShader - 1, "quad", nullptr, nullptr, entry, profile,
                                      0, 0, &code, &errors);
    ReleaseObject(errors);
    if (FAILED(result)) {
        ReleaseObject(code);
        Fail("Cannot compile the video quad shaders");
    }
    return code;
}

void SetViewport(ID3D11DeviceContext* context, uint32_t width, uint32_t height) {
    D3D11_VIEWPORT viewport{};
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 0.0f;
    context->RSSetViewports(1, &viewport);
}

bool CreateBackBufferView(RenderDevice& device) {
    ID3D11Texture2D* buffer = nullptr;
    if (FAILED(device.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))))
        return false;
    const HRESULT result = device.device->CreateRenderTargetView(buffer, nullptr, &device.back_buffer_view);
    D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    buffer->Release();
    if (FAILED(result)) {
        device.back_buffer_view = nullptr;
        return false;
    }
    device.backbuffer_width = desc.Width;
    device.backbuffer_height = desc.Height;
    return true;
}

void CreatePipeline(RenderDevice& device) {
    ID3DBlob* vertex_code = Compile("VShader", "vs_4_0");
    ID3DBlob* pixel_code = nullptr;
    try {
        pixel_code = Compile("PShader", "ps_4_0");
    } catch (...) {
        vertex_code->Release();
        throw;
    }
    const D3D11_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    const bool created =
        SUCCEEDED(device.device->CreateVertexShader(vertex_code->GetBufferPointer(), vertex_code->GetBufferSize(),
                                                    nullptr, &device.quad_vertex_shader)) &&
        SUCCEEDED(device.device->CreatePixelShader(pixel_code->GetBufferPointer(), pixel_code->GetBufferSize(),
                                                   nullptr, &device.quad_pixel_shader)) &&
        SUCCEEDED(device.device->CreateInputLayout(layout, 2, vertex_code->GetBufferPointer(),
                                                   vertex_code->GetBufferSize(), &device.quad_input_layout));
    vertex_code->Release();
    pixel_code->Release();
    if (!created) Fail("Cannot create the video quad shaders");

    D3D11_BUFFER_DESC vertices{};
    vertices.ByteWidth = 4 * kQuadStride;
    vertices.Usage = D3D11_USAGE_DYNAMIC;
    vertices.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    vertices.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    const D3D11_SUBRESOURCE_DATA full_quad{kFullQuad, 0, 0};
    device.quad_stride = kQuadStride;
    D3D11_BUFFER_DESC indices = vertices;
    indices.ByteWidth = sizeof kQuadIndices;
    indices.BindFlags = D3D11_BIND_INDEX_BUFFER;
    device.quad_index_count = kQuadIndexCount;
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

void SetMultithreadProtected(ID3D11Device* device) {
    ID3D10Multithread* multithread = nullptr;
    if (SUCCEEDED(device->QueryInterface(__uuidof(ID3D10Multithread), reinterpret_cast<void**>(&multithread)))) {
        multithread->SetMultithreadProtected(TRUE);
        multithread->Release();
    }
}

void ReleaseRenderDevice(RenderDevice& device) noexcept {
    ReleaseObject(device.overlay_blend);
    ReleaseObject(device.quad_sampler);
    ReleaseObject(device.quad_input_layout);
    ReleaseObject(device.quad_vertex_shader);
    ReleaseObject(device.quad_pixel_shader);
    ReleaseObject(device.quad_indices);
    ReleaseObject(device.video_vertices);
    ReleaseObject(device.quad_vertices);
    ReleaseObject(device.swap_chain);
    ReleaseObject(device.back_buffer_view);
    ReleaseObject(device.context);
    ReleaseObject(device.device);
    device = RenderDevice{};
}

// Applies a size to the client size, the output size and the published
// parameters, and reports it to libVLC. Caller holds output_size_lock.
void ApplyVideoWindowSizeLocked(render_context* context, uint32_t width, uint32_t height) {
    if (width == 0) width = 1280;
    if (height == 0) height = 720;
    context->client_width = width;
    context->client_height = height;
    context->video_output_width = width;
    context->video_output_height = height;
    {
        std::lock_guard lock(context->render_params.mutex);
        context->render_params.video_window_width = static_cast<float>(width);
        context->render_params.video_window_height = static_cast<float>(height);
    }
    const player_core::OutputWindowReport& report = context->output_window_report;
    if (report.report_size != nullptr) report.report_size(report.report_opaque, width, height);
}

}  // namespace

bool VideoFrameTexture::Create(render_context& context, VideoFrameTexture& frame, DXGI_FORMAT format,
                               uint32_t width, uint32_t height) {
    return frame_texture::CreateVideoFrame(context.render_device.device, context.decode_device.device, format, width,
                                           height, frame_texture::Sharing::Automatic, &frame);
}

void SetBeforePresentHook(BeforePresentHook hook, void* user) {
    before_present_user = user;
    before_present_hook = hook;
}

void InitializeD3DRenderer(render_context* context) {
    if (context == nullptr) return;
    context->frame_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (context->frame_wake_event == nullptr) Fail("Cannot create video frame wake event");

    RenderDevice& device = context->render_device;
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
    IDXGIDevice1* dxgi_device = nullptr;
    if (SUCCEEDED(device.device->QueryInterface(__uuidof(IDXGIDevice1), reinterpret_cast<void**>(&dxgi_device)))) {
        dxgi_device->SetMaximumFrameLatency(1);
        dxgi_device->Release();
    }
    SetMultithreadProtected(device.device);
    SetViewport(device.context, context->client_width, context->client_height);

    DecodeDevice& decode = context->decode_device;
    HRESULT created = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                        D3D11_CREATE_DEVICE_VIDEO_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                        &decode.device, nullptr, &decode.context);
    if (FAILED(created)) Fail("Cannot create the Direct3D 11 decode device");
    SetMultithreadProtected(decode.device);

    if (!CreateBackBufferView(device)) Fail("Cannot create the swap chain's render target");
    device.context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
    CreatePipeline(device);
    if (!context->visualization_renderer.Initialize(device.device))
        Fail("Cannot initialize D3D11 audio visualization renderer");
}

void BuildVideoQuad(render_context* context) {
    if (context == nullptr || context->render_device.video_vertices == nullptr) return;
    ID3D11DeviceContext* device_context = context->render_device.context;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(device_context->Map(context->render_device.video_vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
        return;
    std::memcpy(mapped.pData, kFullQuad, sizeof kFullQuad);
    device_context->Unmap(context->render_device.video_vertices, 0);
}

void RenderSwapchainFrame(render_context* context) {
    if (context == nullptr) return;
    RenderDevice& device = context->render_device;
    const uint32_t width = context->client_width;
    const uint32_t height = context->client_height;
    if (device.swap_chain == nullptr || device.back_buffer_view == nullptr || width == 0 || height == 0) return;

    ExclusiveSrwLock render(&context->render_lock);
    std::unique_lock frames(context->video_frame_mutex, std::try_to_lock);
    if (!frames.owns_lock()) return;
    VideoFrameTexture& front = context->front_frame;
    const bool with_video = context->video_frame_available != 0 && front.render_view != nullptr;
    if (with_video && (front.render_mutex == nullptr || front.render_mutex->AcquireSync(0, 0) != S_OK)) return;
    ID3D11DeviceContext* device_context = device.context;
    SetViewport(device_context, width, height);
    device_context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device_context->ClearRenderTargetView(device.back_buffer_view, black);
    if (with_video) {
        device_context->PSSetShaderResources(0, 1, &front.render_view);
        BuildVideoQuad(context);
        device_context->DrawIndexed(kQuadIndexCount, 0, 0);
        // No view of a texture the other device may own stays bound.
        ID3D11ShaderResourceView* none = nullptr;
        device_context->PSSetShaderResources(0, 1, &none);
        front.render_mutex->ReleaseSync(0);
    }
    frames.unlock();

    const int32_t kind = context->visualization_kind;
    if (!with_video && kind != 0) {
        const AudioSpectrumSnapshot snapshot = context->audio_tap.GetSnapshot();
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        context->visualization_renderer.Draw(device_context, kind, snapshot, static_cast<float>(width),
                                             static_cast<float>(height), now);
    } else {
        context->visualization_renderer.Reset();
    }

    RefreshOverlayLayers(context, &kOverlayTextureCallbacks);
    DrawOverlayLayers(context, &kOverlayTextureCallbacks);
    DrawPreviewImage(context);

    const BeforePresentHook hook = before_present_hook;
    if (hook != nullptr) hook(context, before_present_user);
    const UINT flags = context->present_restart_pending ? DXGI_PRESENT_RESTART : 0;
    context->present_restart_pending = 0;
    device.swap_chain->Present(0, flags);
}

DWORD WINAPI RenderThread(LPVOID parameter) {
    render_context* context = static_cast<render_context*>(parameter);
    if (context == nullptr) return 0;
    while (WaitForSingleObject(context->render_stop_event, 0) != WAIT_OBJECT_0) {
        if (context->frame_pending != 0) {
            Sleep(1);
            continue;
        }
        if (context->render_device.swap_chain == nullptr || context->render_device.back_buffer_view == nullptr) {
            Sleep(10);
            continue;
        }
        context->rendering = 1;
        if (context->frame_pending != 0) {
            context->rendering = 0;
            Sleep(1);
            continue;
        }
        RenderFrameGuarded(context);
        context->rendering = 0;
        const HANDLE events[2] = {context->render_stop_event, context->frame_wake_event};
        WaitForMultipleObjects(context->frame_wake_event != nullptr ? 2 : 1, events, FALSE, 8);
    }
    return 0;
}

void ResizeSwapChain(render_context* context) {
    if (context == nullptr) return;
    RenderDevice& device = context->render_device;
    if (device.swap_chain == nullptr || device.back_buffer_view == nullptr || context->client_width == 0 ||
        context->client_height == 0)
        return;
    {
        ExclusiveSrwLock render(&context->render_lock);
        // A view still bound to the context keeps the buffers referenced.
        device.context->OMSetRenderTargets(0, nullptr, nullptr);
        ID3D11RenderTargetView* old_view = device.back_buffer_view;
        device.back_buffer_view = nullptr;
        old_view->Release();
        bool resized = SUCCEEDED(device.swap_chain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, 0));
        // On failure the old buffers stay; a new view of them keeps drawing.
        if (!CreateBackBufferView(device)) resized = false;
        if (device.back_buffer_view != nullptr) {
            if (resized) {
                context->client_width = device.backbuffer_width;
                context->client_height = device.backbuffer_height;
            }
            device.context->OMSetRenderTargets(1, &device.back_buffer_view, nullptr);
            SetViewport(device.context, device.backbuffer_width, device.backbuffer_height);
        }
    }
    context->swap_chain_resize_pending = 0;
    context->present_restart_pending = 1;
    context->last_resize_tick = GetTickCount64();
}

void SetVideoWindowSize(render_context* context, uint32_t width, uint32_t height) {
    if (context == nullptr) return;
    ExclusiveSrwLock size(&context->output_size_lock);
    ApplyVideoWindowSizeLocked(context, width, height);
}

void PublishRenderParams(render_context* context) {
    if (context == nullptr) return;
    std::lock_guard lock(context->render_params.mutex);
    context->render_params.full_screen = context->full_screen;
    context->render_params.subtitle_position = context->settings.VerticalPercent;
    for (int i = 0; i < 4; ++i) context->render_params.zoom_rect[i] = static_cast<float>(context->video_zoom_rect[i]);
}

void ReleaseVideoFrames(render_context* context) {
    if (context == nullptr) return;
    std::lock_guard renderer(context->renderer_mutex);
    std::lock_guard frames(context->video_frame_mutex);
    if (context->frame_keyed_mutex_held != 0) {
        if (context->back_frame.decode_mutex != nullptr) context->back_frame.decode_mutex->ReleaseSync(0);
        context->frame_keyed_mutex_held = 0;
    }
    VideoFrameTexture::Release(context->back_frame);
    VideoFrameTexture::Release(context->front_frame);
    context->frame_ready = 0;
    context->video_frame_available = 0;
}

void ShutdownD3DRenderer(render_context* context) {
    if (context == nullptr) return;
    if (context->frame_wake_event != nullptr) {
        CloseHandle(context->frame_wake_event);
        context->frame_wake_event = nullptr;
    }
    context->visualization_renderer.Release();
    ReleaseVideoFrames(context);
    ReleaseObject(context->decode_device.context);
    ReleaseObject(context->decode_device.device);
    ReleaseObject(context->preview_view);
    ReleaseObject(context->preview_texture);
    ReleaseObject(context->preview_mutex);
    context->preview_handle = nullptr;
    context->preview_width = 0;
    context->preview_height = 0;
    for (OverlayPanel& panel : context->overlay_panels) {
        ReleaseObject(panel.texture_view);
        ReleaseObject(panel.texture);
        panel.texture_width = 0;
        panel.texture_height = 0;
    }
    ReleaseRenderDevice(context->render_device);
}

bool OnVideoSetup(void** opaque, const libvlc_video_setup_device_cfg_t*,
                  libvlc_video_setup_device_info_t* out) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr || *opaque == nullptr || out == nullptr) return false;
        render_context* context = FromOpaque(*opaque);
        ID3D11DeviceContext* decode_context = context->decode_device.context;
        if (decode_context == nullptr) return false;
        decode_context->AddRef();
        out->d3d11.device_context = decode_context;
        out->d3d11.context_mutex = nullptr;
        return true;
    });
}

void OnVideoCleanup(void* opaque) noexcept {
    Guarded([&] {
        if (opaque == nullptr) return;
        ID3D11DeviceContext* decode_context = FromOpaque(opaque)->decode_device.context;
        if (decode_context != nullptr) decode_context->Release();
    });
}

void OnVideoWindow(void* opaque, libvlc_video_output_resize_cb report_size,
                   libvlc_video_output_mouse_move_cb report_mouse_move,
                   libvlc_video_output_mouse_press_cb report_mouse_pressed,
                   libvlc_video_output_mouse_release_cb report_mouse_released, void* report_opaque) noexcept {
    Guarded([&] {
        if (opaque == nullptr) return;
        render_context* context = FromOpaque(opaque);
        RECT client{};
        uint32_t width = 0;
        uint32_t height = 0;
        {
            ExclusiveSrwLock size(&context->output_size_lock);
            context->output_window_report.report_size = report_size;
            context->output_window_report.report_mouse_move = report_mouse_move;
            context->output_window_report.report_mouse_pressed = report_mouse_pressed;
            context->output_window_report.report_mouse_released = report_mouse_released;
            context->output_window_report.report_opaque = report_opaque;
            if (context->main_hwnd != nullptr && GetClientRect(context->main_hwnd, &client) &&
                client.right > client.left && client.bottom > client.top) {
                width = static_cast<uint32_t>(client.right - client.left);
                height = static_cast<uint32_t>(client.bottom - client.top);
            } else {
                const RenderDevice& device = context->render_device;
                width = context->client_width != 0 ? context->client_width.load() : device.backbuffer_width;
                height = context->client_height != 0 ? context->client_height.load() : device.backbuffer_height;
            }
        }
        SetVideoWindowSize(context, width, height);
    });
}

bool UpdateOutput(void* opaque, const libvlc_video_render_cfg_t* config, libvlc_video_output_cfg_t* output) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr || config == nullptr || output == nullptr) return false;
        render_context* context = FromOpaque(opaque);
        std::lock_guard renderer(context->renderer_mutex);
        std::lock_guard frames(context->video_frame_mutex);
        const uint32_t width = config->width != 0 ? config->width : 8;
        const uint32_t height = config->height != 0 ? config->height : 8;
        const VideoFrameTexture& back = context->back_frame;
        const bool reuse = back.render_texture != nullptr && back.decode_texture != nullptr &&
                           back.decode_target != nullptr && back.render_view != nullptr &&
                           back.decode_mutex != nullptr &&
                           back.render_mutex != nullptr && back.width == width && back.height == height &&
                           context->front_frame.render_texture != nullptr;
        if (!reuse) {
            ReleaseVideoFrames(context);
            if (!VideoFrameTexture::Create(*context, context->back_frame, DXGI_FORMAT_R8G8B8A8_UNORM, width, height) ||
                !VideoFrameTexture::Create(*context, context->front_frame, DXGI_FORMAT_R8G8B8A8_UNORM, width, height)) {
                ReleaseVideoFrames(context);
                return false;
            }
        }
        output->dxgi_format = libvlc_video_dxgi_format_R8G8B8A8_UNORM;
        output->full_range = true;
        output->colorspace = libvlc_video_colorspace_BT709;
        output->primaries = libvlc_video_primaries_BT709;
        output->transfer = libvlc_video_transfer_func_SRGB;
        output->orientation = libvlc_video_orient_top_left;
        return true;
    });
}

void OnVideoSwap(void* opaque) noexcept {
    Guarded([&] {
        if (opaque == nullptr) return;
        render_context* context = FromOpaque(opaque);
        std::lock_guard renderer(context->renderer_mutex);
        if (context->frame_ready == 0) return;
        {
            std::lock_guard frames(context->video_frame_mutex);
            context->frame_ready = 0;
            std::swap(context->back_frame, context->front_frame);
            context->video_frame_available = 1;
        }
        if (context->frame_wake_event != nullptr) SetEvent(context->frame_wake_event);
    });
}

bool OnVideoMakeCurrent(void* opaque, bool enter) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr) return false;
        render_context* context = FromOpaque(opaque);
        if (enter) {
            // Held until the leave call: libVLC draws the picture in between.
            std::unique_lock renderer(context->renderer_mutex);
            context->frame_ready = 0;
            {
                std::lock_guard lock(context->render_params.mutex);
                context->composition_params =
                    static_cast<const player_core::CompositionParams&>(context->render_params);
            }
            renderer.release();
            return true;
        }
        if (context->frame_keyed_mutex_held != 0) {
            IDXGIKeyedMutex* mutex = context->back_frame.decode_mutex;
            context->frame_ready = mutex != nullptr && mutex->ReleaseSync(0) == S_OK ? 1 : 0;
            context->frame_keyed_mutex_held = 0;
        }
        context->renderer_mutex.unlock();
        return true;
    });
}

bool OnVideoSelectPlane(void* opaque, size_t plane, void* output) noexcept {
    return Guarded(false, [&] {
        if (opaque == nullptr || output == nullptr) return false;
        render_context* context = FromOpaque(opaque);
        VideoFrameTexture& back = context->back_frame;
        if (plane != 0 || back.decode_target == nullptr || back.decode_mutex == nullptr) return false;
        if (context->frame_keyed_mutex_held == 0) {
            if (back.decode_mutex->AcquireSync(0, 1000) != S_OK) return false;
            context->frame_keyed_mutex_held = 1;
            const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (context->decode_device.context != nullptr)
                context->decode_device.context->ClearRenderTargetView(back.decode_target, black);
        }
        *static_cast<ID3D11RenderTargetView**>(output) = back.decode_target;
        return true;
    });
}

void ComposeSubtitleRegion(const player_core::CompositionParams& params, libvlc_video_composition_region_t* r) {
    if (r == nullptr) return;
    if (r->width <= 0.0f || r->height <= 0.0f || r->picture_width == 0 || r->picture_height == 0) return;
    if (r->kind == 1 || r->kind == 2) {
        const float extent = r->kind == 1 ? static_cast<float>(r->picture_height) : r->vertical_extent;
        const float available = std::max(extent - r->bottom_margin, 0.0f);
        const float half = std::min(available, extent / 2.0f);
        const float position = static_cast<float>(std::clamp(params.subtitle_position, 0, 100));
        const float target = params.subtitle_position <= 50 ? half * position / 50.0f
                                                            : half + (available - half) * (position - 50.0f) / 50.0f;
        if (r->kind == 1)
            r->y += target - r->current_offset;
        else
            r->y += r->base_offset + target - r->current_offset;
    }
    const float width = params.video_window_width;
    const float height = params.video_window_height;
    if (params.full_screen == 0 || !(width > 0.0f) || !(height > 0.0f) || r->kind == 1 || r->kind == 4) return;
    const float left = params.zoom_rect[0];
    const float top = params.zoom_rect[1];
    const float right = params.zoom_rect[2];
    const float bottom = params.zoom_rect[3];
    const float sx = 1.0f + (right - left) / width;
    const float sy = 1.0f + (bottom - top) / height;
    r->width *= sx;
    r->height *= sy;
    r->x = left * static_cast<float>(r->picture_width) / width + sx * r->x;
    r->y = top * static_cast<float>(r->picture_height) / height + sy * r->y;
}

void OnSubtitleComposition(void* opaque, libvlc_video_composition_region_t* region) noexcept {
    Guarded([&] {
        if (opaque == nullptr || region == nullptr) return;
        ComposeSubtitleRegion(FromOpaque(opaque)->composition_params, region);
    });
}
