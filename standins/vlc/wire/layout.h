#pragma once

// Layouts of the two shared-memory files: the picture slots of one video
// output and the PCM ring of one audio output. Both processes are x86_64;
// the state words are atomics on the shared pages.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace vlc_standin::wire {

// --- Video ------------------------------------------------------------------

constexpr uint32_t kVideoMagic = 0x31444956;  // "VID1"
constexpr uint32_t kVideoSlots = 3;
constexpr uint64_t kVideoPixelsOffset = 4096;

// A slot goes Free -> Writing (helper decodes into it) -> Ready (due for
// display, announced) -> Reading (the DLL uploads it) -> Free. The helper may
// take back a Ready slot the DLL has not claimed yet (a late picture).
enum VideoSlotState : uint32_t { kSlotFree = 0, kSlotWriting = 1, kSlotReady = 2, kSlotReading = 3 };

struct VideoSlot {
    uint32_t state;
    uint32_t reserved;
    uint64_t sequence;
};

// RGBA pixels (bytes R, G, B, A), top row first, `pitch` bytes per row.
struct VideoHeader {
    uint32_t magic;
    uint32_t width;
    uint32_t height;
    uint32_t pitch;
    uint32_t slot_count;
    uint32_t reserved;
    uint64_t slot_bytes;
    VideoSlot slots[kVideoSlots];
};
static_assert(sizeof(VideoHeader) <= kVideoPixelsOffset);

inline size_t VideoFileSize(uint32_t pitch, uint32_t height) {
    return kVideoPixelsOffset + static_cast<size_t>(kVideoSlots) * pitch * height;
}

inline uint8_t* VideoSlotPixels(void* base, uint32_t slot) {
    auto* h = static_cast<VideoHeader*>(base);
    return static_cast<uint8_t*>(base) + kVideoPixelsOffset + slot * h->slot_bytes;
}

inline std::atomic_ref<uint32_t> SlotState(VideoHeader* h, uint32_t slot) {
    return std::atomic_ref<uint32_t>(h->slots[slot].state);
}

// --- Audio ------------------------------------------------------------------

constexpr uint32_t kAudioMagic = 0x31445541;  // "AUD1"
constexpr uint64_t kAudioDataOffset = 4096;
// Sample formats, as the visualisation callback numbers them.
constexpr uint32_t kAudioF32 = 1;
constexpr uint32_t kAudioS16 = 2;

// One block of interleaved samples. Records are 32-byte aligned; a record
// with frames == 0 only pads to the end of the ring.
struct AudioRecord {
    uint32_t bytes;  // the whole record, header included
    uint32_t frames;
    uint32_t channels;
    uint32_t rate;
    int64_t pts_us;
    uint32_t format;
    uint32_t sample_bytes;
};
static_assert(sizeof(AudioRecord) == 32);

struct AudioHeader {
    uint32_t magic;
    uint32_t reserved;
    uint64_t capacity;   // data bytes, a multiple of 32
    uint64_t write_pos;  // total bytes written (helper only)
    uint64_t read_pos;   // total bytes consumed (DLL only)
    uint64_t dropped;    // blocks dropped because the ring was full
};
static_assert(sizeof(AudioHeader) <= kAudioDataOffset);

inline size_t AudioFileSize(uint64_t capacity) { return kAudioDataOffset + capacity; }

// Single producer: the helper's audio thread.
inline bool AudioRingWrite(void* base, const AudioRecord& meta, const void* samples, size_t sample_bytes) {
    auto* h = static_cast<AudioHeader*>(base);
    auto* data = static_cast<uint8_t*>(base) + kAudioDataOffset;
    uint64_t need = (sizeof(AudioRecord) + sample_bytes + 31) & ~uint64_t{31};
    uint64_t w = h->write_pos;
    uint64_t r = std::atomic_ref<uint64_t>(h->read_pos).load(std::memory_order_acquire);
    uint64_t offset = w % h->capacity;
    uint64_t pad = offset + need > h->capacity ? h->capacity - offset : 0;
    if (need > h->capacity || (w - r) + pad + need > h->capacity) {
        std::atomic_ref<uint64_t>(h->dropped).fetch_add(1);
        return false;
    }
    if (pad) {
        AudioRecord filler{static_cast<uint32_t>(pad), 0, 0, 0, 0, 0, 0};
        std::memcpy(data + offset, &filler, sizeof filler);
        w += pad;
        offset = 0;
    }
    AudioRecord rec = meta;
    rec.bytes = static_cast<uint32_t>(need);
    rec.sample_bytes = static_cast<uint32_t>(sample_bytes);
    std::memcpy(data + offset, &rec, sizeof rec);
    std::memcpy(data + offset + sizeof rec, samples, sample_bytes);
    std::atomic_ref<uint64_t>(h->write_pos).store(w + need, std::memory_order_release);
    return true;
}

// Single consumer: the DLL's PCM pump. Returns the next block, if any.
inline bool AudioRingRead(void* base, AudioRecord& meta, std::vector<uint8_t>& samples) {
    auto* h = static_cast<AudioHeader*>(base);
    auto* data = static_cast<uint8_t*>(base) + kAudioDataOffset;
    for (;;) {
        uint64_t r = h->read_pos;
        uint64_t w = std::atomic_ref<uint64_t>(h->write_pos).load(std::memory_order_acquire);
        if (r >= w) return false;
        uint64_t offset = r % h->capacity;
        std::memcpy(&meta, data + offset, sizeof meta);
        if (meta.bytes < sizeof(AudioRecord) || meta.bytes > w - r || offset + meta.bytes > h->capacity) {
            // Corrupt: drop everything written so far.
            std::atomic_ref<uint64_t>(h->read_pos).store(w, std::memory_order_release);
            return false;
        }
        bool block = meta.frames != 0;
        if (block) {
            size_t n = std::min<size_t>(meta.sample_bytes, meta.bytes - sizeof(AudioRecord));
            samples.assign(data + offset + sizeof meta, data + offset + sizeof meta + n);
        }
        std::atomic_ref<uint64_t>(h->read_pos).store(r + meta.bytes, std::memory_order_release);
        if (block) return true;
    }
}

}  // namespace vlc_standin::wire
