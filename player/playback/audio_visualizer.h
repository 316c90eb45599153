#pragma once

// The audio visualisations' renderer: its smoothing state and its own small
// Direct3D 11 colour pipeline.

#include "player/platform/com_ptr.h"
#include "player/playback/audio_analyzer.h"

#include <d3d11.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The kind for a visualisation setting text: "spectrum" 1, "scope" 2,
// "spectrometer" 3, "vuMeter" 4 (exact, case-sensitive), anything else 0.
int ParseVisualizationKind(const char* text, size_t length);

struct AudioVisualizerVertex {
    float x = 0.0f;  // client pixels
    float y = 0.0f;
    float r = 0.0f;  // colour, 0..1
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct AudioVisualizer {
    static constexpr int kBands = 64;
    static constexpr int kHistorySteps = 24;

    std::vector<AudioVisualizerVertex> vertices;  // triangle list of the current frame
    float band_level[kBands] = {};                // smoothed, 0..1
    float band_peak[kBands] = {};
    float band_hold[kBands] = {};                 // seconds the peak marker still holds
    float needle[2] = {};                         // smoothed VU levels, left and right
    float history[kHistorySteps][kBands] = {};
    uint64_t history_index = 0;
    uint64_t last_sequence = 0;
    double last_time = -1.0;           // seconds; -1: none
    double last_snapshot_time = -1.0;  // when the snapshot sequence last changed
    double last_history_time = -1.0;
    int32_t kind = 0;

    ID3D11VertexShader* vertex_shader = nullptr;
    ID3D11PixelShader* pixel_shader = nullptr;
    ID3D11InputLayout* input_layout = nullptr;
    ID3D11Buffer* vertex_buffer = nullptr;
    ID3D11Buffer* constant_buffer = nullptr;
    ID3D11RasterizerState* rasterizer_state = nullptr;
    ID3D11BlendState* blend_state = nullptr;
    uint32_t vertex_buffer_capacity = 0;  // bytes

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };
    struct Colour {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
        float a = 1.0f;
    };

    // Creates the colour pipeline on `device` (releasing an older one first).
    bool Initialize(ID3D11Device* device);
    // Builds this frame's geometry and draws it into the bound target of
    // `context`, restoring every pipeline state it changes. False when
    // nothing was drawn. `time` is the steady clock in seconds.
    bool Draw(ID3D11DeviceContext* context, int32_t kind, const AudioSpectrumSnapshot& snapshot, float width,
              float height, double time);
    // Forgets the smoothing state and the geometry; a visualisation fades in
    // from zero afterwards.
    void Reset();
    // Advances the smoothing by one frame and fills `vertices`.
    void BuildGeometry(int32_t kind, const AudioSpectrumSnapshot& snapshot, float width, float height, double time);

    void AddQuad(Point p0, Point p1, Point p2, Point p3, Colour c0, Colour c1, Colour c2, Colour c3);
    // A line with a one-pixel antialiased fringe on each side.
    void AddLine(Point from, Point to, float width, Colour colour);
    void AddDisc(Point centre, float radius, Colour inner, Colour rim);
    // Seven-segment text with its top-left corner at (x, y).
    void AddText(const char* text, size_t length, float x, float y, float height, Colour colour);

    // Releases the Direct3D objects and frees the vertex data. Safe to call
    // again; the smoothing state is kept.
    void Release() noexcept {
        player::platform::ReleaseCom(vertex_shader);
        player::platform::ReleaseCom(pixel_shader);
        player::platform::ReleaseCom(input_layout);
        player::platform::ReleaseCom(vertex_buffer);
        player::platform::ReleaseCom(constant_buffer);
        player::platform::ReleaseCom(rasterizer_state);
        player::platform::ReleaseCom(blend_state);
        vertex_buffer_capacity = 0;
        std::vector<AudioVisualizerVertex>().swap(vertices);
    }
};
