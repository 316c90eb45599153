#pragma once

// OpenSubtitles: the XML-RPC endpoint (search and download links) and the
// REST API (IMDb numbers of movies).

#include "player/platform/service_address.h"

#include <string_view>

namespace player::core::subtitle_services {

inline constexpr std::string_view kOpenSubtitlesXmlRpcProductionBase = "https://api.opensubtitles.org";
inline constexpr std::string_view kOpenSubtitlesXmlRpcPath = "/xml-rpc";
inline constexpr std::string_view kOpenSubtitlesRestProductionBase = "https://api.opensubtitles.com";
inline constexpr std::string_view kOpenSubtitlesRestSubtitlesPath = "/api/v1/subtitles";

inline player::platform::ServiceAddress& OpenSubtitlesXmlRpcAddress() {
    static player::platform::ServiceAddress address(kOpenSubtitlesXmlRpcProductionBase);
    return address;
}

inline player::platform::ServiceAddress& OpenSubtitlesRestAddress() {
    static player::platform::ServiceAddress address(kOpenSubtitlesRestProductionBase);
    return address;
}

}  // namespace player::core::subtitle_services
