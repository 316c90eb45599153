#pragma once

// Message boxes without an owner window.

#include <functional>
#include <string_view>

namespace platform::windows {

// Caption "DEVUrorov Updater", an OK button and the error or the
// information icon; returns when the user closes the box.
void show_message(std::string_view text, bool is_error);

// A message box (text, caption, MB_* style) without owner; returns the
// button chosen (ID*).
int message_box(std::string_view text, std::string_view caption, unsigned style);

// Seam: the box tests see instead of MessageBoxW; empty restores it.
using MessageBoxFunction = std::function<int(std::wstring_view text, std::wstring_view caption, unsigned style)>;
void set_message_box_for_testing(MessageBoxFunction function);

}  // namespace platform::windows
