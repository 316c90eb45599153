#pragma once

// The maker's voice-over service: a build-time https base; unit tests set a
// loopback base through its test-only setter.

#include "player/platform/service_address.h"

#include <string>
#include <string_view>

namespace player_core {

inline constexpr std::string_view kVoiceoverProductionBase = "https://ai.devurorov.pl";
inline constexpr std::string_view kVoiceoverServicePath = "/ZELAI/";

inline player::platform::ServiceAddress& VoiceoverServiceAddress() {
    static player::platform::ServiceAddress address(kVoiceoverProductionBase);
    return address;
}

// The base the scripts are appended to, ending in "/ZELAI/".
inline std::string VoiceoverServiceBaseUrl() { return VoiceoverServiceAddress().Url(kVoiceoverServicePath); }

// The maker's links page, asked by the voice-over tab's online check: https
// on the maker's web server; unit tests set a loopback base the same way.
inline constexpr std::string_view kVoiceoverStatusProductionBase = "https://www.devurorov.pl";
inline constexpr std::string_view kVoiceoverStatusPath = "/DEVUrorovLinks/links.php";

inline player::platform::ServiceAddress& VoiceoverStatusAddress() {
    static player::platform::ServiceAddress address(kVoiceoverStatusProductionBase);
    return address;
}

inline std::string VoiceoverStatusUrl() { return VoiceoverStatusAddress().Url(kVoiceoverStatusPath); }

}  // namespace player_core
