// The libVLC stand-in's libvlccore.dll: object variables kept here (the
// stand-in's libvlc.dll reads "video-filter" of its players and outputs from
// them and applies the transform when it draws), the live outputs of a
// player object, and the URI fix-up.

#include "standins/vlc/dll/core/core_objects.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

constexpr int kSuccess = 0;
constexpr int kNoVariable = -5;
constexpr int kBadType = -1;
// Get and Set compare only these bits of a type; the low four are stored by var_Create but do not
// have to match.
constexpr int kTypeMask = 0x00f0;

// Strings live in text as a copy of their own, other types in value. Type 0 marks an entry not yet
// set up.
struct Variable {
    int type = 0;
    std::string text;
    vlc_lib::CoreValue value{};
};

std::mutex g_mutex;
// Keyed by object address and name. The objects are not held, and an entry stays until var_Destroy
// removes it.
std::map<std::pair<const void*, std::string>, Variable> g_variables;

char* Duplicate(const std::string& s) {
    auto* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

extern "C" {

int var_Type(void* object, const char* name) {
    if (!object || !name) return 0;
    std::lock_guard lock(g_mutex);
    auto it = g_variables.find({object, name});
    return it == g_variables.end() ? 0 : it->second.type;
}

// Creating an existing variable succeeds and keeps its type and value. Creations are not counted:
// a single var_Destroy removes the variable however often it was created.
int var_Create(void* object, const char* name, int type) {
    if (!object || !name) return kBadType;
    std::lock_guard lock(g_mutex);
    auto& v = g_variables[{object, name}];
    if (!v.type) v.type = type & (kTypeMask | 0x0f);
    return kSuccess;
}

void var_Destroy(void* object, const char* name) {
    if (!object || !name) return;
    std::lock_guard lock(g_mutex);
    g_variables.erase({object, name});
}

// On an error the caller's value is left untouched. A string comes back as a fresh malloc copy
// that the caller owns, so later changes to the variable do not reach it.
int var_GetChecked(void* object, const char* name, int type, vlc_lib::CoreValue* value) {
    if (!object || !name || !value) return kBadType;
    std::lock_guard lock(g_mutex);
    auto it = g_variables.find({object, name});
    if (it == g_variables.end()) return kNoVariable;
    if ((it->second.type & kTypeMask) != (type & kTypeMask)) return kBadType;
    if ((type & kTypeMask) == vlc_lib::kCoreVarString) {
        value->psz_string = Duplicate(it->second.text);
    } else {
        *value = it->second.value;
    }
    return kSuccess;
}

// Sets only what var_Create has made, and only with a matching type. Strings are copied, so the
// caller's buffer may go afterwards; a null string is stored as empty.
int var_SetChecked(void* object, const char* name, int type, vlc_lib::CoreValue value) {
    if (!object || !name) return kBadType;
    std::lock_guard lock(g_mutex);
    auto it = g_variables.find({object, name});
    if (it == g_variables.end()) return kNoVariable;
    if ((it->second.type & kTypeMask) != (type & kTypeMask)) return kBadType;
    if ((type & kTypeMask) == vlc_lib::kCoreVarString)
        it->second.text = value.psz_string ? value.psz_string : "";
    else
        it->second.value = value;
    return kSuccess;
}

// The count is zeroed before the checks, so a null result comes with 0; a null count is pointed at
// a local. The work is done by the function the player object carries.
void** vlc_player_vout_HoldAll(vlc_player_t* player, size_t* count) {
    size_t none = 0;
    if (!count) count = &none;
    *count = 0;
    auto* object = reinterpret_cast<vlc_standin::core::PlayerObject*>(player);
    if (!object || object->magic != vlc_standin::core::kPlayerObjectMagic || !object->hold_all) return nullptr;
    return object->hold_all(object, count);
}

// A null pointer or an object with another magic is ignored; otherwise the output's own function
// gives up the hold.
void vout_Release(void* vout) {
    auto* object = static_cast<vlc_standin::core::VoutObject*>(vout);
    if (object && object->magic == vlc_standin::core::kVoutObjectMagic && object->release) object->release(object);
}

// Percent-encodes what may not stand in a URI; valid escapes stay.
char* vlc_uri_fixup(const char* uri) {
    if (!uri) return nullptr;
    static const char* hex = "0123456789ABCDEF";
    static const char* allowed = "-._~:/?#[]@!$&'()*+,;=";
    std::string out;
    for (const char* p = uri; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // Only the percent sign is copied here; its two digits pass as ordinary characters in the
        // next rounds. If the text ends after the sign, p[1] is the terminator and p[2] is not
        // read. "a b%20%zz" becomes "a%20b%20%25zz".
        if (c == '%' && std::isxdigit(static_cast<unsigned char>(p[1])) &&
            std::isxdigit(static_cast<unsigned char>(p[2]))) {
            out.push_back('%');
        } else if (c < 0x80 && (std::isalnum(c) || std::strchr(allowed, c))) {
            out.push_back(static_cast<char>(c));
        } else {
            // Works byte by byte, high half first, so a two-byte UTF-8 character such as C3 A9
            // becomes %C3%A9.
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return Duplicate(out);
}

}  // extern "C"
