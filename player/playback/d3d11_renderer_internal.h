#pragma once

// What the renderer's three parts share: the textured quad and the
// viewport. Not for other code.

#include <d3d11.h>

#include <cstdint>

namespace d3d11_renderer_detail {

inline constexpr uint32_t kQuadStride = 20;
inline constexpr uint32_t kQuadIndexCount = 6;
inline constexpr uint16_t kQuadIndices[kQuadIndexCount] = {3, 1, 0, 2, 1, 3};

// Positions in clip space, texture coordinates with (0, 0) at the top left:
// bottom-left, bottom-right, top-right, top-left.
inline constexpr float kFullQuad[20] = {
    -1.0f, -1.0f, 0.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 0.0f, 1.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 1.0f, 0.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f, 0.0f,
};

inline void SetViewport(ID3D11DeviceContext* context, uint32_t width, uint32_t height) {
    D3D11_VIEWPORT viewport{};
    viewport.Width = static_cast<float>(width);
    viewport.Height = static_cast<float>(height);
    viewport.MinDepth = 0.0f;
    viewport.MaxDepth = 0.0f;
    context->RSSetViewports(1, &viewport);
}

}  // namespace d3d11_renderer_detail
