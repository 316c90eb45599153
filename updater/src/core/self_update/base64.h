#pragma once

// Standard base64 (RFC 4648 alphabet, "=" padding), strict: no white space,
// no missing padding, no stray bits after the last byte.

#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace core::self_update {

Result<std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

}  // namespace core::self_update
