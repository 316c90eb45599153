#pragma once

// The Open-URL dialog as the open actions run it. UI thread.

#include <cstdint>
#include <string>
#include <vector>

struct render_context;

struct OpenUrlDialogResult {
    int32_t action = 0;  // 0 cancel, 1 play, 2 add to the playlist
    std::wstring url;    // empty on cancel
    bool history_changed = false;
};

// Runs the modal dialog over the URL history (changed in place).
// Placeholder: the Open-URL dialog replaces this.
OpenUrlDialogResult RunOpenUrlDialog(render_context* context, std::vector<std::wstring>* history);
