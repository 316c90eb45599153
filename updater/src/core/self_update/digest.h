#pragma once

// SHA-256 digests of updater executables (Windows' BCrypt), written as 64
// lower-case hexadecimal digits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace core::self_update {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest as 64 lower-case hexadecimal digits; ends the hash. Empty
    // when the system's hash provider failed (it then matches nothing).
    std::string finish_hex();

private:
    void* handle_ = nullptr;
    bool failed_ = false;
};

std::string sha256_hex(std::string_view bytes);

// Exactly `digits` hexadecimal digits of either letter case.
bool is_hex_digits(std::string_view text, size_t digits);
// Comparison of a computed digest with a manifest's: ASCII case ignored.
bool digest_equals_ignoring_case(std::string_view a, std::string_view b);
std::string to_lower_hex(const uint8_t* bytes, size_t size);

}  // namespace core::self_update
