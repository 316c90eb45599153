#pragma once

// Small pieces shared by the DLL's exports.

#include "standins/vlc/dll/helper_link.h"
#include "standins/vlc/dll/objects.h"
#include "standins/vlc/wire/message.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlc_standin::dll {

// The helper's reply to a call, or nothing.
std::optional<std::vector<uint8_t>> Call(uint16_t op, const wire::Writer& w);
int32_t CallI32(uint16_t op, const wire::Writer& w, int32_t failure);
int64_t CallI64(uint16_t op, const wire::Writer& w, int64_t failure);
bool CallBool(uint16_t op, const wire::Writer& w);
void Post(uint16_t op, const wire::Writer& w);

void SetError(const std::string& text);
// A copy the caller frees with libvlc_free.
char* Duplicate(const std::string& s);

// Windows paths and file URIs of the player as the helper needs them.
std::string HelperPath(const std::string& path);
std::string HelperUri(const std::string& uri);

// The helper's media for this proxy, created against the instance when it
// has none yet; 0 when it cannot be made.
uint32_t RemoteMedia(libvlc_media_t* media, uint32_t instance);
// The most recently created instance (media calls made before any player).
uint32_t AnyInstance();
// A proxy for a media the helper made (a sub-item); takes that handle.
libvlc_media_t* MediaFromRemote(uint32_t remote, const std::string& helper_mrl);

int64_t ClockUs();

// The player's core object for libvlccore.dll's output calls; null without
// a player.
vlc_player_t* PlayerObjectOf(libvlc_media_player_t* player);

}  // namespace vlc_standin::dll
