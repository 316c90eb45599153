#include "player/commands/shell_menus.h"

void PrepareContextMenu(render_context*, PopupMenu&) {
    // Placeholder: the context-menu builder replaces this.
}

void ShowPopupMenu(render_context*, const PopupMenu&, int, int, HWND) {
    // Placeholder: the Win32 popup menus replace this.
}

void ShowContextMenu(render_context*, int, int) {
    // Placeholder: the Win32 popup menus replace this.
}

bool DrawOwnerDrawMenuItem(render_context*, const DRAWITEMSTRUCT*) {
    // Placeholder: the Win32 popup menus replace this.
    return false;
}

bool MeasureOwnerDrawMenuItem(render_context*, MEASUREITEMSTRUCT*) {
    // Placeholder: the Win32 popup menus replace this.
    return false;
}

void HandleMenuInitPopup(render_context*, HMENU) {
    // Placeholder: the Win32 popup menus replace this.
}

bool HandleMenuChar(render_context*, WPARAM, LPARAM, LRESULT*) {
    // Placeholder: the Win32 popup menus replace this.
    return false;
}

void UpdateVisualizationState(render_context*) {
    // Placeholder: the audio output options and actions replace this.
}
