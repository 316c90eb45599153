#pragma once

// Native popup menus: a PopupMenu becomes an HMENU, is tracked, and the
// chosen command id is mapped back to its entry id and handed to the menu
// command dispatcher. Combo lists open the player's own list window first
// and an owner-drawn menu when it cannot be shown. Also the main window's
// right-click menu with its fixed fallback, the named menus of the scenes,
// the refill of an open audio-output submenu and the scroll of a long menu
// to its checked one-of-many entry.
//
// UI thread only. One menu session at a time, process-wide; it lives from
// the build of a menu until its tracking ends. The scene lookups take
// overlay_lock shared for their own duration and release it before a menu
// or list is shown, whose loop runs the thread's messages: call these
// without holding overlay_lock.

#include "player/commands/menu_model.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct render_context;

// The fixed fallback menu's WM_COMMAND ids.
enum FallbackMenuCommand : int32_t {
    kFallbackFullScreen = 5001,
    kFallbackSetup = 5002,
    kFallbackClose = 5003,
    kFallbackSizeUp = 5004,
    kFallbackSizeDown = 5005,
    kFallbackAspectOriginal = 5006,
    kFallbackAspect16x9 = 5007,
    kFallbackAspect4x3 = 5008,
    kFallbackAspectFill = 5009,
};

inline constexpr int32_t kFirstMenuCommandId = 20000;

struct MenuCommandRow {
    int32_t command_id = 0;
    std::string item_id;
};

struct OwnerDrawMenuRow {
    int32_t command_id = 0;
    std::wstring text;
    HBITMAP icon = nullptr;  // borrowed
    int32_t icon_width = 0;
    int32_t icon_height = 0;
    bool enabled = true;
};

struct MenuSubmenuRow {
    HMENU menu = nullptr;
    std::string item_id;  // "MAudioRenderer" or "MAudioRenderer2"
};

// The one open menu.
struct MenuSession {
    std::vector<MenuCommandRow> command_map;
    int32_t next_command_id = kFirstMenuCommandId;
    std::vector<OwnerDrawMenuRow> owner_draw_registry;
    std::vector<MenuSubmenuRow> submenu_registry;
    std::vector<HBITMAP> bitmaps;  // composed item images, deleted with the session
    render_context* context = nullptr;
    HMENU scroll_target = nullptr;
};

// The session as it stands (tests inspect it).
const MenuSession& CurrentMenuSession();

// Shows the menu at the screen point and runs the chosen entry. A null owner
// is the main window. Entries naming the current media's tracks, subtitle
// files, search results or recent files are dropped when another media was
// opened while the menu was open.
void ShowPopupMenu(render_context* player, PopupMenu* menu, int x, int y, HWND owner);
// The main window's right-click menu: the top or bottom menu panel's default
// menu, else the fixed fallback, which reports by WM_COMMAND.
void ShowContextMenu(render_context* player, int x, int y);
// The menu a form declares under `name`, from the top menu, bottom menu, OSD
// time, OSD text and settings scenes in this order.
void ShowNamedPopupMenu(render_context* player, const char* name, int x, int y, HWND owner);

// Builds the menu into the current session: command ids, the owner-draw
// and audio-submenu registries and composed bitmaps. Null on failure.
HMENU BuildOwnerDrawMenu(const std::vector<MenuItem>& items, bool combo);
// Deletes the session's bitmaps and clears it.
void EndMenuSession();

// WM_MEASUREITEM and WM_DRAWITEM of the session's owner-drawn entries; the
// window procedure returns TRUE when these return true.
bool MeasureOwnerDrawMenuItem(MEASUREITEMSTRUCT* measure);
bool DrawOwnerDrawMenuItem(DRAWITEMSTRUCT* draw);

// The position of the menu's checked one-of-many entry; -1 for none.
int GetMenuTag(HMENU menu);
// Refills an open audio-output submenu after its five fixed entries.
void FillAudioOutputMenu(render_context* player, HMENU menu);

// A menu whose checked entry sits at `tag` opens scrolled to it.
bool MenuNeedsScrollToChecked(int tag, float scale, int work_area_height);
// WM_INITMENUPOPUP of the main window: the scroll request and the audio
// submenu refill, while this player's menu is open.
void HandleMenuInitPopup(render_context* player, HMENU menu);
// WM_MENUCHAR of the main window: true with the result for the scroll
// request's character, false to let the default procedure answer.
bool HandleMenuChar(render_context* player, WPARAM wparam, LPARAM lparam, LRESULT* result);

// Hands the chosen entry to the dispatcher (or the test's runner).
void HandOverMenuCommand(render_context* player, const std::string& item_id);

// Test seams (process-wide); null restores the real call.
// TrackPopupMenu: gets the built menu and returns the chosen command id.
using TrackPopupMenuFunction = int (*)(HMENU menu, UINT flags, int x, int y, HWND owner);
void SetTrackPopupMenuFunctionForTesting(TrackPopupMenuFunction function);
using MenuCommandRunner = void (*)(render_context* player, const std::string& item_id);
void SetMenuCommandRunnerForTesting(MenuCommandRunner runner);
