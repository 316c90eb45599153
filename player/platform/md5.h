#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace player::platform {

// One MD5 stream: any number of updates, then one Finish.
class Md5 {
public:
    virtual ~Md5() = default;
    // Counts of 2^32 bytes or more fail without hashing.
    virtual bool Update(const void* data, size_t count) = 0;
    virtual bool Finish(uint8_t (&digest)[16]) = 0;
};

// BCrypt MD5; null when the provider is not available.
std::unique_ptr<Md5> CreateMd5();

}  // namespace player::platform
