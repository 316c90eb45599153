#pragma once

// Framing and field encoding of the stand-in's loopback protocol. Every
// message is a fixed header followed by `size` payload bytes; payload fields
// are little-endian and read back in the order they were written.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlc_standin::wire {

enum class Kind : uint8_t {
    Request = 1,  // wants a Reply with the same id
    Post = 2,     // no reply; handled in order with the requests
    Reply = 3,
    Event = 4,  // unsolicited, from the helper
};

// Reply status.
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kStatusFailed = 1;

struct Header {
    uint32_t size;  // payload bytes after the header
    uint32_t id;    // request id; 0 for posts and events
    uint16_t op;
    uint8_t kind;
    uint8_t status;
};
static_assert(sizeof(Header) == 12);

// Larger payloads are refused as corrupt.
constexpr uint32_t kMaxPayload = 16u << 20;

class Writer {
public:
    Writer& U8(uint8_t v) { return Raw(&v, 1); }
    Writer& Bool(bool v) { return U8(v ? 1 : 0); }
    Writer& U32(uint32_t v) { return Raw(&v, 4); }
    Writer& I32(int32_t v) { return Raw(&v, 4); }
    Writer& U64(uint64_t v) { return Raw(&v, 8); }
    Writer& I64(int64_t v) { return Raw(&v, 8); }
    Writer& F32(float v) { return Raw(&v, 4); }
    Writer& F64(double v) { return Raw(&v, 8); }
    Writer& Str(std::string_view s) {
        U32(static_cast<uint32_t>(s.size()));
        return Raw(s.data(), s.size());
    }
    // A null text is sent apart from an empty one.
    Writer& OptStr(const char* s) {
        if (!s) return U32(kNull);
        return Str(s);
    }
    Writer& OptStr(const std::optional<std::string>& s) {
        if (!s) return U32(kNull);
        return Str(*s);
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

    static constexpr uint32_t kNull = 0xFFFFFFFFu;

private:
    Writer& Raw(const void* p, size_t n) {
        if (n == 0) return *this;
        size_t at = bytes_.size();
        bytes_.resize(at + n);
        std::memcpy(bytes_.data() + at, p, n);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// Reads what a Writer wrote. Reading past the end yields zeros and empty
// texts and clears ok(); callers check ok() once after reading.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    explicit Reader(const std::vector<uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

    uint8_t U8() { return Get<uint8_t>(); }
    bool Bool() { return U8() != 0; }
    uint32_t U32() { return Get<uint32_t>(); }
    int32_t I32() { return Get<int32_t>(); }
    uint64_t U64() { return Get<uint64_t>(); }
    int64_t I64() { return Get<int64_t>(); }
    float F32() { return Get<float>(); }
    double F64() { return Get<double>(); }
    std::string Str() { return OptStr().value_or(std::string()); }
    std::optional<std::string> OptStr() {
        uint32_t n = U32();
        if (n == Writer::kNull || !ok_) return std::nullopt;
        if (n > left_) {
            Fail();
            return std::nullopt;
        }
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        left_ -= n;
        return s;
    }

    bool ok() const { return ok_; }
    size_t left() const { return left_; }

private:
    template <class T>
    T Get() {
        T v{};
        if (left_ < sizeof(T)) {
            Fail();
            return v;
        }
        std::memcpy(&v, p_, sizeof(T));
        p_ += sizeof(T);
        left_ -= sizeof(T);
        return v;
    }
    void Fail() {
        ok_ = false;
        left_ = 0;
    }

    const uint8_t* p_;
    size_t left_;
    bool ok_ = true;
};

}  // namespace vlc_standin::wire
