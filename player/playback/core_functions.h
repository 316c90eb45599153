#pragma once

// The few libVLC core calls (libvlccore) the wrapper needs: object variables
// and the live video outputs for the transform filter, and the URI fix-up.
// They are looked up at run time in libvlccore.dll, then in libvlc.dll, so a
// libVLC without them still loads; a missing call makes its operation fail.
// Tests and stand-ins install their own table.

#include "player/playback/libvlc4.h"

#include <cstddef>
#include <cstdint>

namespace vlc_lib {

// vlc_value_t: one 8-byte union passed by value.
union CoreValue {
    int64_t i_int;
    bool b_bool;
    float f_float;
    char* psz_string;
    void* p_address;
    struct Coordinates {
        int32_t x;
        int32_t y;
    } coords;
};
static_assert(sizeof(CoreValue) == 8);

// Variable types and flags of the core; var_Type below kCoreVarVoid means
// the object has no such variable.
constexpr int kCoreVarVoid = 0x0010;
constexpr int kCoreVarString = 0x0040;
constexpr int kCoreVarDoInherit = 0x8000;

// Objects are the core's vlc_object_t: a libvlc_media_player_t is one, and
// so is each video output.
struct CoreFunctions {
    int (*var_Type)(void* object, const char* name);  // 0: no such variable
    int (*var_Create)(void* object, const char* name, int type);
    int (*var_GetChecked)(void* object, const char* name, int type, CoreValue* value);  // 0 on success
    int (*var_SetChecked)(void* object, const char* name, int type, CoreValue value);   // 0 on success
    // Held outputs; free the array with libvlc_free.
    void** (*vlc_player_vout_HoldAll)(vlc_player_t* player, size_t* count);
    void (*vout_Release)(void* vout);
    // Free the result with libvlc_free; null on failure.
    char* (*vlc_uri_fixup)(const char* uri);
};

// The table in use: the installed one, else the run-time lookup.
const CoreFunctions& GetCoreFunctions();
// Installs a table (null returns to the run-time lookup); the table must
// outlive its use. Returns the previously installed one (null for the lookup).
const CoreFunctions* SetCoreFunctions(const CoreFunctions* functions);

}  // namespace vlc_lib
