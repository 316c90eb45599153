#pragma once

// The maker's links server: the Napisy24 request addresses, the voice-over
// online status and the updater's server configuration; and the maker's web
// site, which the About tab opens.

#include "player/platform/service_address.h"

#include <string_view>

namespace player::platform {

inline constexpr std::string_view kMakerLinksProductionBase = "http://links.devurorov.pl";
inline constexpr std::string_view kMakerLinksPath = "/DEVUrorovLinks/links.php";
// Production https only; opened in the browser, never requested.
inline constexpr std::string_view kMakerSiteBase = "https://www.devurorov.pl";

inline ServiceAddress& MakerLinksAddress() {
    static ServiceAddress address(kMakerLinksProductionBase);
    return address;
}

}  // namespace player::platform
