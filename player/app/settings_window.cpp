/*
 * Turns Windows messages into input for the settings form held in setup_scene, and acts on what
 * the form reports back. The render_context arrives through the window's creation parameter, is
 * stored in the window at WM_CREATE and is fetched again for later messages. Mouse results go to
 * the voiceover code, and a button release is also matched against the About actions.
 * ApplySettingsForm copies the form into the settings after a button release, a taken key and on
 * close, where it has to run before the save. One timer redraws while an edit has the focus, the
 * other refreshes the visible window.
 */
#include "player/app/settings_window.h"

#include "player/state/render_context.h"
#include "player/app/input_commands.h"
#include "player/app/main_window.h"
#include "player/app/overlay_input.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_messages.h"
#include "player/commands/menu_dispatcher.h"
#include "player/commands/win32_menus.h"
#include "player/media/open_media.h"
#include "player/platform/maker_links_service.h"
#include "player/platform/playback_inhibition.h"
#include "player/platform/text.h"
#include "player/playback/preview_worker.h"
#include "player/settings_ui/settings_facade.h"
#include "player/voiceover/window_glue.h"
#include "player/windows/fmx_bridge.h"

#include <shellapi.h>
#include <windowsx.h>

#include <vector>

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr UINT kCaretTickMs = 500;
constexpr UINT kRefreshTickMs = 2000;
constexpr wchar_t kBoxTitle[] = L"DEVUrorov X";

// ShellExecuteW reports success as a value above 32, so callers compare the returned handle as a
// number and never use it as a real instance.
HINSTANCE RealShellOpen(HWND owner, const wchar_t* target) {
    return ShellExecuteW(owner, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
}
ShellOpenFunction shell_open = RealShellOpen;

// Null until WM_CREATE has stored the pointer. Windows sends some messages, WM_NCCREATE among
// them, before that, so callers must check the result.
render_context* ContextOf(HWND window) {
    return reinterpret_cast<render_context*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool IsClick(const ui::fmx::InputEvent& event, const char* name) {
    return event.kind == ui::fmx::InputEvent::Click && event.name == name;
}

void ShowErrorBox(render_context* context, HWND window, const char* key, const wchar_t* fallback) {
    CurrentShellSeams().message_box(window, player::settings::LocalizedText(&context->settings, key, fallback),
                                    kBoxTitle, MB_OK | MB_ICONERROR);
}

void OpenLicensesFolder(render_context* context, HWND window) {
    // 32768 wide characters hold the longest extended Windows path. GetModuleFileNameW returns 0
    // on failure and the full buffer size on truncation; both become an empty path below, which
    // has no separator and so ends in the error box.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length < buffer.size() ? length : 0);
    const size_t separator = path.find_last_of(L"\\/");
    bool opened = false;
    if (separator != std::wstring::npos) {
        // Keeps the separator and swaps the file name for the folder: C:\App\player.exe becomes
        // C:\App\licenses.
        path.resize(separator + 1);
        path += L"licenses";
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would also match a
        // path that doesn't exist.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            opened = reinterpret_cast<INT_PTR>(shell_open(window, path.c_str())) > 32;
    }
    // A missing module path, a missing folder and a refused shell call all end in this one box.
    if (!opened)
        ShowErrorBox(context, window, "LicensesOpenError",
                     L"Nie można otworzyć folderu licencji. Sprawdź kompletność instalacji.");
}

// Two-letter or three-letter ISO 639 code of the user's locale, such as "pl". Empty on failure,
// which AboutTabAction turns into action 3 for a register click.
std::string SystemLanguage() {
    wchar_t name[16] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO639LANGNAME, name, 16) <= 0) return {};
    return player::platform::WideToUtf8(name);
}

// The caller has checked that setup_scene exists. Capture taken in WM_LBUTTONDOWN is given back
// first, before a message box or popup menu can open.
void HandleButtonUp(render_context* context, HWND window, LPARAM lparam) {
    if (GetCapture() == window) ReleaseCapture();
    ui::fmx::Scene* scene = context->setup_scene.get();
    const ui::fmx::InputEvent event = bridge::mouse_up(scene, static_cast<float>(GET_X_LPARAM(lparam)),
                                                       static_cast<float>(GET_Y_LPARAM(lparam)));
    vorizu_ai::HandleSettingsEvent(context, event);
    // The system language is looked up only for the two register controls, the only ones whose
    // address uses it.
    const bool register_click = IsClick(event, "UrlRegister") || IsClick(event, "LRegister");
    const AboutAction about = AboutTabAction(event, player::platform::WideToUtf8(context->settings.SelLang),
                                             register_click ? SystemLanguage() : std::string(), kAboutVersion);
    switch (about.action) {
    case 1: shell_open(window, Utf8ToWide(about.url.c_str()).c_str()); break;
    case 2: OpenLicensesFolder(context, window); break;
    case 3: ShowErrorBox(context, window, "ActionError", L"Nie udało się wykonać wybranej akcji"); break;
    default: break;
    }
    // The release may have changed a control, such as a check box, so the form is read back
    // whether or not an About action ran.
    ApplySettingsForm(context);
    if (event.kind == ui::fmx::InputEvent::PopupRequest) {
        // The menu is placed at the cursor in screen coordinates, whereas lparam holds client
        // coordinates.
        POINT cursor{};
        GetCursorPos(&cursor);
        ShowNamedPopupMenu(context, event.name.c_str(), cursor.x, cursor.y, window);
    }
    InvalidateRect(window, nullptr, FALSE);
}

// A case that returns has consumed its message; one that breaks falls through to DefWindowProcW.
// Input cases without a scene take the second way.
LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Checked before the context lookup, so it also holds while the window has no context yet.
    if (player::platform::ShouldSwallowPowerCommand(message, wparam, lparam)) return 0;
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        // Everything below the null check depends on this pointer, so it is stored before the
        // timers start.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        SetTimer(window, TIMER_SETTINGS_FAST, kCaretTickMs, nullptr);
        SetTimer(window, TIMER_SETTINGS_SLOW, kRefreshTickMs, nullptr);
        return 0;
    }
    render_context* context = ContextOf(window);
    if (context == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    ui::fmx::Scene* scene = context->setup_scene.get();
    // Meaningful for mouse messages only. The macros keep the sign, so a drag with capture can
    // report points left of or above the window: a low word of 0xFFFF is x = -1.
    const auto x = static_cast<float>(GET_X_LPARAM(lparam));
    const auto y = static_cast<float>(GET_Y_LPARAM(lparam));

    switch (message) {
    case WM_DESTROY:
        vorizu_ai::TickSettings(context, false);
        KillTimer(window, TIMER_SETTINGS_FAST);
        KillTimer(window, TIMER_SETTINGS_SLOW);
        // Compared first so that the handle of a different settings window would stay in place.
        if (context->settings_hwnd == window) context->settings_hwnd = nullptr;
        return 0;
    case WM_SIZE:
        if (scene != nullptr) {
            RECT client{};
            GetClientRect(window, &client);
            bridge::set_scene_viewport(scene, static_cast<float>(client.right), static_cast<float>(client.bottom),
                                       GetDpiScale(window));
        }
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window, &paint);
        PaintSettingsWindow(window, context, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // Order matters: the form is read into the settings, the settings are written out, and
        // only then is the window destroyed.
        ApplySettingsForm(context);
        SavePlayerSettings(context);
        DestroyWindow(window);
        return 0;
    case WM_SHOWWINDOW:
        // wparam is nonzero when the window is being shown and zero when it is being hidden.
        vorizu_ai::TickSettings(context, wparam != 0);
        break;
    case WM_SETCURSOR:
        // Only the client area takes its cursor from the scene; borders and caption keep the
        // system's cursors.
        if (LOWORD(lparam) == HTCLIENT && scene != nullptr) {
            POINT point{};
            GetCursorPos(&point);
            ScreenToClient(window, &point);
            SetCursor(bridge::cursor_at(scene, static_cast<float>(point.x), static_cast<float>(point.y)));
            return 1;
        }
        break;
    // Claims the background as erased, since PaintSettingsWindow covers the whole client area and
    // a separate erase would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM:
        if (DrawOwnerDrawMenuItem(reinterpret_cast<DRAWITEMSTRUCT*>(lparam))) return 1;
        break;
    case WM_MEASUREITEM:
        if (MeasureOwnerDrawMenuItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return 1;
        break;
    case WM_KEYDOWN:
        if (scene != nullptr) {
            const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
            const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
            bool taken = false;
            // Ctrl+V and Shift+Insert go to the clipboard path instead of key_down. The 0x8000 bit
            // of GetKeyState means the key is held.
            if ((wparam == 'V' && ctrl) || (wparam == VK_INSERT && shift))
                taken = bridge::paste_clipboard(scene, window);
            else
                taken = bridge::key_down(scene, static_cast<uint32_t>(wparam));
            if (taken) {
                UpdateFontPreview(context);
                ApplySettingsForm(context);
                InvalidateRect(window, nullptr, FALSE);
                return 0;
            }
        }
        break;
    case WM_CHAR:
        // A typed character only repaints here. The form is read back at the next taken key,
        // button release or WM_CLOSE.
        if (scene != nullptr && bridge::char_input(scene, static_cast<uint32_t>(wparam))) {
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_TIMER:
        if (wparam == TIMER_SETTINGS_SLOW) {
            RefreshSettingsWindow(context, window);
            return 0;
        }
        // Without a focused edit there is no caret to redraw, so the tick causes no repaint.
        if (wparam == TIMER_SETTINGS_FAST && scene != nullptr && bridge::has_focused_edit(scene)) {
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (scene != nullptr) {
            // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so it is renewed on each move.
            TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            vorizu_ai::HandleSettingsEvent(context, bridge::mouse_move(scene, (wparam & MK_LBUTTON) != 0, x, y));
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        if (scene != nullptr) {
            SetFocus(window);
            vorizu_ai::HandleSettingsEvent(context, bridge::mouse_down(scene, x, y));
            // Capture keeps moves and the release coming when a drag leaves the window;
            // HandleButtonUp gives it back.
            if (bridge::has_mouse_capture(scene)) SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_LBUTTONUP:
        if (scene != nullptr) {
            HandleButtonUp(context, window, lparam);
            return 0;
        }
        break;
    case WM_MOUSELEAVE:
        if (scene != nullptr) {
            bridge::mouse_leave(scene);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // Takes the rectangle Windows suggests for the new DPI. The resulting WM_SIZE hands the
        // new size and scale to the scene.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_PASTE:
        if (scene != nullptr && bridge::paste_clipboard(scene, window)) {
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_APPCOMMAND:
        if (HandleAppCommand(context, lparam)) return 1;
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void SetShellOpenForTesting(ShellOpenFunction open) { shell_open = open != nullptr ? open : RealShellOpen; }

// No C++ exception may cross into the Windows code that calls this. After a throw the message gets
// default handling, so a WM_CLOSE whose save throws still destroys the window; WM_DESTROY just
// returns 0.
LRESULT CALLBACK SettingsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return HandleMessage(window, message, wparam, lparam);
    } catch (...) {
        return message == WM_DESTROY ? 0 : DefWindowProcW(window, message, wparam, lparam);
    }
}

// Only decides and touches no window, so the choice can be tested from plain values;
// HandleButtonUp carries it out. Other event kinds and unknown names return action 0 with an empty
// url.
AboutAction AboutTabAction(const ui::fmx::InputEvent& event, const std::string& language,
                           const std::string& system_language, const std::string& version) {
    AboutAction result;
    if (event.kind != ui::fmx::InputEvent::Click) return result;
    const std::string site(player::platform::kMakerSiteBase);
    if (event.name == "UrlForum") {
        result.action = 1;
        result.url = site + "/";
    } else if (event.name == "UrlRegister" || event.name == "LRegister") {
        if (system_language.empty()) {
            result.action = 3;
            result.error_key = "ActionError";
        } else {
            result.action = 1;
            // Each value is encoded by itself so that it can't break up the query: "en us" becomes
            // en%20us.
            result.url = site + "/register?lang=" + player::platform::PercentEncode(language) +
                         "&syslang=" + player::platform::PercentEncode(system_language) +
                         "&ver=" + player::platform::PercentEncode(version);
        }
    } else if (event.name == "btnGoRemote") {
        result.action = 1;
        result.url = site + "/features/devurorov-remote";
    } else if (event.name == "btnLicenses") {
        result.action = 2;
    }
    return result;
}

void ApplySettingsForm(render_context* context) {
    if (context == nullptr) return;
    // Both old values must be taken before ReadGeneralOptions overwrites them, as the steps below
    // act on changes and not on the current state.
    const bool had_preview = context->settings.ShowPreview;
    const bool had_remote = context->settings.RemoteOn;
    player::settings::ReadGeneralOptions(&context->settings, context->setup_scene.get());
    // Acts on the change from on to off only. The timer belongs to the main window and is killed
    // if that exists; the remote handle and last state are cleared either way.
    if (had_remote && !context->settings.RemoteOn) {
        if (const HWND main = context->main_hwnd.load()) KillTimer(main, TIMER_REMOTE_STATE);
        context->remote_hwnd = nullptr;
        context->remote_last_state.clear();
    }
    if (had_preview == context->settings.ShowPreview || context->preview_worker == nullptr) return;
    // Preview media is set only for a known, non-audio track list with a path. Otherwise,
    // including when the preview was just switched off, it is reset.
    if (context->settings.ShowPreview && context->tracks_known != 0 && context->audio_only == 0 &&
        !context->current_path.empty())
        player_core::PreviewWorker::SetMedia(context->preview_worker, context->current_path);
    else
        ResetSeekPreview(context);
}

void RefreshSettingsWindow(render_context* context, HWND window) {
    if (context == nullptr || window == nullptr || !context->setup_scene || !IsWindowVisible(window)) return;
    // Stopped during the work and started again after it, so the next tick comes a full period
    // after this refresh ends.
    KillTimer(window, TIMER_SETTINGS_SLOW);
    vorizu_ai::TickSettings(context, true);
    InvalidateRect(window, nullptr, FALSE);
    SetTimer(window, TIMER_SETTINGS_SLOW, kRefreshTickMs, nullptr);
}

// Checkerboard of 33 and 35, with 3 added on every 17th diagonal and 2 taken off where 5i + 3j
// divides by 29. Results stay within 31 to 38, so the cast loses nothing. At (17, 0): 33 + 2 + 3 =
// 38.
uint8_t SettingsPatternGrey(uint32_t i, uint32_t j) {
    int grey = 33 + 2 * static_cast<int>((i ^ j) & 1u);
    if ((i + j) % 17 == 0) grey += 3;
    if ((5 * i + 3 * j) % 29 == 0) grey -= 2;
    return static_cast<uint8_t>(grey);
}

void PaintSettingsWindow(HWND window, render_context* context, HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    const LONG width = client.right;
    const LONG height = client.bottom;
    // A minimised window has an empty client area, for which no bitmap can be made.
    if (width <= 0 || height <= 0) return;
    const HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        if (section != nullptr) DeleteObject(section);
        DeleteDC(memory);
        return;
    }
    auto* pixels = static_cast<uint32_t*>(bits);
    for (LONG i = 0; i < height; ++i) {
        for (LONG j = 0; j < width; ++j) {
            // Rows of 32-bit pixels have no padding, so the index is i * width + j: at width 640,
            // row 2, column 5 is pixel 1285. A grey of 34 (0x22) is stored as 0xFF222222.
            const uint32_t g = SettingsPatternGrey(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
            pixels[static_cast<size_t>(i) * static_cast<size_t>(width) + static_cast<size_t>(j)] =
                0xFF000000u | (g << 16) | (g << 8) | g;
        }
    }
    const HGDIOBJ previous = SelectObject(memory, section);
    // Without a scene the bare pattern is still copied to the window.
    if (context != nullptr && context->setup_scene) bridge::paint_scene(context->setup_scene.get(), memory);
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    // GDI can't delete a bitmap that is still selected into a device context, so the previous one
    // goes back first.
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
}
