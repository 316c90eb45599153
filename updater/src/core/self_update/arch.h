#pragma once

// The architecture this build of the updater runs on: the key of its release
// in the signed manifest and the machine field of its PE header.

#include <cstdint>

namespace core::self_update {

#if defined(__aarch64__) || defined(_M_ARM64)
inline constexpr char kArchitectureKey[] = "windows-arm64";
inline constexpr uint16_t kPeMachine = 0xAA64;
#elif defined(__x86_64__) || defined(_M_X64)
inline constexpr char kArchitectureKey[] = "windows-x64";
inline constexpr uint16_t kPeMachine = 0x8664;
#else
#error "The updater is built for ARM64 and x86_64 only"
#endif

}  // namespace core::self_update
