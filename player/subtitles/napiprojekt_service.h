/*
 * Holds the service's base URL and API path, and one shared address object, built on first use,
 * through which tests can redirect all callers.
 */
#pragma once

// The NapiProjekt API, reached over plain HTTP.

#include "player/platform/service_address.h"

#include <string_view>

namespace player::core::subtitle_services {

inline constexpr std::string_view kNapiProjektProductionBase = "http://napiprojekt.pl";
inline constexpr std::string_view kNapiProjektApiPath = "/api/api-napiprojekt3.php";

inline player::platform::ServiceAddress& NapiProjektAddress() {
    static player::platform::ServiceAddress address(kNapiProjektProductionBase);
    return address;
}

}  // namespace player::core::subtitle_services
