/*
 * Checks the visualiser in two ways. The geometry tests call BuildGeometry and the shape helpers
 * directly, feed made-up times and sequence numbers, and compare smoothing values and vertex
 * counts, so they need no graphics device. The drawing test renders into an offscreen texture on a
 * hardware Direct3D 11 device, reads the pixels back and checks that the caller's pipeline state
 * returns.
 */
#include "player/playback/audio_visualizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets all bands to one value and leaves the rest at its defaults. The sequence number matters as
// much as the level, because a repeated one ages into silence.
AudioSpectrumSnapshot Snapshot(float band, uint64_t sequence) {
    AudioSpectrumSnapshot snapshot{};
    for (float& value : snapshot.bands) value = band;
    snapshot.sequence = sequence;
    return snapshot;
}

TEST(ParseVisualizationKind, MatchesTheExactNames) {
    // Covers wrong case, a trailing space, a prefix and the empty text besides the four valid
    // names.
    const std::pair<const char*, int> cases[] = {
        {"spectrum", 1}, {"scope", 2},    {"spectrometer", 3}, {"vuMeter", 4},   {"Spectrum", 0},
        {"SPECTRUM", 0}, {"vumeter", 0},  {"", 0},             {"spectrum ", 0}, {"spectr", 0},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(ParseVisualizationKind(text, std::strlen(text)), kind) << text;
    EXPECT_EQ(ParseVisualizationKind("scopes", 5), 2);  // the length counts
    EXPECT_EQ(ParseVisualizationKind(nullptr, 0), 0);
}

class VisualizerGeometry : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with kind 0 and no
    // previous time.
    std::unique_ptr<AudioVisualizer> visualizer = std::make_unique<AudioVisualizer>();
};

// Follows one loud burst and the silence after it, in steps chosen so that the 0.35 s hold ends
// between two frames.
TEST_F(VisualizerGeometry, BandsRiseFastHoldTheirPeakAndFall) {
    double t = 10.0;
    visualizer->BuildGeometry(1, Snapshot(1.0f, 1), 900, 500, t);
    EXPECT_NEAR(visualizer->band_level[0], 1.0 - std::exp(-(1.0 / 60.0) / 0.035), 1e-4);  // about 0.379
    EXPECT_EQ(visualizer->vertices.size(), 128u * 6u);  // a bar and a peak marker per band

    // Each frame shrinks the remaining gap by a factor of about 0.62, so 30 frames bring the level
    // practically to 1.
    for (int i = 0; i < 30; ++i) visualizer->BuildGeometry(1, Snapshot(1.0f, 2 + i), 900, 500, t += 1.0 / 60.0);
    EXPECT_GT(visualizer->band_level[5], 0.99f);
    // While a level rises its peak equals it, so this value also serves as the starting level for
    // the decay below.
    const float peak = visualizer->band_peak[5];

    // Silence: the level falls with the release constant, the peak holds 0.35 s.
    visualizer->BuildGeometry(1, Snapshot(0.0f, 100), 900, 500, t += 0.1);
    // One step of 0.1 s against 0.25 s leaves exp(-0.4), about 67% of the level.
    EXPECT_NEAR(visualizer->band_level[5], peak * std::exp(-0.1 / 0.25), 1e-3);
    EXPECT_FLOAT_EQ(visualizer->band_peak[5], peak);
    for (int i = 0; i < 2; ++i) visualizer->BuildGeometry(1, Snapshot(0.0f, 101 + i), 900, 500, t += 0.1);
    EXPECT_FLOAT_EQ(visualizer->band_peak[5], peak);  // 0.3 s: still held
    // The hold goes 0.35, 0.25, 0.15, 0.05 and now -0.05, so this is the first frame in which the
    // marker falls, by 0.055.
    visualizer->BuildGeometry(1, Snapshot(0.0f, 200), 900, 500, t += 0.1);
    EXPECT_NEAR(visualizer->band_peak[5], peak - 0.55f * 0.1f, 1e-4);
}

TEST_F(VisualizerGeometry, AnUnchangedSequenceCountsAsSilenceAfter150Ms) {
    double t = 1.0;
    visualizer->BuildGeometry(1, Snapshot(1.0f, 5), 900, 500, t);
    visualizer->BuildGeometry(1, Snapshot(1.0f, 5), 900, 500, t += 0.1);
    const float level = visualizer->band_level[0];
    EXPECT_GT(level, 0.9f);  // 0.1 s old: still fresh
    // The snapshot is now 0.16 s old, just past the limit, although its bands still read 1.
    visualizer->BuildGeometry(1, Snapshot(1.0f, 5), 900, 500, t += 0.06);
    EXPECT_LT(visualizer->band_level[0], level);  // stale: decays

    // A sequence of 0 never counts as new.
    visualizer->Reset();
    // Reset leaves the last sequence at 0, so this loud snapshot is not seen as new. All levels
    // stay 0, and the spectrum emits neither bars nor markers.
    visualizer->BuildGeometry(1, Snapshot(1.0f, 0), 900, 500, 50.0);
    EXPECT_TRUE(visualizer->vertices.empty());
}

TEST_F(VisualizerGeometry, RestartsOnAKindChangeTimeGoingBackOrAFallingSequence) {
    // Brings band 0 to about 0.85 in two frames. A restart shows as a drop to about 0.38, the
    // value of a single first frame.
    const auto warm = [&](double t) {
        visualizer->Reset();
        visualizer->BuildGeometry(1, Snapshot(1.0f, 10), 900, 500, t);
        visualizer->BuildGeometry(1, Snapshot(1.0f, 11), 900, 500, t + 0.05);
    };
    warm(5.0);
    // Only the kind changes here; time and sequence both move forward.
    visualizer->BuildGeometry(2, Snapshot(1.0f, 12), 900, 500, 5.1);
    EXPECT_NEAR(visualizer->band_level[0], 1.0 - std::exp(-(1.0 / 60.0) / 0.035), 1e-4);
    EXPECT_EQ(visualizer->kind, 2);

    warm(5.0);
    // The sequence still rises, so the earlier time alone has to cause the restart.
    visualizer->BuildGeometry(1, Snapshot(1.0f, 12), 900, 500, 4.0);
    EXPECT_NEAR(visualizer->band_level[0], 1.0 - std::exp(-(1.0 / 60.0) / 0.035), 1e-4);

    warm(5.0);
    // Time moves on, so the sequence falling from 11 to 3 is the only trigger.
    visualizer->BuildGeometry(1, Snapshot(1.0f, 3), 900, 500, 5.1);
    EXPECT_NEAR(visualizer->band_level[0], 1.0 - std::exp(-(1.0 / 60.0) / 0.035), 1e-4);

    // A long gap is taken as 0.1 s.
    visualizer->Reset();
    // A silent first frame leaves the level at 0 but records a time, so the next frame measures a
    // real gap of 60 s.
    visualizer->BuildGeometry(1, Snapshot(0.0f, 1), 900, 500, 1.0);
    visualizer->BuildGeometry(1, Snapshot(1.0f, 2), 900, 500, 61.0);
    EXPECT_NEAR(visualizer->band_level[0], 1.0 - std::exp(-0.1 / 0.035), 1e-4);
}

TEST_F(VisualizerGeometry, DrawsNothingForKindZeroOrAnUnusableSizeOrTime) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int kind;
        float width, height;
        double time;
    };
    // Each row has one unusable value: kind zero, infinite width, NaN height, zero width and
    // infinite time.
    const Case cases[] = {{0, 900, 500, 1.0}, {1, inf, 500, 1.0}, {1, 900, nan, 1.0}, {1, 0, 500, 1.0},
                          {3, 900, 500, std::numeric_limits<double>::infinity()}};
    for (const Case& c : cases) {
        visualizer->Reset();
        visualizer->BuildGeometry(c.kind, Snapshot(1.0f, 1), c.width, c.height, c.time);
        EXPECT_TRUE(visualizer->vertices.empty()) << c.kind << " " << c.width << " " << c.height;
    }
    // Every kind draws something from a fresh loud snapshot.
    for (int kind = 1; kind <= 4; ++kind) {
        visualizer->Reset();
        AudioSpectrumSnapshot snapshot = Snapshot(1.0f, 1);
        snapshot.left_rms = snapshot.right_rms = 0.5f;
        visualizer->BuildGeometry(kind, snapshot, 900, 500, 1.0);
        EXPECT_FALSE(visualizer->vertices.empty()) << kind;
        // The vertices form a triangle list, so a remainder would mean a broken triangle.
        EXPECT_EQ(visualizer->vertices.size() % 3, 0u) << kind;
    }
}

TEST_F(VisualizerGeometry, StrokesOfTheSegmentFont) {
    const AudioVisualizer::Colour white;
    // Expected strokes for each character: R has five segments plus its diagonal, and an unknown
    // character has none.
    const std::pair<const char*, size_t> cases[] = {{"8", 7}, {"-", 1}, {"R", 6}, {"1", 2}, {"d", 5}, {"?", 0}};
    for (const auto& [text, strokes] : cases) {
        visualizer->vertices.clear();
        visualizer->AddText(text, 1, 0, 0, 20, white);
        EXPECT_EQ(visualizer->vertices.size(), strokes * 18) << text;  // a line is three quads
    }
    // An unknown character still advances the pen.
    visualizer->vertices.clear();
    visualizer->AddText("?1", 2, 0, 0, 20, white);
    ASSERT_FALSE(visualizer->vertices.empty());
    float min_x = 1e9f;
    for (const AudioVisualizerVertex& v : visualizer->vertices) min_x = std::min(min_x, v.x);
    // The strokes of '1' lie on the right edge of the second cell, at 16.4 + 11 = 27.4. Half the
    // 1.5 pixel stroke and the one-pixel fringe reach 1.75 further left, to 25.65, which is above
    // the bound of 25.4.
    EXPECT_GT(min_x, 0.82f * 20 + 0.55f * 20 - 2.0f);

    visualizer->vertices.clear();
    // A length of 0.0005 is below the 0.001 limit, so no vertices are added.
    visualizer->AddLine({5, 5}, {5.0005f, 5}, 3, white);
    EXPECT_TRUE(visualizer->vertices.empty());
    visualizer->AddDisc({0, 0}, 4, white, white);
    EXPECT_EQ(visualizer->vertices.size(), 48u * 3u);
}

// Simulates one second at 240 frames a second. A ring is due every 8 frames, which gives 30, or
// every 9 when rounding makes a step fall just short, which gives 27.
TEST_F(VisualizerGeometry, TheSpectrometerAddsAtMost30RingsASecond) {
    double t = 100.0;
    uint64_t steps = 0;
    double last = -1.0;
    for (int frame = 0; frame < 240; ++frame) {
        visualizer->BuildGeometry(3, Snapshot(0.8f, frame + 1), 900, 500, t);
        if (visualizer->last_history_time != last) ++steps;
        last = visualizer->last_history_time;
        t += 1.0 / 240.0;
    }
    EXPECT_GE(steps, 24u);  // a step waits for the first frame at least 1/30 s later
    EXPECT_LE(steps, 30u);
}

TEST_F(VisualizerGeometry, DialsOfANarrowWindowFitSideBySide) {
    // The first vertex is the centre of the left dial's face at Fy - 0.27 R.
    const std::pair<float, float> sizes[] = {{600, 500}, {2000, 500}};
    for (const auto& [w, h] : sizes) {
        visualizer->Reset();
        visualizer->BuildGeometry(4, Snapshot(0.0f, 1), w, h, 1.0);
        ASSERT_FALSE(visualizer->vertices.empty());
        const float R = std::min(0.43f * h, 0.215f * w);
        EXPECT_NEAR(visualizer->vertices[0].x, 0.26f * w, 1e-3);
        EXPECT_NEAR(visualizer->vertices[0].y, 0.67f * h - 0.27f * R, 1e-3);
    }
}

// --- Drawing

struct Target {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11Texture2D* texture = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    static constexpr UINT kWidth = 900;
    static constexpr UINT kHeight = 500;

    // Leaves the view null when no device can be created; the test asserts on the view before it
    // goes on.
    Target() {
        D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                          nullptr, &context);
        if (device == nullptr) return;
        D3D11_TEXTURE2D_DESC desc{};
        desc.Width = kWidth;
        desc.Height = kHeight;
        desc.MipLevels = 1;
        desc.ArraySize = 1;
        desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_RENDER_TARGET;
        device->CreateTexture2D(&desc, nullptr, &texture);
        device->CreateRenderTargetView(texture, nullptr, &view);
        const float black[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(view, black);
        context->OMSetRenderTargets(1, &view, nullptr);
        // Viewport and texture have the same size as passed to Draw, so a client pixel maps to the
        // same texel.
        D3D11_VIEWPORT viewport{0, 0, float(kWidth), float(kHeight), 0, 1};
        context->RSSetViewports(1, &viewport);
    }
    ~Target() {
        // Any of these may be null if the constructor stopped early.
        if (view) view->Release();
        if (texture) texture->Release();
        if (context) context->Release();
        if (device) device->Release();
    }
    // Returns the texture row by row. In a pixel value red is the lowest byte and alpha the
    // highest, so opaque black reads 0xFF000000.
    std::vector<uint32_t> Read() const {
        D3D11_TEXTURE2D_DESC desc{};
        texture->GetDesc(&desc);
        // A default-usage texture cannot be mapped for reading, so its contents go through a
        // staging copy.
        desc.Usage = D3D11_USAGE_STAGING;
        desc.BindFlags = 0;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        ID3D11Texture2D* staging = nullptr;
        device->CreateTexture2D(&desc, nullptr, &staging);
        context->CopyResource(staging, texture);
        std::vector<uint32_t> pixels(kWidth * kHeight);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        if (SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped))) {
            // Rows are copied one at a time because the mapped pitch may exceed the 3600 bytes of
            // a row.
            for (UINT y = 0; y < kHeight; ++y)
                std::memcpy(&pixels[y * kWidth], static_cast<const char*>(mapped.pData) + y * mapped.RowPitch,
                            4 * kWidth);
            context->Unmap(staging, 0);
        }
        staging->Release();
        return pixels;
    }
};

TEST(VisualizerDrawing, DrawsEachKindInItsAreaAndRestoresThePipeline) {
    Target target;
    ASSERT_NE(target.view, nullptr);
    AudioVisualizer visualizer;
    ASSERT_TRUE(visualizer.Initialize(target.device));

    // Some pipeline state of the caller's.
    ID3D11Buffer* caller_buffer = nullptr;
    D3D11_BUFFER_DESC desc{};
    desc.ByteWidth = 80;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    ASSERT_TRUE(SUCCEEDED(target.device->CreateBuffer(&desc, nullptr, &caller_buffer)));
    // Stride 20 and offset 4 differ from the visualiser's 24 and 0, and the line strip from its
    // triangle list, so a missed restore would show.
    const UINT stride = 20;
    const UINT offset = 4;
    target.context->IASetVertexBuffers(0, 1, &caller_buffer, &stride, &offset);
    target.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);

    const float W = Target::kWidth;
    const float H = Target::kHeight;
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const float black[4] = {0, 0, 0, 1};
        target.context->ClearRenderTargetView(target.view, black);
        // Time and sequence are the same in each round, so the reset makes every kind start from
        // its first frame.
        visualizer.Reset();
        AudioSpectrumSnapshot snapshot = Snapshot(1.0f, 1);
        snapshot.left_rms = snapshot.right_rms = 0.5f;
        ASSERT_TRUE(visualizer.Draw(target.context, kind, snapshot, W, H, 1.0));
        const std::vector<uint32_t> pixels = target.Read();
        const auto at = [&](float x, float y) { return pixels[int(y) * Target::kWidth + int(x)]; };
        if (kind == 1) {
            // Bars rise from the base line at 0.89 H; nothing below it.
            EXPECT_NE(at(0.045f * W + 1, 0.85f * H), 0xFF000000u);
            // The bars end at 0.89 H = 445, and this samples row 475.
            EXPECT_EQ(at(W / 2, 0.95f * H), 0xFF000000u);
        } else if (kind == 2) {
            // Silent waveforms: flat lines at 0.3 H and 0.7 H in their colours.
            EXPECT_EQ(at(W / 2, 0.3f * H) & 0xFFFFFF, 0xFFBD52u);
            // Masks off alpha; the bytes 7F, 64, FF are blue 127, green 100 and red 255, the
            // colour of the lower trace.
            EXPECT_EQ(at(W / 2, 0.7f * H) & 0xFFFFFF, 0x7F64FFu);
            EXPECT_EQ(at(W / 2, 0.5f * H), 0xFF000000u);
        } else if (kind == 3) {
            // Arcs reach at most about 222 pixels from the centre at (450, 250).
            EXPECT_EQ(at(2, 2), 0xFF000000u);  // outside the rings
        } else {
            // The pivot of the left dial.
            EXPECT_GT(at(0.26f * W, 0.67f * H) & 0xFF, 150u);  // not the dark face
        }
        EXPECT_EQ(at(W - 1, 0), 0xFF000000u);  // a corner stays clear
    }

    ID3D11Buffer* bound = nullptr;
    UINT bound_stride = 0;
    UINT bound_offset = 0;
    target.context->IAGetVertexBuffers(0, 1, &bound, &bound_stride, &bound_offset);
    EXPECT_EQ(bound, caller_buffer);
    EXPECT_EQ(bound_stride, stride);
    EXPECT_EQ(bound_offset, offset);
    // The getter added a reference of its own, separate from the one released as caller_buffer
    // below.
    if (bound) bound->Release();
    D3D11_PRIMITIVE_TOPOLOGY topology{};
    target.context->IAGetPrimitiveTopology(&topology);
    EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP);
    // The test never bound a vertex shader or blend state, so restoring must leave both slots
    // empty.
    ID3D11VertexShader* shader = nullptr;
    target.context->VSGetShader(&shader, nullptr, nullptr);
    EXPECT_EQ(shader, nullptr);
    ID3D11BlendState* blend = nullptr;
    float factor[4];
    UINT mask = 0;
    target.context->OMGetBlendState(&blend, factor, &mask);
    EXPECT_EQ(blend, nullptr);
    caller_buffer->Release();

    // The visualiser has no destructor that would do this, so its Direct3D objects have to be
    // released explicitly, here while the device still exists.
    visualizer.Release();
    visualizer.Release();  // again: nothing to do
    EXPECT_EQ(visualizer.vertex_shader, nullptr);
}

}  // namespace
