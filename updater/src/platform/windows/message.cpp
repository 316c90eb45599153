/*
 * Shows message boxes from UTF-8 text, through MessageBoxW or a replacement function that tests
 * install. Both kinds of caller end in one function, which converts the strings and picks the
 * target.
 */
#include "updater/src/platform/windows/message.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "updater/src/core/text.h"

namespace platform::windows {

namespace {

// Leaf lock, any thread: guards only the seam's value.
std::mutex g_box_mutex;
MessageBoxFunction g_box;

}  // namespace

int message_box(std::string_view text, std::string_view caption, unsigned style) {
    std::wstring wide_text = core::to_utf16(text);
    std::wstring wide_caption = core::to_utf16(caption);
    MessageBoxFunction box;
    {
        // Copies the function out so that the lock is free while the box is open; a replacement
        // may then call the setter without deadlock.
        std::lock_guard<std::mutex> lock(g_box_mutex);
        box = g_box;
    }
    if (box) return box(wide_text, wide_caption, style);
    return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), style);
}

void show_message(std::string_view text, bool is_error) {
    message_box(text, "DEVUrorov Updater", MB_OK | (is_error ? MB_ICONERROR : MB_ICONINFORMATION));
}

void set_message_box_for_testing(MessageBoxFunction function) {
    std::lock_guard<std::mutex> lock(g_box_mutex);
    g_box = std::move(function);
}

}  // namespace platform::windows
