/*
 * Gives scene-drawn modal dialogs their window plumbing, from the registered class and centred
 * frame to the closing of the window. While RunModalLoop dispatches messages, a dialog's window
 * procedure can hand them to HandleDialogSceneMessage, which updates the scene and invalidates the
 * window; drawing itself waits for WM_PAINT. The loop learns of closing only through the two
 * references it is given, so handlers must change those same variables during dispatch. A false
 * result from the message handler leaves the message to the calling procedure.
 */
#include "player/app/modal_dialog.h"

#include "player/app/shell_helpers.h"
#include "player/windows/fmx_bridge.h"

#include <windowsx.h>

#include <cmath>
#include <vector>

std::wstring FormFileBesideProgram(const wchar_t* file_name) {
    std::vector<wchar_t> buffer(32768);
    // On truncation the call returns the full buffer size, so a length equal to the size is
    // rejected together with 0.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size() || file_name == nullptr) return {};
    std::wstring path(buffer.data(), length);
    const size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return {};
    // Drops the separator too, so C:\App\player.exe becomes C:\App before the subfolder is
    // appended.
    path.resize(separator);
    return path + L"\\fmx\\" + file_name;
}

RECT CenteredDialogFrame(HWND owner, float width, float height, DWORD style, DWORD ex_style) {
    const float scale = GetDpiScale(owner);
    // At a scale of 1.5, 400 x 300 units become a 600 x 450 pixel client area. AdjustWindowRectEx
    // then moves left and top below zero for the borders, which is why the frame size is taken as
    // differences.
    RECT frame{0, 0, lroundf(width * scale), lroundf(height * scale)};
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
    RECT owner_rect{};
    GetWindowRect(owner, &owner_rect);
    const LONG frame_width = frame.right - frame.left;
    const LONG frame_height = frame.bottom - frame.top;
    // With an owner from 100 to 1100 and a frame 600 wide, left is 100 + (1000 - 600) / 2 = 300. A
    // frame larger than its owner gets a negative offset and overhangs both sides equally.
    const LONG left = owner_rect.left + ((owner_rect.right - owner_rect.left) - frame_width) / 2;
    const LONG top = owner_rect.top + ((owner_rect.bottom - owner_rect.top) - frame_height) / 2;
    return RECT{left, top, left + frame_width, top + frame_height};
}

bool RegisterDialogWindowClass(HINSTANCE instance, const wchar_t* class_name, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // Registering the same name twice fails, so a class that already exists counts as success and
    // keeps the procedure it was registered with.
    if (GetClassInfoExW(instance, class_name, &existing)) return true;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = class_name;
    return RegisterClassExW(&window_class) != 0;
}

void SetDialogViewport(HWND window, ui::fmx::Scene* scene) {
    RECT client{};
    GetClientRect(window, &client);
    player_windows::fmx_bridge::set_scene_viewport(scene, static_cast<float>(client.right),
                                                   static_cast<float>(client.bottom), GetDpiScale(window));
}

bool HandleDialogSceneMessage(HWND window, ui::fmx::Scene* scene, UINT message, WPARAM wparam, LPARAM lparam,
                              LRESULT* result) {
    namespace bridge = player_windows::fmx_bridge;
    // Unpacked for every message but meaningful only for the mouse cases. The signed macros matter
    // because a captured pointer can report negative coordinates.
    const auto x = static_cast<float>(GET_X_LPARAM(lparam));
    const auto y = static_cast<float>(GET_Y_LPARAM(lparam));
    *result = 0;
    switch (message) {
    case WM_SIZE:
        SetDialogViewport(window, scene);
        InvalidateRect(window, nullptr, TRUE);
        return true;
    case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    case WM_PAINT: PaintDialogScene(window, scene); return true;
    // Claims the erase is done: PaintDialogScene covers the whole client area, and a separate
    // erase would flicker.
    case WM_ERASEBKGND: *result = 1; return true;
    case WM_SETCURSOR: {
        // Outside the client area the caller must decide, so that borders can keep their resize
        // cursors.
        if (LOWORD(lparam) != HTCLIENT) return false;
        POINT point{};
        // The lparam of WM_SETCURSOR carries a hit-test code instead of a position, so the pointer
        // has to be asked for.
        GetCursorPos(&point);
        ScreenToClient(window, &point);
        SetCursor(bridge::cursor_at(scene, static_cast<float>(point.x), static_cast<float>(point.y)));
        *result = TRUE;
        return true;
    }
    case WM_TIMER:
        if (wparam != kDialogCaretTimer) return false;
        if (bridge::has_focused_edit(scene)) InvalidateRect(window, nullptr, FALSE);
        return true;
    case WM_MOUSEMOVE: {
        // Leave tracking is one-shot and ends once WM_MOUSELEAVE is posted, so each move arms it
        // again.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        bridge::mouse_move(scene, (wparam & MK_LBUTTON) != 0, x, y);
        InvalidateRect(window, nullptr, FALSE);
        return true;
    }
    case WM_MOUSELEAVE:
        bridge::mouse_leave(scene);
        InvalidateRect(window, nullptr, FALSE);
        return true;
    case WM_LBUTTONDOWN:
        SetFocus(window);
        bridge::mouse_down(scene, x, y);
        // The window captures the mouse only if the press made the scene want it. WM_LBUTTONUP
        // falls to the default case, so releasing the capture is up to the caller.
        if (bridge::has_mouse_capture(scene)) SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return true;
    default: return false;
    }
}

void PaintDialogScene(HWND window, ui::fmx::Scene* scene) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    const HDC memory = CreateCompatibleDC(dc);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would yield
    // a monochrome one. An empty client area still gets 1 x 1 pixel.
    const HBITMAP bitmap = CreateCompatibleBitmap(dc, client.right > 0 ? client.right : 1,
                                                  client.bottom > 0 ? client.bottom : 1);
    if (memory != nullptr && bitmap != nullptr) {
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        const HBRUSH background = CreateSolidBrush(RGB(31, 31, 31));
        FillRect(memory, &client, background);
        DeleteObject(background);
        player_windows::fmx_bridge::paint_scene(scene, memory);
        BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    EndPaint(window, &paint);
}

namespace {

// Enables the owner and brings it forward on every way out.
struct OwnerGuard {
    HWND owner;
    ~OwnerGuard() {
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
};

}  // namespace

ModalLoopEnd RunModalLoop(HWND owner, HWND dialog, const bool& closing, HWND const& live_window) {
    ModalLoopEnd end;
    // Constructed before the owner is disabled, so an exception thrown from here on still enables
    // it again.
    OwnerGuard guard{owner};
    EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    SetForegroundWindow(dialog);
    MSG message{};
    // The flag is read again after each dispatched message, so a handler that sets it ends the
    // loop without waiting for another message.
    while (!closing) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            end.quit = true;
            end.code = message.wParam;
            break;
        }
        // After a GetMessageW error, quit stays false, and the caller sees the same result as for
        // an ordinary close.
        if (got == -1) break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Read through the reference at this moment: a handler that destroyed the window and cleared
    // the variable prevents a second DestroyWindow.
    if (live_window != nullptr) DestroyWindow(live_window);
    return end;
}
