#pragma once

// The context menus as the main window calls them: the form's popup menus
// completed and shown as native popup menus, the main context menu, and the
// owner-drawn entries. UI thread.

#include "player/commands/menu_model.h"

#include <windows.h>

struct render_context;

void PrepareContextMenu(render_context* context, PopupMenu& menu);
// x, y in screen pixels; a null owner means the main window.
void ShowPopupMenu(render_context* context, const PopupMenu& menu, int x, int y, HWND owner);
void ShowContextMenu(render_context* context, int x, int y);
bool DrawOwnerDrawMenuItem(render_context* context, const DRAWITEMSTRUCT* item);
bool MeasureOwnerDrawMenuItem(render_context* context, MEASUREITEMSTRUCT* item);
// WM_INITMENUPOPUP: the scroll-to-checked rule and the audio-output fill.
void HandleMenuInitPopup(render_context* context, HMENU menu);
// WM_MENUCHAR: true with `result` set when the menu code answers it.
bool HandleMenuChar(render_context* context, WPARAM wparam, LPARAM lparam, LRESULT* result);
// The running visualisation and the audio tap's analysis for the media.
void UpdateVisualizationState(render_context* context);
