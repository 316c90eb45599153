// The Open-URL dialog's window: the form "OpenUrlDialog" drawn by the form
// toolkit into a modal tool window, the clipboard prefill, and the checks
// through WindowsOpenUrlHost. UI thread only.

#include "player/media/open_url_dialog.h"

#include "player/app/modal_dialog.h"
#include "player/app/shell_helpers.h"
#include "player/playback/vlc_lib_media.h"
#include "player/settings_ui/settings_facade.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <windowsx.h>

#include <atomic>
#include <cwchar>
#include <memory>

OpenUrlDialogResult RunOpenUrlDialog(render_context* context, std::vector<std::wstring>* history) {
    return player_windows::open_url::RunOpenUrlDialog(context, history);
}

namespace player_windows::open_url {

namespace {

namespace bridge = player_windows::fmx_bridge;

constexpr UINT kCaretTickMs = 500;
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr uint32_t kErrorColor = 0xFFFF5A5A;   // RGB(255, 90, 90)
constexpr uint32_t kNormalColor = 0xFF9B9B9B;  // RGB(155, 155, 155)

std::atomic<BOOL (*)(UINT)> g_message_beep{&MessageBeep};

struct OpenUrlDialogState {
    render_context* player = nullptr;
    ui::fmx::Scene* scene = nullptr;
    HWND window = nullptr;  // null once destroyed
    std::vector<std::wstring>* history = nullptr;
    player_core::OpenUrlModel* model = nullptr;
    bool closing = false;
    int32_t action = 0;
    std::wstring url;
    bool history_changed = false;
};

struct SceneDeleter {
    void operator()(ui::fmx::Scene* scene) const { bridge::destroy_scene(scene); }
};
using ScenePtr = std::unique_ptr<ui::fmx::Scene, SceneDeleter>;

bool IsExistingFile(const std::wstring& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void Redraw(const OpenUrlDialogState* state) {
    if (state->window != nullptr) InvalidateRect(state->window, nullptr, FALSE);
}

void CloseDialog(OpenUrlDialogState* state, int32_t action) {
    if (state->closing) return;
    state->action = action;
    state->closing = true;
    if (state->window != nullptr) DestroyWindow(state->window);
}

void SetUrlStatus(OpenUrlDialogState* state, const std::wstring& text, bool error) {
    bridge::set_node_text(state->scene, "LStatus", text);
    bridge::set_node_font_color(state->scene, "LStatus", error ? kErrorColor : kNormalColor);
}

void ClearUrlStatus(OpenUrlDialogState* state) { SetUrlStatus(state, std::wstring(), false); }

void RefreshUrlHistory(OpenUrlDialogState* state, int32_t selected_row) {
    std::vector<std::vector<std::wstring>> rows;
    rows.reserve(state->history->size());
    for (const std::wstring& url : *state->history) rows.push_back({url});
    bridge::set_grid_rows(state->scene, "UrlHistory", rows, selected_row);
    bridge::set_node_enabled(state->scene, "BtClearHistory", !state->history->empty());
}

void SubmitUrl(OpenUrlDialogState* state, int32_t action) {
    if (state->scene == nullptr || state->model == nullptr) return;
    std::wstring text;
    bridge::get_node_text(state->scene, "UrlEdit", &text);
    player_core::AddUrlResult result = player_core::AddUrlToHistory(*state->model, text.c_str(), text.size(), action);
    if (result.accepted) {
        state->url = std::move(result.url);
        state->history_changed = state->history_changed || result.history_changed;
        CloseDialog(state, action);
        return;
    }
    const auto* settings = &state->player->settings;
    if (result.error == 2) {
        SetUrlStatus(state, LocalizedText(settings, "UrlInvalid", L"Nieprawidłowy adres URL lub plik nie istnieje."),
                     true);
    } else if (result.error == 3) {
        SetUrlStatus(state, LocalizedText(settings, "UrlNormalizeError", L"Nie udało się poprawić adresu URL."), true);
    } else {
        SetUrlStatus(state, LocalizedText(settings, "UrlRequired", L"Wprowadź adres URL lub ścieżkę do pliku."), true);
    }
    g_message_beep.load()(MB_ICONWARNING);
    Redraw(state);
}

bool SelectHistoryUrl(OpenUrlDialogState* state, int32_t row) {
    std::wstring url;
    if (state->model == nullptr || !player_core::HistoryUrlAt(*state->model, row, &url)) return false;
    bridge::set_node_text(state->scene, "UrlEdit", url);
    bridge::focus_node(state->scene, "UrlEdit");
    ClearUrlStatus(state);
    RefreshUrlHistory(state, row);
    return true;
}

void ClearHistory(OpenUrlDialogState* state) {
    if (state->model == nullptr || !player_core::ClearUrlHistory(*state->model)) return;
    state->history_changed = true;
    RefreshUrlHistory(state, -1);
    SetUrlStatus(state, LocalizedText(&state->player->settings, "HistoryCleared", L"Historia została wyczyszczona."),
                 false);
}

void Paste(HWND window, OpenUrlDialogState* state) {
    if (!bridge::paste_clipboard(state->scene, window)) return;
    ClearUrlStatus(state);
    Redraw(state);
}

bool HandleKeyDown(HWND window, OpenUrlDialogState* state, WPARAM key) {
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (key == VK_ESCAPE) {
        CloseDialog(state, 0);
        return true;
    }
    if (key == VK_RETURN) {
        SubmitUrl(state, 1);
        return true;
    }
    if ((key == 'V' && ctrl) || (key == VK_INSERT && shift)) {
        Paste(window, state);
        return true;
    }
    if (!bridge::key_down(state->scene, static_cast<uint32_t>(key))) return false;
    Redraw(state);
    return true;
}

void HandleButtonUp(OpenUrlDialogState* state, float x, float y) {
    if (GetCapture() == state->window) ReleaseCapture();
    const ui::fmx::InputEvent event = bridge::mouse_up(state->scene, x, y);
    if (event.kind == ui::fmx::InputEvent::Click) {
        if (event.name == "BtPlay") SubmitUrl(state, 1);
        else if (event.name == "BtEnqueue") SubmitUrl(state, 2);
        else if (event.name == "BtCancel") CloseDialog(state, 0);
        else if (event.name == "BtClearHistory") ClearHistory(state);
        else if (event.name == "UrlHistory") SelectHistoryUrl(state, static_cast<int32_t>(event.value));
    }
    if (!state->closing) Redraw(state);
}

void HandleDoubleClick(OpenUrlDialogState* state, float x, float y) {
    const ui::fmx::InputEvent event = bridge::mouse_double_click(state->scene, x, y);
    if (event.kind == ui::fmx::InputEvent::GridDoubleClick && event.name == "UrlHistory" &&
        SelectHistoryUrl(state, static_cast<int32_t>(event.value)))
        SubmitUrl(state, 1);
    if (!state->closing) Redraw(state);
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        auto* state = static_cast<OpenUrlDialogState*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        state->window = window;
        SetTimer(window, kDialogCaretTimer, kCaretTickMs, nullptr);
        bridge::focus_node(state->scene, "UrlEdit");
        return 0;
    }
    auto* state = reinterpret_cast<OpenUrlDialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    const auto x = static_cast<float>(GET_X_LPARAM(lparam));
    const auto y = static_cast<float>(GET_Y_LPARAM(lparam));
    LRESULT handled = 0;
    if (HandleDialogSceneMessage(window, state->scene, message, wparam, lparam, &handled)) return handled;
    switch (message) {
    case WM_DESTROY:
        KillTimer(window, kDialogCaretTimer);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        state->window = nullptr;
        state->closing = true;
        return 0;
    case WM_CLOSE: CloseDialog(state, 0); return 0;
    case WM_KEYDOWN:
        if (HandleKeyDown(window, state, wparam)) return 0;
        break;
    case WM_CHAR:
        if (!bridge::char_input(state->scene, static_cast<uint32_t>(wparam))) break;
        ClearUrlStatus(state);
        Redraw(state);
        return 0;
    case WM_PASTE: Paste(window, state); return 0;
    case WM_LBUTTONUP: HandleButtonUp(state, x, y); return 0;
    case WM_LBUTTONDBLCLK: HandleDoubleClick(state, x, y); return 0;
    case WM_MOUSEWHEEL: {
        POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        ScreenToClient(window, &point);
        if (bridge::mouse_wheel(state->scene, GET_WHEEL_DELTA_WPARAM(wparam), static_cast<float>(point.x),
                                static_cast<float>(point.y)))
            Redraw(state);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// The window procedure of the class.
constexpr WNDPROC OpenUrlWndProc = &GuardedWindowProc<HandleMessage>;

// The clipboard's text when it is an address or an existing file; else
// empty.
std::wstring ClipboardUrl(HWND owner, player_core::OpenUrlModel& model) {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return {};
    // Another program (a clipboard manager, Wine's own) may hold the
    // clipboard for a moment after a change.
    bool opened = OpenClipboard(owner) != FALSE;
    for (int attempt = 0; !opened && attempt < 5; ++attempt) {
        Sleep(10);
        opened = OpenClipboard(owner) != FALSE;
    }
    if (!opened) return {};
    std::wstring text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* locked = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.assign(locked, wcsnlen(locked, GlobalSize(data) / sizeof(wchar_t)));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return player_core::AcceptUrlInput(model, text.c_str(), text.size());
}

}  // namespace

bool WindowsOpenUrlHost::HasUriScheme(const wchar_t* text, size_t length) {
    return text != nullptr && vlc_lib::HasUriScheme(std::wstring(text, length));
}

bool WindowsOpenUrlHost::IsFile(const wchar_t* text, size_t length) {
    return text != nullptr && IsExistingFile(std::wstring(text, length));
}

bool WindowsOpenUrlHost::NormalizeUrl(const wchar_t* text, size_t length, std::wstring* out) {
    return text != nullptr && vlc_lib::FixupUri(std::wstring(text, length), out);
}

float WindowDpiScale(HWND window) { return window != nullptr ? GetDpiScale(window) : 1.0f; }

ui::fmx::Scene* OpenUrlDialogScene(HWND window) {
    wchar_t name[64] = {};
    if (window == nullptr || GetClassNameW(window, name, 64) == 0 || std::wstring(name) != kOpenUrlWindowClass)
        return nullptr;
    const auto* state = reinterpret_cast<const OpenUrlDialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return state != nullptr ? state->scene : nullptr;
}

void SetMessageBeepForTesting(BOOL (*beep)(UINT type)) { g_message_beep.store(beep != nullptr ? beep : &MessageBeep); }

OpenUrlDialogResult RunOpenUrlDialog(render_context* context, std::vector<std::wstring>* history) {
    const HWND main_window = context != nullptr ? context->main_hwnd.load() : nullptr;
    if (main_window == nullptr || history == nullptr) return {};
    const std::wstring form = FormFileBesideProgram(L"UnitOpenURL.fmx");
    if (!IsExistingFile(form)) return {};

    WindowsOpenUrlHost host;
    player_core::OpenUrlModel model{&host, history};
    ScenePtr scene(bridge::load_form_scene(form.c_str(), "OpenUrlDialog", kOpenUrlDesignWidth, kOpenUrlDesignHeight));
    if (!scene) return {};
    TranslateScene(&context->settings, scene.get(), "OpenURL");
    OpenUrlDialogState state;
    state.player = context;
    state.scene = scene.get();
    state.history = history;
    state.model = &model;
    RefreshUrlHistory(&state, -1);
    ClearUrlStatus(&state);
    bridge::set_node_text(scene.get(), "UrlEdit", ClipboardUrl(main_window, model));
    bridge::focus_node(scene.get(), "UrlEdit");

    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(main_window, GWLP_HINSTANCE));
    if (!RegisterDialogWindowClass(instance, kOpenUrlWindowClass, OpenUrlWndProc)) return {};
    const RECT frame =
        CenteredDialogFrame(main_window, kOpenUrlDesignWidth, kOpenUrlDesignHeight, kStyle, kExStyle);
    const HWND window =
        CreateWindowExW(kExStyle, kOpenUrlWindowClass,
                        LocalizedText(&context->settings, "OpenUrlTitle", L"DEVUrorov - Otwórz URL"), kStyle,
                        frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, main_window,
                        nullptr, instance, &state);
    if (window == nullptr) return {};
    SetDialogViewport(window, state.scene);
    UseDarkTitleBar(window);

    const ModalLoopEnd end = RunModalLoop(main_window, window, state.closing, state.window);
    OpenUrlDialogResult result;
    result.action = state.action;
    result.url = state.action != 0 ? state.url : std::wstring();
    result.history_changed = state.history_changed;
    scene.reset();
    if (end.quit) PostQuitMessage(static_cast<int>(end.code));
    return result;
}

}  // namespace player_windows::open_url
