// The password dialog: a form-based modal window with its own message loop
// on the UI thread. The main window is disabled while it runs; a WM_QUIT
// the loop takes is posted again when the dialog ends.

#include "player/media/protected_files.h"

#include "player/app/main_window.h"
#include "player/app/modal_dialog.h"
#include "player/app/shell_helpers.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <windowsx.h>


namespace player_windows::password {

namespace {

namespace bridge = player_windows::fmx_bridge;

constexpr wchar_t kWindowClass[] = L"DEVUrorovPasswordWindow";
constexpr UINT kCaretTickMs = 500;
constexpr float kDesignWidth = 309.0f;
constexpr float kDesignHeight = 130.0f;
constexpr float kUnlockDesignHeight = 95.0f;
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

struct PasswordDialogState {
    render_context* context = nullptr;
    ui::fmx::Scene* scene = nullptr;
    HWND hwnd = nullptr;
    bool unlock_mode = false;
    bool closed = false;
    bool accepted = false;
    player_core::PasswordDialogRequest request;
    std::string result_password;
};

// The one open password dialog. UI thread only.
PasswordDialogState* g_open_dialog = nullptr;

struct SceneDeleter {
    void operator()(ui::fmx::Scene* scene) const { bridge::destroy_scene(scene); }
};
using ScenePtr = std::unique_ptr<ui::fmx::Scene, SceneDeleter>;

void WipeWide(std::wstring* text) {
    SecureZeroMemory(text->data(), text->capacity() * sizeof(wchar_t));
    text->clear();
}

void Repaint(const PasswordDialogState* state, bool erase) {
    if (state->hwnd != nullptr) InvalidateRect(state->hwnd, nullptr, erase ? TRUE : FALSE);
}

void ClearFields(PasswordDialogState* state) {
    bridge::set_node_text(state->scene, "Password", L"");
    bridge::set_node_text(state->scene, "RetypePass", L"");
    bridge::focus_node(state->scene, "Password");
    Repaint(state, false);
}

void CloseDialog(PasswordDialogState* state, bool accepted) {
    if (state->closed) return;
    state->closed = true;
    state->accepted = accepted;
    if (state->hwnd != nullptr) DestroyWindow(state->hwnd);
}

// The field's text in the ANSI code page, at most 8 bytes; empty when the
// conversion fails.
std::string AnsiBytes(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string bytes(static_cast<size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text.data(), length, bytes.data(), needed, nullptr, nullptr) != needed) {
        player_core::SecureClear(&bytes);
        return {};
    }
    if (bytes.size() > 8) {
        SecureZeroMemory(bytes.data() + 8, bytes.size() - 8);
        bytes.resize(8);
    }
    return bytes;
}

void AcceptPasswordDialog(PasswordDialogState* state) {
    std::wstring password_text;
    std::wstring retype_text;
    bridge::get_node_text(state->scene, "Password", &password_text);
    bridge::get_node_text(state->scene, "RetypePass", &retype_text);
    std::string bytes = AnsiBytes(password_text);
    player_core::PasswordDialogResult result =
        player_core::EvaluatePasswordEntry(state->request, password_text, retype_text, bytes);
    WipeWide(&password_text);
    WipeWide(&retype_text);
    player_core::SecureClear(&bytes);
    if (result.code == 1) {
        player_core::SecureClear(&state->result_password);
        state->result_password = result.password;
        player_core::SecureClear(&result.password);
        CloseDialog(state, true);
        return;
    }
    player_core::SecureClear(&result.password);
    if (result.retry) {
        CurrentPasswordSeams().message_beep(MB_ICONWARNING);
        ClearFields(state);
    }
}

void CancelPasswordDialog(PasswordDialogState* state) {
    ClearFields(state);
    CloseDialog(state, false);
}

bool HandleKeyDown(HWND window, PasswordDialogState* state, WPARAM key) {
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (key == VK_TAB && !state->unlock_mode) {
        const bool on_first = bridge::is_focused_node(state->scene, "Password");
        bridge::focus_node(state->scene, on_first ? "RetypePass" : "Password");
        Repaint(state, false);
        return true;
    }
    if (key == VK_ESCAPE) {
        CancelPasswordDialog(state);
        return true;
    }
    if (key == VK_RETURN) {
        AcceptPasswordDialog(state);
        return true;
    }
    const bool handled = ((key == 'V' && ctrl) || (key == VK_INSERT && shift))
                             ? bridge::paste_clipboard(state->scene, window)
                             : bridge::key_down(state->scene, static_cast<uint32_t>(key));
    if (handled) Repaint(state, false);
    return handled;
}

void HandleButtonUp(PasswordDialogState* state, float x, float y) {
    if (GetCapture() == state->hwnd) ReleaseCapture();
    const ui::fmx::InputEvent event = bridge::mouse_up(state->scene, x, y);
    if (event.kind == ui::fmx::InputEvent::Click && event.name == "BtOK") AcceptPasswordDialog(state);
    else if (event.kind == ui::fmx::InputEvent::Click && event.name == "BtCancel") CancelPasswordDialog(state);
    if (!state->closed) Repaint(state, false);
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        auto* state = static_cast<PasswordDialogState*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        state->hwnd = window;
        SetTimer(window, kDialogCaretTimer, kCaretTickMs, nullptr);
        bridge::focus_node(state->scene, "Password");
        return 0;
    }
    auto* state = reinterpret_cast<PasswordDialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    const auto x = static_cast<float>(GET_X_LPARAM(lparam));
    const auto y = static_cast<float>(GET_Y_LPARAM(lparam));
    LRESULT handled = 0;
    if (HandleDialogSceneMessage(window, state->scene, message, wparam, lparam, &handled)) return handled;
    switch (message) {
    case WM_DESTROY:
        KillTimer(window, kDialogCaretTimer);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        state->hwnd = nullptr;
        state->closed = true;
        return 0;
    case WM_KEYDOWN:
        if (HandleKeyDown(window, state, wparam)) return 0;
        break;
    case WM_CHAR:
        if (bridge::char_input(state->scene, static_cast<uint32_t>(wparam))) Repaint(state, false);
        return 0;
    case WM_PASTE:
        bridge::paste_clipboard(state->scene, window);
        Repaint(state, false);
        return 0;
    case WM_LBUTTONUP: HandleButtonUp(state, x, y); return 0;
    case WM_CLOSE: CancelPasswordDialog(state); return 0;
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The window procedure of the class.
constexpr WNDPROC PasswordWndProc = &GuardedWindowProc<HandleMessage>;

}  // namespace

bool RunPasswordDialog(render_context* context, bool unlock_mode, const std::string& stored_password,
                       std::string* password) {
    const HWND main_window = context != nullptr ? context->main_hwnd.load() : nullptr;
    if (main_window == nullptr) return false;
    const std::wstring form = FormFileBesideProgram(L"UnitPassword.fmx");
    const DWORD attributes = form.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(form.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    ScenePtr scene(bridge::load_form_scene(form.c_str(), "PasswordDlg", kDesignWidth, kDesignHeight));
    if (!scene) return false;
    TranslateScene(&context->settings, scene.get(), "Password");
    bridge::set_node_text(scene.get(), "Password", L"");
    bridge::set_node_text(scene.get(), "RetypePass", L"");
    if (unlock_mode) {
        bridge::set_node_visible(scene.get(), "RetypePass", false);
        bridge::set_node_visible(scene.get(), "LRetypePass", false);
        bridge::set_node_position(scene.get(), "BtOK", 224, 60);
        bridge::set_node_position(scene.get(), "BtCancel", 128, 60);
    }
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(main_window, GWLP_HINSTANCE));
    if (!RegisterDialogWindowClass(instance, kWindowClass, PasswordWndProc)) return false;

    PasswordDialogState state;
    state.context = context;
    state.scene = scene.get();
    state.unlock_mode = unlock_mode;
    state.request.mode = unlock_mode ? 1 : 0;
    state.request.stored_password = unlock_mode ? stored_password : std::string();
    const RECT frame = CenteredDialogFrame(main_window, kDesignWidth, unlock_mode ? kUnlockDesignHeight : kDesignHeight,
                                           kStyle, kExStyle);
    const HWND window = CreateWindowExW(kExStyle, kWindowClass,
                                        LocalizedText(&context->settings, "PasswordTitle", L"Zabezpieczenie filmu hasłem"),
                                        kStyle, frame.left, frame.top, frame.right - frame.left,
                                        frame.bottom - frame.top, main_window, nullptr, instance, &state);
    if (window == nullptr) {
        player_core::SecureClear(&state.request.stored_password);
        return false;
    }
    SetDialogViewport(window, state.scene);
    UseDarkTitleBar(window);

    PasswordDialogState* const outer = g_open_dialog;
    g_open_dialog = &state;
    const ModalLoopEnd end = RunModalLoop(main_window, window, state.closed, state.hwnd);
    if (g_open_dialog == &state) g_open_dialog = outer;
    bridge::set_node_text(scene.get(), "Password", L"");
    bridge::set_node_text(scene.get(), "RetypePass", L"");
    if (password != nullptr) {
        player_core::SecureClear(password);
        *password = state.result_password;
    }
    player_core::SecureClear(&state.result_password);
    player_core::SecureClear(&state.request.stored_password);
    scene.reset();
    if (end.quit) PostQuitMessage(static_cast<int>(end.code));
    return state.accepted;
}

void ClosePasswordDialog(render_context* context) {
    PasswordDialogState* const state = g_open_dialog;
    if (state != nullptr && state->context == context && !state->closed) CancelPasswordDialog(state);
}

}  // namespace player_windows::password
