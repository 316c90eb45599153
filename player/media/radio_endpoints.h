#pragma once

// The radio-list server: a build-time https base; unit tests set a loopback
// base through its test-only setter.

#include "player/platform/service_address.h"

#include <string_view>

namespace player_core {

inline constexpr std::string_view kRadioProductionBase = "https://www.devurorov.pl";
inline constexpr std::string_view kRadioListPath = "/RUZForm/Radio/radio.php";

inline player::platform::ServiceAddress& RadioServiceAddress() {
    static player::platform::ServiceAddress address(kRadioProductionBase);
    return address;
}

}  // namespace player_core
