#pragma once

// The position key of the voice-over service's scrambled fields: one fixed
// rule shared with the service (not a secret; changing it breaks every
// deployed peer).

#include <cstddef>
#include <cstdint>

namespace player_core {

// The key byte for the byte at position - 1 (position counts from 1).
inline uint8_t ScrambleKey(size_t position) {
    return static_cast<uint8_t>((position * 29u + (position >> 3) * 7u + 0xA5u) & 0xFFu);
}

}  // namespace player_core
