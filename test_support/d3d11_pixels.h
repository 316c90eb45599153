#pragma once

#include <d3d11.h>
#include <dxgi.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test_support {

// A hardware Direct3D 11 device and its immediate context for a test.
struct TestDevice {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    TestDevice() {
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                          nullptr, &context);
    }
    ~TestDevice() {
        if (context) context->Release();
        if (device) device->Release();
    }
    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;
};

// A CPU-readable copy of a texture made on `context`; null when it cannot
// be made. The caller releases it.
inline ID3D11Texture2D* CopyToStaging(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture) {
    D3D11_TEXTURE2D_DESC desc{};
    texture->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging))) return nullptr;
    context->CopyResource(staging, texture);
    return staging;
}

// The BGRA/RGBA pixel at (x, y) of a texture, read through a staging copy
// on `context`; 0xDEADBEEF when it cannot be read.
inline uint32_t ReadTexturePixel(ID3D11Device* device, ID3D11DeviceContext* context, ID3D11Texture2D* texture,
                                 uint32_t x = 0, uint32_t y = 0) {
    ID3D11Texture2D* staging = CopyToStaging(device, context, texture);
    if (!staging) return 0xDEADBEEF;
    uint32_t pixel = 0xDEADBEEF;
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        std::memcpy(&pixel, static_cast<const unsigned char*>(mapped.pData) + y * mapped.RowPitch + 4 * x, 4);
        context->Unmap(staging, 0);
    }
    staging->Release();
    return pixel;
}

// Every 32-bit pixel of a texture, row by row; empty when it cannot be read.
inline std::vector<uint32_t> ReadTexturePixels(ID3D11Device* device, ID3D11DeviceContext* context,
                                               ID3D11Texture2D* texture) {
    std::vector<uint32_t> pixels;
    ID3D11Texture2D* staging = CopyToStaging(device, context, texture);
    if (!staging) return pixels;
    D3D11_TEXTURE2D_DESC desc{};
    staging->GetDesc(&desc);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
        pixels.resize(static_cast<size_t>(desc.Width) * desc.Height);
        for (uint32_t row = 0; row < desc.Height; ++row) {
            std::memcpy(&pixels[static_cast<size_t>(row) * desc.Width],
                        static_cast<const unsigned char*>(mapped.pData) + row * mapped.RowPitch,
                        4 * static_cast<size_t>(desc.Width));
        }
        context->Unmap(staging, 0);
    }
    staging->Release();
    return pixels;
}

// Buffer 0 of a swap chain as R8G8B8A8 pixels read as little-endian
// uint32 (red in the low byte), row after row; false when it cannot be read.
// For a before-present hook, which holds the frame in that buffer.
inline bool ReadSwapChainPixels(IDXGISwapChain* swap_chain, ID3D11Device* device, ID3D11DeviceContext* context,
                                std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height) {
    ID3D11Texture2D* buffer = nullptr;
    if (!swap_chain || FAILED(swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), reinterpret_cast<void**>(&buffer))))
        return false;
    D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    *pixels = ReadTexturePixels(device, context, buffer);
    buffer->Release();
    if (pixels->empty()) return false;
    *width = desc.Width;
    *height = desc.Height;
    return true;
}

}  // namespace test_support
