#pragma once

// What the benchmarks of the list panel share: medians, files written in one
// go, and the bottom menu and list panel of the shipped main form loaded
// into a context.

#include "player/app/overlay_panels.h"
#include "player/state/render_context.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The bottom menu and the list panel at scale 1; false (reported on stderr
// with the program's name) when one does not load.
inline bool LoadListPanels(render_context* context, const wchar_t* form, const char* program) {
    for (const auto& [id, root] : {std::pair{OverlayLayerId::BottomMenu, "PanelBottomMenu"},
                                   std::pair{OverlayLayerId::Playlist, "PanelList"}}) {
        OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(id)];
        LoadOverlayPanel(context, id, form, root, layer.panel, true, nullptr, nullptr, 1.0f);
        if (!layer.scene) {
            std::fprintf(stderr, "%s: %s did not load\n", program, root);
            return false;
        }
    }
    return true;
}

}  // namespace bench
