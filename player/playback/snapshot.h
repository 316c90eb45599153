#pragma once

// The seek-preview picture opened on the render device, and JPEG snapshots
// of the video picture currently shown.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct render_context;

// Opens the preview backend's shared texture on the render device so the
// frame can draw it. `serial` identifies the backend's texture: a handle
// value can be reused for a new texture, so an equal handle and size with
// another serial opens again. A null handle or a zero size clears. Any
// failure leaves no preview picture. Takes render_lock exclusively.
void SetPreviewImage(render_context* context, HANDLE shared_texture, int32_t width, int32_t height,
                     uint64_t serial);
struct ID3D11Texture2D;
struct IDXGIKeyedMutex;
// The form for a texture on the render device itself (the preview backend's
// reader texture where textures have no NT handle): drawing it takes key 0
// of `mutex` and skips the picture while the key is busy. References are
// added to both; the same texture, mutex and size keep the picture. A null
// texture or mutex or a zero size clears. Takes render_lock exclusively.
void SetPreviewImage(render_context* context, ID3D11Texture2D* texture, IDXGIKeyedMutex* mutex, int32_t width,
                     int32_t height);
// Drops the preview picture. Takes render_lock exclusively.
void ClearPreviewImage(render_context* context);

// Copies the front video frame to the CPU and writes it to `path` as a
// JPEG. False without a shown picture, when its keyed mutex stays busy for
// a second, for a format other than R8G8B8A8, or when encoding fails.
// UI thread; COM initialised. Takes render_lock, then video_frame_mutex.
bool SaveSnapshotJpeg(render_context* context, const std::wstring& path);

// Encodes R, G, B, A rows (`row_pitch` bytes apart) as a 24-bit JPEG with
// the encoder's default options. The file is written beside `path` first
// and replaces it only when complete: on failure an existing file stays as
// it was. COM initialised on the calling thread.
bool EncodeJpegFile(const std::wstring& path, uint32_t width, uint32_t height, uint32_t row_pitch,
                    const std::vector<uint8_t>& pixels);
