#pragma once

// Runs the menu entry the user picked in a popup menu or a combo list.

#include <string>

struct render_context;

// Parses the entry id and runs its command. UI thread.
// Placeholder: does nothing; replaced by the menu command dispatcher.
void RunMenuCommand(render_context* player, const std::string& item_id);
