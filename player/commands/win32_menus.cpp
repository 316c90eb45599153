/*
 * Turns a PopupMenu into a native menu, runs its modal loop and passes the chosen entry's string
 * id on as a command. ShowPopupMenu fills the file-wide session while building, TrackMenu blocks
 * until the menu closes, and the command map turns the returned number back into a string id.
 * Messages that arrive during the loop (measuring, drawing, submenu opening, menu characters) are
 * answered from the same session, so it must not end before tracking does. When no panel supplies
 * a menu, a fixed one with its own ids reports by WM_COMMAND instead.
 */
#include "player/commands/win32_menus.h"

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/app/shell_helpers.h"
#include "player/commands/combo_popup.h"
#include "player/commands/context_menu_builder.h"
#include "player/commands/menu_dispatcher.h"
#include "player/platform/audio_endpoints.h"
#include "player/platform/localized_text.h"
#include "player/playback/vlc_lib_audio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using player::settings::LocalizedText;

namespace {

// Shared by the builder and the message handlers that run inside the menu loop. It has no lock, so
// it must stay on the UI thread.
MenuSession session;

std::atomic<TrackPopupMenuFunction> track_popup_menu{nullptr};
std::atomic<MenuCommandRunner> menu_command_runner{nullptr};

// The result is a command id only when flags hold TPM_RETURNCMD; without it the real call just
// tells success from failure.
int TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
    if (TrackPopupMenuFunction seam = track_popup_menu.load()) return seam(menu, flags, x, y, owner);
    return static_cast<int>(TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr));
}

bool IsRadioStyle(const std::string& id) {
    return IsRadioStyleMenuId(id.c_str(), id.size());
}

// Entries whose meaning depends on the media that was open when the menu
// was built: its track ids, subtitle files, search results or the order of
// the recent files.
bool NamesMediaState(const std::string& id) {
    return id.starts_with("__local_sub:") || id.starts_with("__track:") || id.starts_with("__opensub:result:") ||
           id.starts_with("__recent:file:");
}

// Hands out the next number and records which entry it stands for. Numbers run on through nested
// menus, so one map serves the whole tree. A refill of an open submenu draws from here too, so its
// new entries do not reuse a number recorded earlier in the session.
int32_t TakeCommandId(const std::string& item_id) {
    const int32_t id = session.next_command_id++;
    session.command_map.push_back({id, item_id});
    return id;
}

float SessionScale() {
    HWND window = session.context != nullptr ? session.context->main_hwnd.load() : nullptr;
    return GetDpiScale(window);
}

// The check column (U+2713 with its alpha taken from the blue channel) and
// the icon, as one premultiplied top-down image.
HBITMAP ComposeRadioBitmap(const MenuItem& item, int column_width) {
    const float s = SessionScale();
    // At scale 1 a 16 x 12 icon in a 16-pixel column gives an image of 20 + 16 = 36 by 16. At
    // scale 1.5 the check column is 30 and the height 24, while the icon keeps its pixel size.
    const int c = static_cast<int>(std::lroundf(20 * s));
    const int h = std::max(static_cast<int>(std::lroundf(16 * s)), static_cast<int>(item.icon_height));
    const int width = column_width + c;
    if (width <= 0 || h <= 0) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (dc == nullptr) return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(bits);
    std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(h) * 4);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    if (item.checked) {
        // White text on the zeroed black image with plain antialiasing makes the colour bytes
        // equal to the glyph's coverage. ClearType would give the channels different values and
        // spoil the copy into alpha below.
        HFONT font = CreateFontW(-static_cast<int>(std::lroundf(13 * s)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                 DEFAULT_PITCH, L"Segoe UI Symbol");
        HGDIOBJ old_font = SelectObject(dc, font);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        RECT column{0, 0, c, h};
        DrawTextW(dc, L"\u2713", 1, &column, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old_font);
        DeleteObject(font);
        // GDI may batch its calls, so the text has to reach the bitmap before the pixels are read
        // directly.
        GdiFlush();
        // The blue byte is written to all four. A coverage of 128 becomes 128, 128, 128, 128,
        // which is premultiplied white at about half opacity; an untouched pixel stays 0 and
        // transparent.
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(h); ++i) {
            const uint8_t alpha = pixels[i * 4];
            std::memset(pixels + i * 4, alpha, 4);
        }
    }
    // Drawn after the loop, which would otherwise turn the icon's colours grey. A 12-pixel icon in
    // a 16-pixel image starts at row 2.
    DrawBitmapAlphaBlended(dc, item.icon, c, (h - item.icon_height) / 2, item.icon_width, item.icon_height,
                           item.icon_width, item.icon_height);
    GdiFlush();
    // The bitmap must leave this device context before the menu gets it, since a bitmap can be
    // selected into only one at a time.
    SelectObject(dc, old_bitmap);
    DeleteDC(dc);
    return bitmap;
}

void SetItemBitmap(HMENU menu, UINT position, HBITMAP bitmap) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_BITMAP;
    info.hbmpItem = bitmap;
    SetMenuItemInfoW(menu, position, TRUE, &info);
}

// Stores position + 1 because the data of an untagged menu reads as 0. Entry 7 is kept as 8 and
// GetMenuTag gives 7 back; an untagged menu gives -1.
void SetMenuTag(HMENU menu, int position) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MENUDATA;
    info.dwMenuData = static_cast<ULONG_PTR>(position + 1);
    SetMenuInfo(menu, &info);
}

// The position is read before the append and counts separators, so it is the new entry's index. If
// several one-of-many entries are checked, the last one's position stays as the tag.
void AppendStringItem(HMENU menu, const MenuItem& item, int column_width) {
    const UINT position = static_cast<UINT>(GetMenuItemCount(menu));
    UINT flags = MF_STRING;
    if (!item.enabled) flags |= MF_GRAYED;
    if (item.checked) flags |= MF_CHECKED;
    const bool radio = IsRadioStyle(item.id);
    if (radio && item.checked) SetMenuTag(menu, static_cast<int>(position));
    AppendMenuW(menu, flags, static_cast<UINT_PTR>(TakeCommandId(item.id)), item.text.c_str());
    // A plain entry shows the borrowed icon itself. A one-of-many entry gets a composed image,
    // which the session owns. A checked one without an icon needs it only when a sibling's icon
    // widens the column; otherwise the native check mark is enough.
    if (!radio && item.icon != nullptr) {
        SetItemBitmap(menu, position, item.icon);
    } else if (radio && (item.icon != nullptr || (item.checked && column_width > 0))) {
        if (HBITMAP composed = ComposeRadioBitmap(item, column_width)) {
            session.bitmaps.push_back(composed);
            SetItemBitmap(menu, position, composed);
        }
    }
}

// The command id doubles as the item data. The row copies the text but only the icon's handle, so
// the icon must outlive the menu.
void AppendOwnerDrawItem(HMENU menu, const MenuItem& item) {
    const int32_t id = TakeCommandId(item.id);
    session.owner_draw_registry.push_back({id, item.text, item.icon, item.icon_width, item.icon_height, item.enabled});
    AppendMenuW(menu, MF_OWNERDRAW | (item.enabled ? 0u : MF_GRAYED), static_cast<UINT_PTR>(id),
                reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id)));
}

// The pointer leads into the registry's vector and is good only until the registry changes. Null
// makes both message handlers decline.
const OwnerDrawMenuRow* FindOwnerDrawRow(UINT command_id) {
    for (const OwnerDrawMenuRow& row : session.owner_draw_registry) {
        if (static_cast<UINT>(row.command_id) == command_id) return &row;
    }
    return nullptr;
}

HFONT CreateMenuFont() {
    return CreateFontW(-17, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

void FlushMenuThemes() {
    HMODULE uxtheme = GetModuleHandleW(L"uxtheme.dll");
    if (uxtheme == nullptr) return;
    using Flush = void(WINAPI*)();
    if (auto flush = reinterpret_cast<Flush>(reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(136))))) {
        flush();
    }
}

ui::fmx::Scene* LayerScene(render_context* player, OverlayLayerId id) {
    return player->overlay_layers[static_cast<size_t>(id)].scene.get();
}

HMENU BuildFallbackMenu(render_context* player) {
    const player::settings::PlayerSettings* settings = &player->settings;
    HMENU menu = CreatePopupMenu();
    HMENU picture = CreatePopupMenu();
    HMENU aspect = CreatePopupMenu();
    if (menu == nullptr || picture == nullptr || aspect == nullptr) {
        for (HMENU m : {menu, picture, aspect}) {
            if (m != nullptr) DestroyMenu(m);
        }
        return nullptr;
    }
    const char* ratio = player->aspect_ratio;
    // A null value stands for the original ratio and matches only a null setting. With the ratio
    // at 16:9, checked(nullptr) gives 0 and checked("16:9") gives MF_CHECKED.
    const auto checked = [ratio](const char* value) {
        const bool on = value == nullptr ? ratio == nullptr : ratio != nullptr && std::strcmp(ratio, value) == 0;
        return on ? MF_CHECKED : 0u;
    };
    AppendMenuW(aspect, MF_STRING | checked(nullptr), kFallbackAspectOriginal,
                LocalizedText(settings, "Screen_Menu.MAspOrg", L"Oryginalne"));
    AppendMenuW(aspect, MF_STRING | checked("16:9"), kFallbackAspect16x9, L"16x9");
    AppendMenuW(aspect, MF_STRING | checked("4:3"), kFallbackAspect4x3, L"4x3");
    AppendMenuW(aspect, MF_STRING | checked("fill"), kFallbackAspectFill,
                LocalizedText(settings, "Screen_Menu.MAspManual", L"Dowolne"));
    AppendMenuW(picture, MF_STRING, kFallbackSizeUp, LocalizedText(settings, "Screen_Menu.MSizeUp", L"Powi\u0119ksz"));
    AppendMenuW(picture, MF_STRING, kFallbackSizeDown, LocalizedText(settings, "Screen_Menu.MSizeDown", L"Pomniejsz"));
    // Attaching a submenu passes it to its parent, so destroying the top menu later frees the
    // aspect and picture menus too.
    AppendMenuW(picture, MF_POPUP, reinterpret_cast<UINT_PTR>(aspect),
                LocalizedText(settings, "Screen_Menu.MAspectRatio", L"Proporcje obrazu"));
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(picture),
                LocalizedText(settings, "Screen_Menu.MScreenMode", L"Obraz"));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kFallbackFullScreen,
                LocalizedText(settings, "Screen_Menu.MFullScreen", L"Film w oknie/na ca\u0142ym ekranie"));
    AppendMenuW(menu, MF_STRING, kFallbackSetup, LocalizedText(settings, "Screen_Menu.MSetup", L"Parametry programu"));
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kFallbackClose, LocalizedText(settings, "Screen_Menu.MClose", L"Zako\u0144cz program"));
    return menu;
}

}  // namespace

const MenuSession& CurrentMenuSession() {
    return session;
}

void SetTrackPopupMenuFunctionForTesting(TrackPopupMenuFunction function) {
    track_popup_menu.store(function);
}

void SetMenuCommandRunnerForTesting(MenuCommandRunner runner) {
    menu_command_runner.store(runner);
}

void HandOverMenuCommand(render_context* player, const std::string& item_id) {
    if (MenuCommandRunner runner = menu_command_runner.load()) {
        runner(player, item_id);
        return;
    }
    RunMenuCommand(player, item_id);
}

// Only the composed bitmaps are deleted; borrowed icons are not in that list. Call it after the
// menu is destroyed, so no menu still refers to a deleted image.
void EndMenuSession() {
    for (HBITMAP bitmap : session.bitmaps) DeleteObject(bitmap);
    session.bitmaps.clear();
    session.command_map.clear();
    session.owner_draw_registry.clear();
    session.submenu_registry.clear();
    session.context = nullptr;
    session.scroll_target = nullptr;
}

// Builds depth first, recursing for entries with children and attaching each finished submenu to
// its parent, so the caller destroys only the returned handle. Entries that open a submenu take no
// command id. With combo set, the leaves are owner-drawn and check marks are dropped.
HMENU BuildOwnerDrawMenu(const std::vector<MenuItem>& items, bool combo) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    // The widest one-of-many icon must be known before the first append, so that the composed
    // images share one width and their texts line up.
    int column_width = 0;
    for (const MenuItem& item : items) {
        if (item.icon != nullptr && IsRadioStyle(item.id)) column_width = std::max(column_width, item.icon_width);
    }
    for (const MenuItem& item : items) {
        if (item.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = 0;
        if (!item.enabled) flags |= MF_GRAYED;
        if (item.checked && !combo) flags |= MF_CHECKED;
        if (!item.children.empty()) {
            HMENU submenu = BuildOwnerDrawMenu(item.children, combo);
            if (submenu == nullptr) continue;
            // Remembered by handle so that HandleMenuInitPopup can tell when this submenu opens
            // and refill it with the current outputs.
            if (item.id == "MAudioRenderer2" || item.id == "MAudioRenderer") {
                session.submenu_registry.push_back({submenu, item.id});
            }
            AppendMenuW(menu, flags | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu), item.text.c_str());
        } else if (combo) {
            AppendOwnerDrawItem(menu, item);
        } else {
            AppendStringItem(menu, item, column_width);
        }
    }
    return menu;
}

// Builds, tracks, destroys, maps the number back, ends the session and only then hands the command
// over. A combo list reaches the native menu only when ShowComboPopup was not tried or returned
// false.
void ShowPopupMenu(render_context* player, PopupMenu* menu, int x, int y, HWND owner) {
    if (menu == nullptr) return;
    if (owner == nullptr && player != nullptr) owner = player->main_hwnd.load();
    const bool combo = menu->name.starts_with("__combo:");
    if (combo && !menu->items.empty() && player != nullptr && owner != nullptr &&
        ShowComboPopup(player, menu, owner)) {
        return;
    }
    EnableDarkMenus();
    FlushMenuThemes();

    // Set before the build, since the composed images take their scale from this context's window.
    session.context = player;
    session.command_map.clear();
    session.owner_draw_registry.clear();
    session.submenu_registry.clear();
    session.next_command_id = kFirstMenuCommandId;
    const uint32_t generation = player != nullptr ? player->media_generation : 0;

    HMENU built = BuildOwnerDrawMenu(menu->items, combo);
    if (built == nullptr) {
        EndMenuSession();
        return;
    }
    const int command = TrackMenu(built, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, owner);
    DestroyMenu(built);
    const auto row = std::find_if(session.command_map.begin(), session.command_map.end(),
                                  [command](const MenuCommandRow& r) { return r.command_id == command; });
    // 0 means the menu closed without a choice; it cannot clash with an entry because numbering
    // starts at 20000.
    if (command == 0 || row == session.command_map.end()) {
        EndMenuSession();
        return;
    }
    // Copied first, because ending the session clears the map that row points into. The session
    // ends before the command runs, so a command that shows a menu of its own starts with an empty
    // one.
    const std::string item_id = row->item_id;
    EndMenuSession();
    // Another media may have opened under the open menu (its loop runs the
    // player's messages): entries naming the old media's parts are stale.
    if (player != nullptr && player->media_generation != generation && NamesMediaState(item_id)) return;
    HandOverMenuCommand(player, item_id);
}

void ShowContextMenu(render_context* player, int x, int y) {
    if (player == nullptr) return;
    PopupMenu menu;
    AcquireSRWLockShared(&player->overlay_lock);
    const bool found =
        player_windows::fmx_bridge::default_popup_menu(LayerScene(player, OverlayLayerId::TopMenu), &menu) ||
        player_windows::fmx_bridge::default_popup_menu(LayerScene(player, OverlayLayerId::BottomMenu), &menu);
    ReleaseSRWLockShared(&player->overlay_lock);
    if (found) {
        PrepareContextMenu(player, menu);
        ShowPopupMenu(player, &menu, x, y, player->main_hwnd.load());
        return;
    }
    HMENU fallback = BuildFallbackMenu(player);
    if (fallback == nullptr) return;
    // Without TPM_RETURNCMD the choice is posted to the main window as WM_COMMAND with an id from
    // 5001 to 5009, so no session is involved.
    TrackMenu(fallback, TPM_RIGHTBUTTON, x, y, player->main_hwnd.load());
    DestroyMenu(fallback);
}

void ShowNamedPopupMenu(render_context* player, const char* name, int x, int y, HWND owner) {
    if (player == nullptr || name == nullptr || name[0] == '\0') return;
    PopupMenu menu;
    bool found = false;
    AcquireSRWLockShared(&player->overlay_lock);
    for (ui::fmx::Scene* scene :
         {LayerScene(player, OverlayLayerId::TopMenu), LayerScene(player, OverlayLayerId::BottomMenu),
          LayerScene(player, OverlayLayerId::OsdTime), LayerScene(player, OverlayLayerId::OsdText),
          player->setup_scene.get()}) {
        if (player_windows::fmx_bridge::popup_menu_by_name(scene, name, &menu)) {
            found = true;
            break;
        }
    }
    ReleaseSRWLockShared(&player->overlay_lock);
    if (!found) return;
    PrepareContextMenu(player, menu);
    ShowPopupMenu(player, &menu, x, y, owner);
}

bool MeasureOwnerDrawMenuItem(MEASUREITEMSTRUCT* measure) {
    if (measure == nullptr || measure->CtlType != ODT_MENU) return false;
    const OwnerDrawMenuRow* row = FindOwnerDrawRow(measure->itemID);
    if (row == nullptr) return false;
    int text_width = 0;
    if (HDC dc = GetDC(nullptr)) {
        HFONT font = CreateMenuFont();
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, row->text.c_str(), static_cast<int>(row->text.size()), &extent);
        text_width = extent.cx;
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(nullptr, dc);
    }
    // With an icon the text starts at 34 and stops 8 short of the right edge, so 46 leaves 4 spare
    // pixels; without one it starts at 10, and 22 leaves the same 4. A 100-pixel text with an icon
    // gives 146, raised to 170; a 200-pixel one gives 246.
    int width = text_width + 46 - (row->icon == nullptr ? 24 : 0);
    measure->itemWidth = static_cast<UINT>(std::max(width, 170));
    measure->itemHeight = 26;
    return true;
}

bool DrawOwnerDrawMenuItem(DRAWITEMSTRUCT* draw) {
    if (draw == nullptr || draw->CtlType != ODT_MENU) return false;
    const OwnerDrawMenuRow* row = FindOwnerDrawRow(draw->itemID);
    if (row == nullptr) return false;
    HDC dc = draw->hDC;
    const RECT item = draw->rcItem;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    HBRUSH background = CreateSolidBrush(selected ? RGB(177, 200, 213) : RGB(22, 22, 22));
    FillRect(dc, &item, background);
    DeleteObject(background);
    const bool icon = row->icon != nullptr && row->icon_width > 0 && row->icon_height > 0;
    if (icon) {
        // Fits the icon into 18 x 14 with its proportions kept, enlarging small ones too. For 16 x
        // 12 the factors are 1.167 and 1.125, and the smaller gives 18 x 14. The lower bound of 1
        // keeps a very flat icon from rounding away.
        const double k = std::min(14.0 / row->icon_height, 18.0 / row->icon_width);
        const int w = std::max(1, static_cast<int>(std::lround(k * row->icon_width)));
        const int h = std::max(1, static_cast<int>(std::lround(k * row->icon_height)));
        DrawBitmapAlphaBlended(dc, row->icon, item.left + (18 - w) / 2 + 8,
                               item.top + (item.bottom - item.top - h) / 2, w, h, row->icon_width, row->icon_height);
    }
    SetTextColor(dc, selected ? RGB(20, 20, 20) : row->enabled ? RGB(242, 242, 242) : RGB(130, 130, 130));
    SetBkMode(dc, TRANSPARENT);
    HFONT font = CreateMenuFont();
    HGDIOBJ old = SelectObject(dc, font);
    RECT text{item.left + (icon ? 34 : 10), item.top, item.right - 8, item.bottom};
    DrawTextW(dc, row->text.c_str(), static_cast<int>(row->text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    return true;
}

int GetMenuTag(HMENU menu) {
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_MENUDATA;
    if (menu == nullptr || !GetMenuInfo(menu, &info)) return -1;
    return static_cast<int>(info.dwMenuData) - 1;
}

// Refreshes the player's device lists, then replaces what follows the fixed entries with the
// Windows default and one entry per system output. Repeated calls leave the same number of entries
// while the outputs stay the same.
void FillAudioOutputMenu(render_context* player, HMENU menu) {
    if (player == nullptr || menu == nullptr) return;
    if (player->media_player != nullptr) {
        player::platform::ListAudioOutputDevices(player->media_player, nullptr, &player->audio_device_id);
        player::platform::ListAudioOutputDevices(player->media_player, &player->audio_devices, nullptr);
    }
    player::platform::ListAudioOutputNames(&player->system_audio_devices);
    player::settings::PlayerSettings& settings = player->settings;
    // An empty id means the Windows default is in use, so the stored name follows whatever device
    // is the default now.
    if (settings.FilterAudioOutId.empty()) player::platform::GetDefaultAudioOutputName(&settings.FilterAudioOut);
    // Later entries move up after each deletion, so position 5 is deleted repeatedly; with 8
    // entries that takes three rounds. A failed deletion ends the loop, which could otherwise run
    // forever.
    while (GetMenuItemCount(menu) > 5) {
        if (!DeleteMenu(menu, 5, MF_BYPOSITION)) break;
    }
    const UINT default_flags = MF_STRING | (settings.FilterAudioOutId.empty() ? MF_CHECKED : 0u);
    AppendMenuW(menu, default_flags, static_cast<UINT_PTR>(TakeCommandId("__audioout:default")),
                LocalizedText(&settings, "WindowsDefault", L"Domy\u015blne Windows"));
    for (size_t n = 0; n < player->system_audio_devices.size(); ++n) {
        const std::wstring& name = player->system_audio_devices[n];
        // While the default is in use no device is checked, even though its name is stored.
        // Otherwise the name decides, ignoring case.
        const bool chosen = !settings.FilterAudioOutId.empty() &&
                            CompareStringOrdinal(name.c_str(), -1, settings.FilterAudioOut.c_str(), -1, TRUE) == CSTR_EQUAL;
        AppendMenuW(menu, MF_STRING | (chosen ? MF_CHECKED : 0u),
                    static_cast<UINT_PTR>(TakeCommandId("__audioout_sys:" + std::to_string(n))), name.c_str());
    }
}

// Estimates how deep the entry lies as scale * (28 * tag + 84). Tag 50 at scale 1 gives 1484,
// which exceeds a height of 1040. Tags 0 and -1 give false: the first entry needs no scrolling,
// and -1 means none is checked.
bool MenuNeedsScrollToChecked(int tag, float scale, int work_area_height) {
    return tag >= 1 && scale * static_cast<float>(28 * tag + 84) >= static_cast<float>(work_area_height);
}

// Ignores menus opened outside a session of this player, such as the fallback menu, which leaves
// the context null.
void HandleMenuInitPopup(render_context* player, HMENU menu) {
    if (player == nullptr || player != session.context) return;
    HWND window = player->main_hwnd.load();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor) &&
        MenuNeedsScrollToChecked(GetMenuTag(menu), GetDpiScale(window),
                                 monitor.rcWork.bottom - monitor.rcWork.top)) {
        session.scroll_target = menu;
        // Posted rather than sent, because the submenu is not on screen yet; the menu loop picks
        // it up afterwards. A character that is no entry's mnemonic makes Windows ask the owner
        // with WM_MENUCHAR, which HandleMenuChar answers.
        PostMessageW(window, WM_CHAR, 0xE000, 0);
    }
    for (const MenuSubmenuRow& row : session.submenu_registry) {
        if (row.menu == menu) {
            FillAudioOutputMenu(player, menu);
            break;
        }
    }
}

bool HandleMenuChar(render_context* player, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (player == nullptr || LOWORD(wparam) != 0xE000 || session.scroll_target == nullptr) return false;
    HMENU menu = reinterpret_cast<HMENU>(lparam);
    // 0 is MNC_IGNORE, the answer when another menu is active by the time the character arrives.
    LRESULT answer = 0;
    if (menu == session.scroll_target) {
        const int tag = GetMenuTag(menu);
        // The low word is the entry to select and the high word the action.
        answer = MAKELRESULT(tag < 0 ? 0 : tag, MNC_SELECT);
    }
    // One request gets one answer, even when the menu did not match; a further character is
    // declined until a new request is made.
    session.scroll_target = nullptr;
    if (result != nullptr) *result = answer;
    return true;
}
