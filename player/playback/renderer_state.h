#pragma once

// The renderer's devices and its shared video frames. Plain records: all
// zero means nothing created. The renderer creates and releases what they
// point at.

#include <windows.h>

#include <cstdint>

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11RenderTargetView;
struct ID3D11ShaderResourceView;
struct ID3D11Texture2D;
struct IDXGIKeyedMutex;
struct IDXGISwapChain;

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
};
