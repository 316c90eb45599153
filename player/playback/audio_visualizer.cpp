/*
 * Turns audio band levels, channel RMS values and waveforms into coloured triangles and draws them
 * through a small Direct3D 11 pipeline. Draw runs BuildGeometry first, which advances the
 * smoothing state kept between frames and then emits shapes; lines and text end up in AddQuad, and
 * discs push their triangles directly. Draw then uploads the vertices, swaps in its own pipeline
 * state and puts the caller's back. Initialize must have succeeded before Draw can draw, while
 * BuildGeometry works without a device. Nothing tests depth, so shapes pushed later cover earlier
 * ones.
 */
#include "player/playback/audio_visualizer.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Six floats, 24 bytes. This is both the draw stride and the upload unit, so a change to the
// vertex struct must also change the input layout offsets in Initialize.
constexpr uint32_t kVertexBytes = sizeof(AudioVisualizerVertex);
// The vertex buffer grows in steps of this many bytes, about 2730 vertices, so that small changes
// in the vertex count rarely need a new buffer.
constexpr uint32_t kBufferStep = 65536;

// The vertex shader maps client pixels to clip space and flips y, because pixels count downwards.
// With a 900 by 500 viewport, pixel (450, 0) becomes (0, 1), the middle of the top edge. The
// second float2 fills the constant buffer to 16 bytes, the granularity Direct3D 11 requires.
const char kColourShader[] = R"(
cbuffer Viewport : register(b0) {
    float2 viewport_size;
    float2 unused;
};
struct VertexInput {
    float2 position : POSITION;
    float4 colour : COLOR;
};
struct PixelInput {
    float4 position : SV_POSITION;
    float4 colour : COLOR;
};
PixelInput VS(VertexInput input) {
    PixelInput output;
    output.position.x = 2.0 * input.position.x / viewport_size.x - 1.0;
    output.position.y = 1.0 - 2.0 * input.position.y / viewport_size.y;
    output.position.z = 0.0;
    output.position.w = 1.0;
    output.colour = input.colour;
    return output;
}
float4 PS(PixelInput input) : SV_TARGET {
    float4 colour = input.colour;
    return colour;
}
)";

using Point = AudioVisualizer::Point;
using Colour = AudioVisualizer::Colour;

// Band and RMS values: 0..1, anything unusable 0.
float Clean(float value) {
    // A NaN let through here would stay in the smoothed levels for good, because each new level is
    // computed from the previous one.
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return std::min(value, 1.0f);
}

// Samples are signed, so the range is -1..1 and an unusable sample falls on the centre line.
float CleanWave(float value) { return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f; }

Colour Rgb(int r, int g, int b, float a = 1.0f) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// With y pointing down, growing angles turn clockwise on screen: 0 is to the right and -pi/2 is
// the top.
Point OnCircle(Point centre, float radius, float angle) {
    return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}

// The dial angle of a level 0..1 (screen angles, y downwards).
float DialAngle(float level) { return (1.18f + 0.64f * level) * kPi; }

// Returns a blob the caller must release, or null on failure. Compiler messages are dropped.
ID3DBlob* Compile(const char* entry, const char* profile) {
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    // The length leaves out the terminating zero of the string literal.
    const HRESULT result = D3DCompile(kColourShader, sizeof kColourShader - 1, "visualizer", nullptr, nullptr, entry,
                                      profile, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors);
    // The compiler can return messages for a successful compile too, so this is released whatever
    // the result.
    if (errors != nullptr) errors->Release();
    if (FAILED(result)) {
        if (code != nullptr) code->Release();
        return nullptr;
    }
    return code;
}

// The seven segments of a character cell, as bits a (1) to g (64).
enum : unsigned { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

// Clockwise from the top, A to F are the outer strokes and G is the middle bar. A character
// without an entry gives 0 and shows as a blank cell, so a new label needs its characters added
// here. 'B' has the shape of a small b, which keeps it apart from '8', and 'R' gets an extra
// diagonal in AddText.
unsigned Segments(char character) {
    switch (character) {
        case '0': return A | B | C | D | E | F;
        case '1': return B | C;
        case '2': return A | B | D | E | G;
        case '3': return A | B | C | D | G;
        case '4': return B | C | F | G;
        case '5': return A | C | D | F | G;
        case '6': return A | C | D | E | F | G;
        case '7': return A | B | C;
        case '8': return A | B | C | D | E | F | G;
        case '9': return A | B | C | D | F | G;
        case '-': return G;
        case 'B': return C | D | E | F | G;
        case 'F': return A | E | F | G;
        case 'L': return D | E | F;
        case 'S': return A | C | D | F | G;
        case 'd': return B | C | D | E | G;
        case 'R': return A | B | E | F | G;
        default: return 0;
    }
}

}  // namespace

int ParseVisualizationKind(const char* text, size_t length) {
    // Tested before the view is built, since a null pointer with a non-zero length would be read
    // in the comparisons.
    if (text == nullptr) return 0;
    const std::string_view name(text, length);
    if (name == "spectrum") return 1;
    if (name == "scope") return 2;
    if (name == "spectrometer") return 3;
    if (name == "vuMeter") return 4;
    return 0;
}

// All or nothing: either the whole pipeline exists afterwards or each of its pointers is null.
// Draw relies on this when it tests the vertex shader alone. The smoothing state is left as it
// was.
bool AudioVisualizer::Initialize(ID3D11Device* device) {
    Release();
    if (device == nullptr) return false;
    ID3DBlob* vertex_code = Compile("VS", "vs_4_0");
    ID3DBlob* pixel_code = Compile("PS", "ps_4_0");
    bool created = vertex_code != nullptr && pixel_code != nullptr;
    if (created) {
        // The semantics match VertexInput in the shader, and the colour offset of 8 skips the two
        // position floats.
        const D3D11_INPUT_ELEMENT_DESC layout[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
        };
        D3D11_BUFFER_DESC constants{};
        constants.ByteWidth = 16;
        // Dynamic with CPU write access, because Draw maps the buffer anew for each frame.
        constants.Usage = D3D11_USAGE_DYNAMIC;
        constants.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
        constants.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        D3D11_RASTERIZER_DESC rasterizer{};
        rasterizer.FillMode = D3D11_FILL_SOLID;
        // The two fringe quads of a line wind in opposite directions, so culling either side would
        // drop some of them.
        rasterizer.CullMode = D3D11_CULL_NONE;
        rasterizer.DepthClipEnable = TRUE;
        D3D11_BLEND_DESC blend{};
        D3D11_RENDER_TARGET_BLEND_DESC& target = blend.RenderTarget[0];
        target.BlendEnable = TRUE;
        // Ordinary blending with unmultiplied colour. Alpha uses a source factor of one, so
        // coverage adds up properly: 0.7 over an opaque target gives 0.7 + 1 * 0.3 = 1.
        target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
        target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
        target.BlendOp = D3D11_BLEND_OP_ADD;
        target.SrcBlendAlpha = D3D11_BLEND_ONE;
        target.DestBlendAlpha = D3D11_BLEND_INV_SRC_ALPHA;
        target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
        target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        // The chain stops at the first failure, leaving the later pointers null for Release to
        // skip. The input layout is checked against the vertex shader's signature, so the bytecode
        // has to live until here.
        created = SUCCEEDED(device->CreateVertexShader(vertex_code->GetBufferPointer(), vertex_code->GetBufferSize(),
                                                       nullptr, &vertex_shader)) &&
                  SUCCEEDED(device->CreatePixelShader(pixel_code->GetBufferPointer(), pixel_code->GetBufferSize(),
                                                      nullptr, &pixel_shader)) &&
                  SUCCEEDED(device->CreateInputLayout(layout, 2, vertex_code->GetBufferPointer(),
                                                      vertex_code->GetBufferSize(), &input_layout)) &&
                  SUCCEEDED(device->CreateBuffer(&constants, nullptr, &constant_buffer)) &&
                  SUCCEEDED(device->CreateRasterizerState(&rasterizer, &rasterizer_state)) &&
                  SUCCEEDED(device->CreateBlendState(&blend, &blend_state));
    }
    if (vertex_code != nullptr) vertex_code->Release();
    if (pixel_code != nullptr) pixel_code->Release();
    if (!created) Release();
    return created;
}

bool AudioVisualizer::Draw(ID3D11DeviceContext* context, int32_t draw_kind, const AudioSpectrumSnapshot& snapshot,
                           float width, float height, double time) {
    if (context == nullptr) return false;
    // Built before the pipeline check, so the smoothing keeps time even while there is no pipeline
    // to draw with.
    BuildGeometry(draw_kind, snapshot, width, height, time);
    if (vertices.empty() || vertex_shader == nullptr) return false;
    const size_t needed = vertices.size() * kVertexBytes;
    if (needed > vertex_buffer_capacity) {
        player::platform::ReleaseCom(vertex_buffer);
        // Capacity is zeroed along with the buffer. If creation fails below, the next frame sees
        // too little room and tries again instead of mapping a null buffer.
        vertex_buffer_capacity = 0;
        // Rounds up to a whole step: 768 vertices need 18432 bytes and get 65536, while 70000
        // bytes would get 131072.
        const size_t rounded = (needed + kBufferStep - 1) / kBufferStep * kBufferStep;
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = static_cast<UINT>(rounded);
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        ID3D11Device* device = nullptr;
        // GetDevice adds a reference, which is given back as soon as the buffer has been created.
        context->GetDevice(&device);
        const HRESULT result = device->CreateBuffer(&desc, nullptr, &vertex_buffer);
        device->Release();
        if (FAILED(result)) {
            vertex_buffer = nullptr;
            return false;
        }
        vertex_buffer_capacity = desc.ByteWidth;
    }
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Discarding hands out new memory when the GPU still reads the previous contents, so there is
    // no wait. The old data is lost, which is fine as the whole vertex list is copied in.
    if (FAILED(context->Map(vertex_buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
    std::memcpy(mapped.pData, vertices.data(), needed);
    context->Unmap(vertex_buffer, 0);
    if (FAILED(context->Map(constant_buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped))) return false;
    // Sixteen bytes laid out like the shader's Viewport block. Written on each draw because the
    // size may differ from the last one.
    const float viewport[4] = {width, height, 0.0f, 0.0f};
    std::memcpy(mapped.pData, viewport, sizeof viewport);
    context->Unmap(constant_buffer, 0);

    ID3D11VertexShader* saved_vs = nullptr;
    ID3D11PixelShader* saved_ps = nullptr;
    ID3D11InputLayout* saved_layout = nullptr;
    ID3D11Buffer* saved_vb = nullptr;
    UINT saved_stride = 0;
    UINT saved_offset = 0;
    ID3D11Buffer* saved_cb = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY saved_topology{};
    ID3D11RasterizerState* saved_rasterizer = nullptr;
    ID3D11BlendState* saved_blend = nullptr;
    float saved_factor[4] = {};
    UINT saved_mask = 0;
    // These getters add a reference to whatever they return, and return null for an empty slot.
    // The saved pointers therefore stay valid while ours are bound and must be released after the
    // restore.
    context->VSGetShader(&saved_vs, nullptr, nullptr);
    context->PSGetShader(&saved_ps, nullptr, nullptr);
    context->IAGetInputLayout(&saved_layout);
    context->IAGetVertexBuffers(0, 1, &saved_vb, &saved_stride, &saved_offset);
    context->VSGetConstantBuffers(0, 1, &saved_cb);
    context->IAGetPrimitiveTopology(&saved_topology);
    context->RSGetState(&saved_rasterizer);
    context->OMGetBlendState(&saved_blend, saved_factor, &saved_mask);

    const UINT stride = kVertexBytes;
    const UINT offset = 0;
    // Only the slots saved above are replaced. Render target and viewport stay as the caller bound
    // them, and the viewport should match width and height for pixels to land one to one.
    context->VSSetShader(vertex_shader, nullptr, 0);
    context->PSSetShader(pixel_shader, nullptr, 0);
    context->IASetInputLayout(input_layout);
    context->IASetVertexBuffers(0, 1, &vertex_buffer, &stride, &offset);
    context->VSSetConstantBuffers(0, 1, &constant_buffer);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->RSSetState(rasterizer_state);
    context->OMSetBlendState(blend_state, nullptr, 0xFFFFFFFF);
    context->Draw(static_cast<UINT>(vertices.size()), 0);

    // Binding takes its own reference, so releasing the saved pointers afterwards does not unbind
    // them. A null pointer restores an empty slot.
    context->VSSetShader(saved_vs, nullptr, 0);
    context->PSSetShader(saved_ps, nullptr, 0);
    context->IASetInputLayout(saved_layout);
    context->IASetVertexBuffers(0, 1, &saved_vb, &saved_stride, &saved_offset);
    context->VSSetConstantBuffers(0, 1, &saved_cb);
    context->IASetPrimitiveTopology(saved_topology);
    context->RSSetState(saved_rasterizer);
    context->OMSetBlendState(saved_blend, saved_factor, saved_mask);
    player::platform::ReleaseCom(saved_vs);
    player::platform::ReleaseCom(saved_ps);
    player::platform::ReleaseCom(saved_layout);
    player::platform::ReleaseCom(saved_vb);
    player::platform::ReleaseCom(saved_cb);
    player::platform::ReleaseCom(saved_rasterizer);
    player::platform::ReleaseCom(saved_blend);
    return true;
}

void AudioVisualizer::Reset() {
    vertices.clear();
    std::fill(std::begin(band_level), std::end(band_level), 0.0f);
    std::fill(std::begin(band_peak), std::end(band_peak), 0.0f);
    std::fill(std::begin(band_hold), std::end(band_hold), 0.0f);
    needle[0] = needle[1] = 0.0f;
    std::memset(history, 0, sizeof history);
    history_index = 0;
    // Zero also means that a snapshot numbered 0 does not count as new after a reset.
    last_sequence = 0;
    last_time = -1.0;
    last_snapshot_time = -1.0;
    last_history_time = -1.0;
    kind = 0;
}

void AudioVisualizer::BuildGeometry(int32_t draw_kind, const AudioSpectrumSnapshot& snapshot, float W, float H,
                                    double time) {
    vertices.clear();
    // Returns before the smoothing state is touched, so the same kind can continue later from
    // where it stopped. The geometry has already been cleared, so Draw reports that nothing was
    // drawn.
    if (!std::isfinite(W) || !std::isfinite(H) || W <= 0.0f || H <= 0.0f || !std::isfinite(time) || draw_kind == 0)
        return;

    // Assumed step for a frame with no usable predecessor, the first one or one after a restart.
    float dt = 1.0f / 60.0f;
    // The first frame lands here too, since kind starts at 0. Time running backwards would give a
    // negative step, and a falling sequence number means the snapshots no longer continue the
    // earlier ones.
    if (draw_kind != kind || (last_time >= 0.0 && time < last_time) || snapshot.sequence < last_sequence) {
        Reset();  // last_time is set again below
        kind = draw_kind;
    } else if (last_time >= 0.0) {
        // The limit keeps a long pause from counting as one huge step: after 60 s the levels move
        // as if 0.1 s had passed.
        dt = static_cast<float>(std::clamp(time - last_time, 0.0, 0.1));
    }
    last_time = time;

    if (snapshot.sequence != last_sequence) {
        last_sequence = snapshot.sequence;
        last_snapshot_time = time;
    }
    // Without a new sequence number for 0.15 s the input counts as silence, so the display falls
    // to rest instead of freezing.
    const bool fresh = last_snapshot_time >= 0.0 && time - last_snapshot_time < 0.15;

    for (int i = 0; i < kBands; ++i) {
        const float input = fresh ? Clean(snapshot.bands[i]) : 0.0f;
        const float tau = input > band_level[i] ? 0.035f : 0.25f;
        // Exponential approach, independent of the frame rate: two half steps land where one full
        // step does. At 1/60 s and 0.035 s a rising level covers about 38% of the gap. Rising is
        // quicker than falling by the choice of tau.
        band_level[i] += (input - band_level[i]) * (1.0f - std::exp(-dt / tau));
        // Keeps the peak at or above the level. Equality also renews the hold, so the 0.35 s start
        // once the level drops away.
        if (band_peak[i] <= band_level[i]) {
            band_peak[i] = band_level[i];
            band_hold[i] = 0.35f;
        } else {
            band_hold[i] -= dt;
            // After the hold the marker sinks by 0.55 per second, so a full-height peak takes
            // about 1.8 s to reach the bottom, or stops earlier at the level.
            if (band_hold[i] <= 0.0f) band_peak[i] = std::max(band_level[i], band_peak[i] - 0.55f * dt);
        }
    }
    const float rms[2] = {fresh ? Clean(snapshot.left_rms) : 0.0f, fresh ? Clean(snapshot.right_rms) : 0.0f};
    for (int channel = 0; channel < 2; ++channel) {
        // Maps -48..0 dBFS to 0..1. An RMS of 0.5 is about -6 dB, giving (48 - 6) / 48 = 0.875.
        // The floor of 0.00001 (-100 dB) keeps the logarithm finite for silence.
        const float target = Clean((20.0f * std::log10(std::max(rms[channel], 0.00001f)) + 48.0f) / 48.0f);
        const float tau = needle[channel] < target ? 0.12f : 0.38f;
        needle[channel] += (target - needle[channel]) * (1.0f - std::exp(-dt / tau));
    }

    // Scale for strokes and gaps: 1 at 900 by 500, set by the tighter dimension.
    const float u = std::min(H / 500.0f, W / 900.0f);
    // The width limit keeps the dials apart. Their centres are 0.48 W apart and each face has
    // radius 1.1 R, at most 0.2365 W, so two radii make 0.473 W.
    const float R = std::min(0.43f * H, 0.215f * W);
    const float Fy = 0.67f * H;

    if (kind == 1) {
        const float m = 0.045f * W;
        const float p = (W - 2.0f * m) / kBands;
        const float bar = 0.76f * p;
        const float base = 0.89f * H;
        const Colour bottom{0.0f, 1.0f, 0.08f, 1.0f};
        const Colour marker = Rgb(255, 236, 145);
        for (int i = 0; i < kBands; ++i) {
            const float x = m + i * p;
            const float L = band_level[i];
            if (L > 0.001f) {
                const float top = base - 0.72f * H * L;
                // Quiet bars have green tips, middle ones yellow and loud ones red: L = 0.25 gives
                // red 0.5 and green 1, L = 0.5 gives both 1, and L = 1 gives red 1 and green 0.
                const Colour tip{std::min(2.0f * L, 1.0f), std::min(3.0f * (1.0f - L), 1.0f), 0.08f, 1.0f};
                AddQuad({x, top}, {x + bar, top}, {x + bar, base}, {x, base}, tip, tip, bottom, bottom);
            }
            const float P = band_peak[i];
            if (P > 0.002f) {
                // Lifts the marker so that a gap of one unit remains above a bar standing at its
                // peak: 3 units up, 2 units thick.
                const float y = base - 0.72f * H * P - 3.0f * u;
                const float y2 = y + std::max(2.0f * u, 1.0f);
                AddQuad({x, y}, {x + bar, y}, {x + bar, y2}, {x, y2}, marker, marker, marker, marker);
            }
        }
    } else if (kind == 2) {
        const float* waves[2] = {snapshot.left_waveform, snapshot.right_waveform};
        const float centres[2] = {0.3f * H, 0.7f * H};
        const Colour colours[2] = {Rgb(82, 189, 255), Rgb(255, 100, 127)};
        for (int trace = 0; trace < 2; ++trace) {
            const float c = centres[trace];
            AddLine({0.04f * W, c}, {0.96f * W, c}, std::max(0.5f * u, 0.5f), Rgb(25, 36, 49));
            const auto point = [&](int j) {
                const float v = fresh ? CleanWave(waves[trace][j]) : 0.0f;
                // Sample 0 sits at 0.04 W and sample 255 at 0.96 W. A swing of 0.18 H keeps the
                // traces apart, the upper within 0.12..0.48 H and the lower within 0.52..0.88 H.
                return Point{0.04f * W + 0.92f * W * j / 255.0f, c - 0.18f * H * v};
            };
            for (int j = 1; j < 256; ++j)
                AddLine(point(j - 1), point(j), std::max(1.5f * u, 1.0f), colours[trace]);
        }
    } else if (kind == 3) {
        // Limits new rings to 30 a second whatever the frame rate, so the 24 slots hold at least
        // about 0.8 s.
        if (last_history_time < 0.0 || time - last_history_time >= 1.0 / 30.0) {
            std::memcpy(history[history_index], band_level, sizeof band_level);
            last_history_time = time;
            history_index = (history_index + 1) % kHistorySteps;
        }
        const Point centre{W / 2.0f, H / 2.0f};
        const float Rr = 0.44f * std::min(W, H);
        const float line = std::max(1.2f * u, 0.8f);
        for (int a = 0; a < kHistorySteps; ++a) {
            // Age 0 is the newest slot, just behind the write index. Adding kHistorySteps first
            // keeps the unsigned index from wrapping: write index 0 and age 0 give slot 23.
            const float* slot = history[(history_index + kHistorySteps - 1 - a) % kHistorySteps];
            const float t = a / 23.0f;
            // The threshold rises with age from 0.12 to 0.77, so quiet bands vanish from a ring
            // before loud ones. It stays below 1, which keeps the division below valid.
            const float th = 0.12f + 0.65f * t;
            for (int m = 0; m < kBands; ++m) {
                const float value = slot[m];
                const float e = Clean((value - th) / (1.0f - th));
                if (e < 0.04f) continue;
                // Older rings lie further out. The largest radius is Rr * (0.95 + 0.06), about
                // 0.444 of the smaller side, so the arcs stay inside the window.
                const float r = Rr * (0.27f + 0.68f * a / 23.0f) + 0.06f * Rr * value;
                const float s = 2.0f * kPi * m / kBands - kPi / 2.0f;
                // An arc fills 25% to 55% of its band's share of the circle, leaving a gap to the
                // next band.
                const float span = (0.25f + 0.3f * e) * 2.0f * kPi / kBands;
                const float g = Clean(value);
                const Colour colour{std::min(2.0f * g, 1.0f), std::min(3.0f * (1.0f - g), 1.0f), 0.08f,
                                    (1.0f - t) * (1.0f - t) * std::sqrt(e)};
                AddLine(OnCircle(centre, r, s), OnCircle(centre, r, s + span / 2.0f), line, colour);
                AddLine(OnCircle(centre, r, s + span / 2.0f), OnCircle(centre, r, s + span), line, colour);
            }
        }
    } else if (kind == 4) {
        static const char* const kLabels[6] = {"-48", "-40", "-32", "-24", "-16", "-8"};
        for (int channel = 0; channel < 2; ++channel) {
            const float Cx = channel == 0 ? 0.26f * W : 0.74f * W;
            const Point pivot{Cx, Fy};
            // The face goes first because everything else on the dial is painted over it.
            AddDisc({Cx, Fy - 0.27f * R}, 1.1f * R, Rgb(32, 45, 58), Rgb(8, 13, 19));
            const auto arc = [&](float from, float to, Colour colour) {
                for (int j = 0; j < 40; ++j)
                    AddLine(OnCircle(pivot, R, from + (to - from) * j / 40.0f),
                            OnCircle(pivot, R, from + (to - from) * (j + 1) / 40.0f), std::max(4.0f * u, 2.0f),
                            colour);
            };
            // The colour changes at 1.74 pi, which is level (1.74 - 1.18) / 0.64 = 0.875, or -6
            // dBFS.
            arc(1.18f * kPi, 1.74f * kPi, Rgb(113, 217, 177));
            arc(1.74f * kPi, 1.82f * kPi, Rgb(255, 99, 103));
            // Ticks are 2 dB apart. Every fourth one is longer and meets a label, 8 dB from the
            // next.
            for (int k = 0; k < 25; ++k) {
                const float angle = DialAngle(k / 24.0f);
                const float inner = (k % 4 == 0 ? 0.88f : 0.94f) * R;
                AddLine(OnCircle(pivot, inner, angle), OnCircle(pivot, 0.985f * R, angle), std::max(u, 1.0f),
                        k / 24.0f > 0.875f ? Rgb(255, 160, 160) : Rgb(181, 197, 205));
            }
            const float D = std::max(0.067f * R, 4.0f);
            const Colour label = Rgb(217, 228, 233);
            for (int k = 0; k < 6; ++k) {
                const float angle = DialAngle(k / 6.0f);
                // A three-character label is 2 * 0.82 D + 0.55 D = 2.19 D wide, so moving it left
                // by 1.1 D centres it.
                AddText(kLabels[k], std::strlen(kLabels[k]), Cx + 0.75f * R * std::cos(angle) - 1.1f * D,
                        Fy + 0.75f * R * std::sin(angle) - 0.5f * D, D, label);
            }
            // The factors are the cosine and the negated sine of 1.82 pi, the end of the scale.
            AddText("0", 1, Cx + 0.75f * R * 0.84432787f - 0.25f * D, Fy - 0.75f * R * 0.53582686f - 0.5f * D, D,
                    label);
            AddText(channel == 0 ? "L" : "R", 1, Cx - 0.06f * R, Fy - 0.43f * R, 0.13f * R, Rgb(229, 237, 240));
            AddText("dBFS", 4, Cx - 0.16f * R, Fy + 0.14f * R, 0.09f * R, Rgb(141, 159, 170));
            const Point tip = OnCircle(pivot, 0.87f * R, DialAngle(needle[channel]));
            // The needle's shadow, shifted down and right, has to precede the needle.
            AddLine({Cx + 2.0f * u, Fy + 3.0f * u}, {tip.x + 2.0f * u, tip.y + 3.0f * u}, 3.0f * u,
                    Colour{0.0f, 0.0f, 0.0f, 0.7f});
            AddLine(pivot, tip, std::max(2.3f * u, 1.4f), Rgb(255, 211, 139));
            // Drawn last to cover the needle's root.
            AddDisc(pivot, 0.048f * R, Rgb(213, 227, 233), Rgb(76, 98, 110));
        }
    }
}

// Corners must go round the outline, since the triangles are 0-1-2 and 0-2-3; a crossing order
// would fold the quad.
void AudioVisualizer::AddQuad(Point p0, Point p1, Point p2, Point p3, Colour c0, Colour c1, Colour c2, Colour c3) {
    const auto add = [this](Point p, Colour c) { vertices.push_back({p.x, p.y, c.r, c.g, c.b, c.a}); };
    add(p0, c0);
    add(p1, c1);
    add(p2, c2);
    add(p0, c0);
    add(p2, c2);
    add(p3, c3);
}

void AudioVisualizer::AddLine(Point from, Point to, float width, Colour colour) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Too short to have a direction, and a zero length would divide by zero below. Written as a
    // negation so that a NaN length is rejected as well.
    if (!(length >= 0.001f)) return;
    const float nx = -dy / length;
    const float ny = dx / length;
    const float h = width / 2.0f;
    const auto offset = [&](Point p, float d) { return Point{p.x + nx * d, p.y + ny * d}; };
    Colour clear = colour;
    // Same colour at zero alpha, so the fringe fades out without shifting in hue.
    clear.a = 0.0f;
    // The solid core, followed by the two fringes: 18 vertices a line, covering width + 2 pixels
    // across. The ends have no fringe.
    AddQuad(offset(from, -h), offset(to, -h), offset(to, h), offset(from, h), colour, colour, colour, colour);
    AddQuad(offset(from, h), offset(to, h), offset(to, h + 1.0f), offset(from, h + 1.0f), colour, colour, clear,
            clear);
    AddQuad(offset(from, -h), offset(to, -h), offset(to, -h - 1.0f), offset(from, -h - 1.0f), colour, colour, clear,
            clear);
}

// A fan of 48 triangles sharing the centre; interpolation between centre and rim gives the radial
// gradient. The edge is not antialiased.
void AudioVisualizer::AddDisc(Point centre, float radius, Colour inner, Colour rim) {
    for (int i = 1; i <= 48; ++i) {
        const Point a = OnCircle(centre, radius, 2.0f * kPi * (i - 1) / 48.0f);
        const Point b = OnCircle(centre, radius, 2.0f * kPi * i / 48.0f);
        vertices.push_back({centre.x, centre.y, inner.r, inner.g, inner.b, inner.a});
        vertices.push_back({a.x, a.y, rim.r, rim.g, rim.b, rim.a});
        vertices.push_back({b.x, b.y, rim.r, rim.g, rim.b, rim.a});
    }
}

void AudioVisualizer::AddText(const char* text, size_t length, float x, float y, float h, Colour colour) {
    if (text == nullptr) return;
    const float stroke = std::max(0.075f * h, 0.8f);
    const float w = 0.55f * h;
    // The pen moves 0.82 h for each character, known or not, which leaves 0.27 h between cells
    // 0.55 h wide.
    for (size_t i = 0; i < length; ++i, x += 0.82f * h) {
        const unsigned segments = Segments(text[i]);
        const float mid = y + h / 2.0f;
        const float bottom = y + h;
        if (segments & A) AddLine({x, y}, {x + w, y}, stroke, colour);
        if (segments & B) AddLine({x + w, y}, {x + w, mid}, stroke, colour);
        if (segments & C) AddLine({x + w, mid}, {x + w, bottom}, stroke, colour);
        if (segments & D) AddLine({x, bottom}, {x + w, bottom}, stroke, colour);
        if (segments & E) AddLine({x, mid}, {x, bottom}, stroke, colour);
        if (segments & F) AddLine({x, y}, {x, mid}, stroke, colour);
        if (segments & G) AddLine({x, mid}, {x + w, mid}, stroke, colour);
        // The leg that tells an R from an A without its lower right stroke.
        if (text[i] == 'R') AddLine({x, mid}, {x + w, bottom}, stroke, colour);
    }
}
