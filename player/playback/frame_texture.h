#pragma once

// One texture shared between a writing and a reading Direct3D 11 device,
// guarded by a keyed mutex on each side.
//
// Where the platform shares NT handles with keyed mutexes, both sides see
// the same memory (zero copy). Where it does not (older drivers, Wine), a
// pair of textures with keyed mutexes of our own stands in: the same two
// devices, the same handshake. The writer's ReleaseSync copies its texture
// through a staging texture into memory, and the reader's next successful
// AcquireSync uploads that picture into its own texture. Callers cannot tell
// the two apart except through SharedTexture::copied.
//
// Keyed-mutex rules of both forms: AcquireSync(key, ms) returns S_OK once
// the texture was last released with that key (initially key 0 is free), or
// WAIT_TIMEOUT after ms milliseconds; ReleaseSync(key) by a side that does
// not hold it fails. Compare AcquireSync results with S_OK exactly.

#include <d3d11.h>

#include <cstdint>

struct IDXGIKeyedMutex;
struct VideoFrameTexture;

namespace frame_texture {

enum class Sharing {
    Automatic,  // NT handle and keyed mutex when available, else the copy
    Copy,       // always the copying pair
};

// The two sides of one shared texture. All zero means nothing created.
struct SharedTexture {
    ID3D11Texture2D* reader_texture = nullptr;  // on the reading device; created there
    ID3D11Texture2D* writer_texture = nullptr;  // on the writing device
    HANDLE shared_handle = nullptr;             // NT handle; null for the copy
    IDXGIKeyedMutex* reader_mutex = nullptr;
    IDXGIKeyedMutex* writer_mutex = nullptr;
    bool copied = false;                        // the copy form is in use
};

// Creates a texture of `desc` (its usage, bind flags and size; misc flags
// are set here) readable on `reader` and writable on `writer`. On failure
// returns false and leaves `out` empty.
bool CreateSharedTexture(ID3D11Device* reader, ID3D11Device* writer, const D3D11_TEXTURE2D_DESC& desc,
                         Sharing sharing, SharedTexture* out);

// Releases the four interfaces, closes the handle and zeroes the record.
void ReleaseSharedTexture(SharedTexture* texture) noexcept;

// The video frame of the renderer: `render_device` reads (shader resource),
// `decode_device` writes (render target). Fills every field of `frame`, or
// returns false with `frame` empty.
bool CreateVideoFrame(ID3D11Device* render_device, ID3D11Device* decode_device, DXGI_FORMAT format,
                      uint32_t width, uint32_t height, Sharing sharing, VideoFrameTexture* frame);

// Releases the six interfaces, closes the handle and zeroes the record.
void ReleaseVideoFrame(VideoFrameTexture* frame) noexcept;

}  // namespace frame_texture
