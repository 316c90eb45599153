#pragma once

// The maker's links server: the Napisy24 request addresses, the voice-over
// online status and the updater's server configuration.

#include "player/platform/service_address.h"

#include <string_view>

namespace player::platform {

inline constexpr std::string_view kMakerLinksProductionBase = "http://links.devurorov.pl";
inline constexpr std::string_view kMakerLinksPath = "/DEVUrorovLinks/links.php";

inline ServiceAddress& MakerLinksAddress() {
    static ServiceAddress address(kMakerLinksProductionBase);
    return address;
}

}  // namespace player::platform
