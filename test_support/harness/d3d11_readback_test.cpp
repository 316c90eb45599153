// Renders a known colour through a compiled pixel shader into a texture and
// reads it back: the Direct3D 11 path of the test machine works end to end.
#include <windows.h>
#include <d3d11.h>
#include <d3dcompiler.h>

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <cstring>
#include <string>

namespace {

using Microsoft::WRL::ComPtr;

// One oversized triangle covers the target without a vertex buffer: ids 0, 1 and 2 give the clip
// positions (-1, 1), (3, 1) and (-1, -3).
const char kShader[] = R"(
struct VsOut {
    float4 position : SV_POSITION;
};

VsOut vs_main(uint id : SV_VertexID) {
    VsOut o;
    float2 uv = float2((id << 1) & 2, id & 2);
    o.position = float4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
    return o;
}

cbuffer Colour : register(b0) {
    float4 colour;
};

float4 ps_main(VsOut i) : SV_TARGET {
    return colour;
}
)";

ComPtr<ID3DBlob> Compile(const char* entry, const char* target) {
    ComPtr<ID3DBlob> code;
    ComPtr<ID3DBlob> errors;
    // The length leaves out the literal's terminating null.
    HRESULT hr = D3DCompile(kShader, sizeof kShader - 1, "harness", nullptr, nullptr, entry, target, 0, 0,
                            &code, &errors);
    std::string message = errors.Get() ? std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                                 errors->GetBufferSize())
                                   : std::string();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void; the test
    // checks the returned blob for null instead.
    EXPECT_TRUE(SUCCEEDED(hr)) << entry << ": " << message;
    return code;
}

TEST(Direct3D11Harness, RendersAndReadsBackAShaderColour) {
    ComPtr<ID3D11Device> device;
    ComPtr<ID3D11DeviceContext> context;
    D3D_FEATURE_LEVEL level{};
    // Asks for a hardware driver with no fallback, so a machine without one fails at the next
    // check.
    HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                   &device, &level, &context);
    ASSERT_TRUE(SUCCEEDED(hr)) << std::hex << hr;
    // The 4_0 shader profiles used below need at least this level.
    EXPECT_GE(level, D3D_FEATURE_LEVEL_10_0);

    const UINT size = 8;
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = size;
    desc.Height = size;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // A plain UNORM format stores the colour linearly; an sRGB one would change the middle value
    // expected at the end.
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_RENDER_TARGET;
    ComPtr<ID3D11Texture2D> target;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &target)));
    ComPtr<ID3D11RenderTargetView> rtv;
    ASSERT_TRUE(SUCCEEDED(device->CreateRenderTargetView(target.Get(), nullptr, &rtv)));

    ComPtr<ID3DBlob> vs_code = Compile("vs_main", "vs_4_0");
    ComPtr<ID3DBlob> ps_code = Compile("ps_main", "ps_4_0");
    ASSERT_NE(vs_code.Get(), nullptr);
    ASSERT_NE(ps_code.Get(), nullptr);
    ComPtr<ID3D11VertexShader> vs;
    ComPtr<ID3D11PixelShader> ps;
    ASSERT_TRUE(SUCCEEDED(device->CreateVertexShader(vs_code->GetBufferPointer(), vs_code->GetBufferSize(), nullptr, &vs)));
    ASSERT_TRUE(SUCCEEDED(device->CreatePixelShader(ps_code->GetBufferPointer(), ps_code->GetBufferSize(), nullptr, &ps)));

    const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    D3D11_BUFFER_DESC cb_desc{};
    // A constant buffer's size must be a multiple of 16 bytes; four floats are exactly 16.
    cb_desc.ByteWidth = sizeof colour;
    cb_desc.Usage = D3D11_USAGE_DEFAULT;
    cb_desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    D3D11_SUBRESOURCE_DATA cb_data{colour, 0, 0};
    ComPtr<ID3D11Buffer> cb;
    ASSERT_TRUE(SUCCEEDED(device->CreateBuffer(&cb_desc, &cb_data, &cb)));

    const float black[4] = {0, 0, 0, 0};
    // Starts from all zeros, so a draw that paints nothing fails the red and alpha checks.
    context->ClearRenderTargetView(rtv.Get(), black);
    ID3D11RenderTargetView* rtvs[] = {rtv.Get()};
    context->OMSetRenderTargets(1, rtvs, nullptr);
    // Without a viewport nothing would be rasterized.
    D3D11_VIEWPORT viewport{0, 0, float(size), float(size), 0, 1};
    context->RSSetViewports(1, &viewport);
    // The three vertices run clockwise on screen, which the default rasterizer state takes as
    // front facing and does not cull.
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    ID3D11Buffer* cbs[] = {cb.Get()};
    context->PSSetConstantBuffers(0, 1, cbs);
    context->Draw(3, 0);

    // A default-usage texture can't be mapped for reading here, so the pixels go through a staging
    // copy. CopyResource needs matching size and format, hence the reused description; staging
    // textures allow no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Texture2D> staging;
    ASSERT_TRUE(SUCCEEDED(device->CreateTexture2D(&desc, nullptr, &staging)));
    context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Map waits until the GPU has finished the draw and the copy.
    ASSERT_TRUE(SUCCEEDED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped)));
    // Rows may be padded beyond 8 * 4 = 32 bytes, so the row offset uses RowPitch. The pixel read
    // is (4, 4).
    const auto* row = static_cast<const unsigned char*>(mapped.pData) + mapped.RowPitch * (size / 2);
    unsigned char pixel[4];
    std::memcpy(pixel, row + 4 * (size / 2), 4);
    context->Unmap(staging.Get(), 0);

    EXPECT_EQ(pixel[0], 255);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128.
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);
}

}  // namespace
