#pragma once

// The renderer's devices and its shared video frames. Plain records: all
// zero means nothing created. The renderer creates and releases what they
// point at.

#include <windows.h>
#include <dxgiformat.h>

#include <cstdint>

struct ID3D11BlendState;
struct ID3D11Buffer;
struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11InputLayout;
struct ID3D11PixelShader;
struct ID3D11SamplerState;
struct ID3D11VertexShader;
struct ID3D11RenderTargetView;
struct ID3D11ShaderResourceView;
struct ID3D11Texture2D;
struct IDXGIKeyedMutex;
struct IDXGISwapChain;
struct render_context;

// The device libVLC decodes and renders on; its immediate context is handed
// to libVLC.
struct DecodeDevice {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
};

// The device that owns the main window's swap chain; the render thread
// draws with it.
struct RenderDevice {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* swap_chain = nullptr;
    ID3D11RenderTargetView* back_buffer_view = nullptr;  // swap-chain buffer 0
    uint32_t backbuffer_width = 0;                       // after the last resize
    uint32_t backbuffer_height = 0;

    // The textured-quad pipeline, shared by the video, overlay and preview
    // drawing. Vertex: position (3 floats) and texture coordinate (2 floats).
    ID3D11VertexShader* quad_vertex_shader = nullptr;
    ID3D11PixelShader* quad_pixel_shader = nullptr;
    ID3D11InputLayout* quad_input_layout = nullptr;
    uint32_t quad_stride = 0;                 // 20
    ID3D11Buffer* video_vertices = nullptr;   // 4 vertices of the video picture
    ID3D11Buffer* quad_vertices = nullptr;    // 4 vertices of an overlay or the preview
    uint32_t quad_index_count = 0;            // 6
    ID3D11Buffer* quad_indices = nullptr;     // 3, 1, 0, 2, 1, 3
    ID3D11SamplerState* quad_sampler = nullptr;
    ID3D11BlendState* overlay_blend = nullptr;  // premultiplied alpha; set around overlay draws
};

// One video picture shared between the two devices.
struct VideoFrameTexture {
    ID3D11Texture2D* decode_texture = nullptr;        // opened on the DecodeDevice
    ID3D11RenderTargetView* decode_target = nullptr;  // given to libVLC
    HANDLE shared_handle = nullptr;                   // NT handle of the shared texture
    ID3D11Texture2D* render_texture = nullptr;        // created on the RenderDevice, its owner
    ID3D11ShaderResourceView* render_view = nullptr;  // sampled by the render thread
    IDXGIKeyedMutex* decode_mutex = nullptr;
    IDXGIKeyedMutex* render_mutex = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;

    // Creates both textures on the context's render and decode devices
    // (shared zero-copy where the platform can, else a copying pair). Any
    // failure returns false; the caller releases.
    static bool Create(render_context& context, VideoFrameTexture& frame, DXGI_FORMAT format, uint32_t width,
                       uint32_t height);
    // Releases the six interfaces, closes the handle and zeroes the record.
    static void Release(VideoFrameTexture& frame) noexcept;
};
