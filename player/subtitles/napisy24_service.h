#pragma once

// Napisy24: the request addresses come from the maker's links page (plain
// HTTP, player/platform/maker_links_service.h). The field key and the texts
// of the shared-subtitle tagline are fixed values, not secrets.

#include <cstdint>
#include <string_view>

namespace player::core::subtitle_services {

// Shared with the service: the one-byte constant of the field encoding.
inline constexpr uint8_t kNapisy24FieldKey = 0x5A;
inline constexpr std::string_view kNapisy24Boundary = "----DEVUrorovNapisy24c7e5b61a";
inline constexpr std::string_view kNapisy24SiteName = "Napisy24.pl";
inline constexpr std::string_view kNapiProjektWebAddress = "www.napiprojekt.pl";

}  // namespace player::core::subtitle_services
