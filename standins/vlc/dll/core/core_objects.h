#pragma once

// The core objects libvlc.dll hands out for libvlccore.dll's calls: the
// player object of a media player and its live video outputs. Each carries
// the function that serves it, so libvlccore.dll needs nothing of
// libvlc.dll. Also the libvlccore.dll calls libvlc.dll makes itself.

#include "player/playback/core_functions.h"

#include <cstddef>
#include <cstdint>

namespace vlc_standin::core {

constexpr uint32_t kPlayerObjectMagic = 0x52594c50;  // "PLYR"
constexpr uint32_t kVoutObjectMagic = 0x54554f56;    // "VOUT"

struct PlayerObject {
    uint32_t magic = kPlayerObjectMagic;
    // The live outputs, each held once, in an array freed with libvlc_free;
    // null (count 0) when there are none.
    void** (*hold_all)(PlayerObject* self, size_t* count) = nullptr;
};

struct VoutObject {
    uint32_t magic = kVoutObjectMagic;
    void (*release)(VoutObject* self) = nullptr;
};

}  // namespace vlc_standin::core

extern "C" {
int var_Type(void* object, const char* name);
int var_Create(void* object, const char* name, int type);
void var_Destroy(void* object, const char* name);
int var_GetChecked(void* object, const char* name, int type, vlc_lib::CoreValue* value);
int var_SetChecked(void* object, const char* name, int type, vlc_lib::CoreValue value);
}
