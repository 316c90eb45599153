#include "player/playback/core_functions.h"

#include <windows.h>

#include <atomic>
#include <initializer_list>

namespace vlc_lib {

namespace {

FARPROC FindExport(const char* name) {
    for (const wchar_t* module_name : {L"libvlccore.dll", L"libvlc.dll"}) {
        if (HMODULE module = GetModuleHandleW(module_name)) {
            if (FARPROC function = GetProcAddress(module, name)) return function;
        }
    }
    return nullptr;
}

template <typename Function>
void Resolve(Function& slot, const char* name) {
    // GetProcAddress gives a generic function pointer; the export has this type.
    slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(FindExport(name)));
}

CoreFunctions LookUpExports() {
    CoreFunctions functions{};
    Resolve(functions.var_Type, "var_Type");
    Resolve(functions.var_Create, "var_Create");
    Resolve(functions.var_GetChecked, "var_GetChecked");
    Resolve(functions.var_SetChecked, "var_SetChecked");
    Resolve(functions.vlc_player_vout_HoldAll, "vlc_player_vout_HoldAll");
    Resolve(functions.vout_Release, "vout_Release");
    Resolve(functions.vlc_uri_fixup, "vlc_uri_fixup");
    return functions;
}

std::atomic<const CoreFunctions*> g_installed{nullptr};

}  // namespace

const CoreFunctions& GetCoreFunctions() {
    if (const CoreFunctions* installed = g_installed.load()) return *installed;
    // Looked up once, after libVLC is loaded (the first call comes from a
    // media or player operation).
    static const CoreFunctions exports = LookUpExports();
    return exports;
}

const CoreFunctions* SetCoreFunctions(const CoreFunctions* functions) {
    return g_installed.exchange(functions);
}

}  // namespace vlc_lib
