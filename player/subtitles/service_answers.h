#pragma once

// The answers of the online subtitle services read as text. Platform-free:
// any bytes give a clear result.

#include <optional>
#include <string_view>

namespace player::core::subtitle_services {

// The encoded subtitle of an answer: the text of the first CDATA content
// element of an answer that reports success; nothing for an answer of 14
// bytes or fewer, without success, or with an empty or unclosed content.
std::optional<std::string_view> FindNapiProjektContent(std::string_view answer);

}  // namespace player::core::subtitle_services
