// The subtitle services' fingerprint of a media file over any bytes: the
// file's head and tail words and the text before MPEG program-stream data.

#include "player/subtitles/media_fingerprint.h"

#include <algorithm>
#include <cstring>

namespace {

class MemoryFile final : public player::platform::ReadFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool GetInfo(player::platform::FileIdentity& out) override {
        out = {};
        out.size = size_;
        return true;
    }
    bool ReadExact(void* buffer, size_t count) override {
        if (offset_ > size_ || count > size_ - offset_) return false;
        if (count > 0) std::memcpy(buffer, data_ + offset_, count);
        offset_ += count;
        return true;
    }
    bool Seek(uint64_t offset) override {
        offset_ = static_cast<size_t>(std::min<uint64_t>(offset, size_ + 1));
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)media_fingerprint::FindTextBeforeProgramStream(data, size);
    MemoryFile file(data, size);
    player::platform::FileIdentity identity;
    file.GetInfo(identity);
    (void)media_fingerprint::Compute(file, identity);
    return 0;
}
