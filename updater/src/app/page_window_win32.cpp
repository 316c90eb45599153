/*
 * Implements the page window on Win32 with a web view filling its client area. create builds the
 * frame, sizes it and then attaches the view, on the thread that owns the window from then on and
 * has to run its message loop. The public methods go through `call`, which runs their work on that
 * thread, by a sent message if needed, and reports an error once the window is gone. Window
 * messages arrive at the static procedure, which finds the object and passes them to `handle`;
 * there closing, scaling and destruction meet the caller's hooks.
 */
#include "updater/src/app/page_window_win32.h"

#include <cmath>
#include <optional>

#include "updater/src/core/text.h"

namespace app {

namespace {

// The pointer refers to an object on the sender's stack, so this message must be sent and not
// posted: sending waits until the function has run.
constexpr UINT kRunMessage = WM_APP + 20;  // lParam: std::function<void()>*
constexpr wchar_t kWindowClass[] = L"RUZUpdatePageWindow";
// Used both to create the window and to compute its frame in resize_content. The two must agree,
// or the client area would come out with the wrong size.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

core::Error window_gone() { return core::Error("the page window is gone"); }

// Must be owned by a shared_ptr: the window procedure locks a reference to the object while a
// message is handled.
class Win32PageWindow final : public PageWindow, public std::enable_shared_from_this<Win32PageWindow> {
public:
    Win32PageWindow(WindowEventHook on_event, std::function<void()> on_destroyed)
        : on_event_(std::move(on_event)), on_destroyed_(std::move(on_destroyed)) {}

    ~Win32PageWindow() override {
        // Windows lets only the creating thread destroy a window. DestroyWindow delivers
        // WM_DESTROY before it returns, while the members still exist, and after an earlier
        // destruction `window_` is null and nothing is done.
        if (window_ && GetCurrentThreadId() == thread_) DestroyWindow(window_);
    }

    core::Status create(PageWindowSpec spec, const WebViewFactory& web_views) {
        // The class is registered once per process, by the first window created; later windows
        // reuse the stored result.
        static const bool registered = [] {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof window_class;
            window_class.lpfnWndProc = &Win32PageWindow::procedure;
            window_class.hInstance = GetModuleHandleW(nullptr);
            window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            window_class.lpszClassName = kWindowClass;
            return RegisterClassExW(&window_class) != 0;
        }();
        if (!registered) return core::last_windows_error();
        thread_ = GetCurrentThreadId();
        // `this` travels with WM_NCCREATE, where the procedure ties the object to the window. The
        // style has no visible flag, so the window stays hidden until show.
        window_ = CreateWindowExW(0, kWindowClass, core::to_utf16(spec.title).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
        if (!window_) return core::last_windows_error();
        // Called directly and not through set_content_size, because `call` refuses to work while
        // there is no web view yet.
        core::Status sized = resize_content(spec.width, spec.height);
        if (!sized) return sized;
        WebViewSpec view;
        view.parent = window_;
        view.data_folder = spec.data_folder;
        view.url = spec.url;
        view.initialization_script = spec.initialization_script;
        view.on_navigation = std::move(spec.on_navigation);
        view.on_new_window = std::move(spec.on_new_window);
        core::Result<std::unique_ptr<WebView>> created = web_views(std::move(view));
        if (!created) return created.error();
        web_view_ = std::move(*created);
        // The size messages sent so far found no web view to fit, so the first fit is made by
        // hand.
        fit_web_view();
        return {};
    }

    core::Status navigate(std::string_view url) override {
        std::string target(url);
        return call([&]() -> core::Status { return web_view_->navigate(target); });
    }
    core::Status set_content_size(double width, double height) override {
        return call([&] { return resize_content(width, height); });
    }
    core::Result<double> scale_factor() override {
        // 96 dots per inch is scale 1.0, so a window at 144 reports 1.5.
        return call([&]() -> core::Result<double> { return dpi() / 96.0; });
    }
    core::Result<PhysicalSize> inner_size() override {
        return call([&]() -> core::Result<PhysicalSize> {
            RECT client{};
            if (!GetClientRect(window_, &client)) return core::last_windows_error();
            // A client rectangle starts at (0, 0), so its right and bottom edges are the width and
            // height in physical pixels.
            return PhysicalSize{client.right, client.bottom};
        });
    }
    core::Result<PhysicalPosition> outer_position() override {
        return call([&]() -> core::Result<PhysicalPosition> {
            RECT frame{};
            if (!GetWindowRect(window_, &frame)) return core::last_windows_error();
            return PhysicalPosition{frame.left, frame.top};
        });
    }
    core::Result<PhysicalSize> outer_size() override {
        return call([&]() -> core::Result<PhysicalSize> {
            RECT frame{};
            if (!GetWindowRect(window_, &frame)) return core::last_windows_error();
            return PhysicalSize{frame.right - frame.left, frame.bottom - frame.top};
        });
    }
    core::Status set_outer_position(PhysicalPosition position) override {
        return call([&]() -> core::Status {
            // The flags keep the size, the stacking order and the activation, so the two zeros are
            // ignored and moving a hidden window does not bring it forward.
            if (!SetWindowPos(window_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
                return core::last_windows_error();
            }
            return {};
        });
    }
    // Centred in the work area of the nearest monitor.
    core::Status center() override {
        return call([&]() -> core::Status {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            RECT frame{};
            if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor) ||
                !GetWindowRect(window_, &frame)) {
                return core::last_windows_error();
            }
            const RECT& work = monitor.rcWork;
            // The work area leaves out the taskbar and need not start at 0 on a second monitor, so
            // its left edge is added back. An area from 1920 to 3840 and a 500 wide frame give x =
            // 1920 + 710 = 2630.
            const int x = work.left + ((work.right - work.left) - (frame.right - frame.left)) / 2;
            const int y = work.top + ((work.bottom - work.top) - (frame.bottom - frame.top)) / 2;
            if (!SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
                return core::last_windows_error();
            }
            return {};
        });
    }
    core::Status show() override {
        return call([&]() -> core::Status {
            // The return value tells whether the window was visible before, not whether the call
            // failed, so it is not checked.
            ShowWindow(window_, SW_SHOWNORMAL);
            return {};
        });
    }
    core::Status hide() override {
        return call([&]() -> core::Status {
            ShowWindow(window_, SW_HIDE);
            return {};
        });
    }
    core::Status set_focus() override {
        return call([&]() -> core::Status {
            // Windows may refuse to change the foreground window; that is not treated as an error.
            SetForegroundWindow(window_);
            SetFocus(window_);
            return {};
        });
    }
    core::Status set_title(std::string_view title) override {
        std::wstring text = core::to_utf16(title);
        return call([&]() -> core::Status {
            if (!SetWindowTextW(window_, text.c_str())) return core::last_windows_error();
            return {};
        });
    }
    // Not closable: the system menu's Close is grey and WM_CLOSE is ignored.
    core::Status set_closable(bool closable) override {
        return call([&]() -> core::Status {
            // This flag is what blocks closing in `handle`; the grey menu entry only shows it.
            closable_ = closable;
            EnableMenuItem(GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | (closable ? MF_ENABLED : MF_GRAYED));
            return {};
        });
    }
    core::Status evaluate_script(std::string_view script) override {
        std::string text(script);
        return call([&]() -> core::Status { return web_view_->execute_script(text); });
    }
    core::Result<platform::NativeWindow> native_handle() override {
        return call([&]() -> core::Result<platform::NativeWindow> { return static_cast<platform::NativeWindow>(window_); });
    }
    bool is_visible() override {
        core::Result<bool> visible = call([&]() -> core::Result<bool> { return IsWindowVisible(window_) != FALSE; });
        // A window that is gone counts as not visible.
        return visible && *visible;
    }

private:
    // Runs `work` on the window's thread while the window exists.
    template <class Work>
    auto call(Work work) -> decltype(work()) {
        using R = decltype(work());
        // Stays empty if the work never ran or threw on the window's thread, which is reported
        // below as a missing window.
        std::optional<R> result;
        std::function<void()> run = [&] {
            // Tested inside the function, and so on the owning thread, where the window cannot
            // disappear between the test and the work.
            if (!window_ || !web_view_) {
                result.emplace(window_gone());
                return;
            }
            result.emplace(work());
        };
        if (GetCurrentThreadId() == thread_) {
            run();
        } else {
            HWND window = window_;
            // SendMessageW blocks until the owning thread has handled the message, so the
            // references to this stack frame stay valid. `handle` answers 1 after running the
            // function; 0 means that it was not delivered or that it threw.
            if (!window || !SendMessageW(window, kRunMessage, 0, reinterpret_cast<LPARAM>(&run))) {
                if (!result) return R(window_gone());
            }
        }
        if (!result) return R(window_gone());
        return std::move(*result);
    }

    UINT dpi() const {
        UINT value = GetDpiForWindow(window_);
        // GetDpiForWindow returns 0 for an invalid window; 96 then stands for scale 1.0 and keeps
        // the calculations usable.
        return value ? value : 96;
    }

    // Width and height are in units of 1/96 inch and describe the client area. At 144 dots per
    // inch, a width of 400 becomes 600 pixels, to which the borders and the title bar are added.
    core::Status resize_content(double width, double height) {
        const UINT window_dpi = dpi();
        RECT frame{0, 0, static_cast<LONG>(std::llround(width * window_dpi / 96.0)),
                   static_cast<LONG>(std::llround(height * window_dpi / 96.0))};
        if (!AdjustWindowRectExForDpi(&frame, kStyle, FALSE, 0, window_dpi)) return core::last_windows_error();
        // The adjusted rectangle has negative left and top edges, so the outer size is the
        // difference of the edges and not right and bottom alone.
        if (!SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                          SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
            return core::last_windows_error();
        }
        return {};
    }

    void fit_web_view() {
        RECT client{};
        // Does nothing without a web view, which happens for size messages that arrive during
        // create or after destruction.
        if (web_view_ && GetClientRect(window_, &client)) (void)web_view_->set_bounds(client);
    }

    LRESULT handle(UINT message, WPARAM w, LPARAM l) {
        switch (message) {
            case kRunMessage:
                (*reinterpret_cast<std::function<void()>*>(l))();
                // A nonzero answer tells `call` that the function has run.
                return 1;
            case WM_SIZE:
                fit_web_view();
                return 0;
            case WM_SYSCOMMAND:
                // Windows uses the low four bits of this parameter internally, so they are masked
                // off before the comparison.
                if ((w & 0xFFF0) == SC_CLOSE && !closable_) return 0;
                break;
            case WM_CLOSE:
                if (!closable_) return 0;
                // True from the hook means that it has dealt with the request, for example by
                // hiding the window, which then lives on. Without a hook, or on false, the window
                // is destroyed.
                if (on_event_ && on_event_(*this, WindowEvent::CloseRequested)) return 0;
                DestroyWindow(window_);
                return 0;
            case WM_DPICHANGED: {
                const RECT* suggested = reinterpret_cast<const RECT*>(l);
                // Windows supplies a rectangle suited to the new scale. It is applied before the
                // hook runs, so the hook sees the window at its new size.
                SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
                if (on_event_) on_event_(*this, WindowEvent::ScaleFactorChanged);
                return 0;
            }
            case WM_DESTROY: {
                // The web view goes while its parent window still exists. Clearing the handle
                // afterwards makes later calls report the missing window and keeps the destructor
                // from destroying it twice.
                web_view_.reset();
                window_ = nullptr;
                // Last: it may drop the shell's reference to this window.
                std::function<void()> destroyed = std::move(on_destroyed_);
                // The hook was moved out of the member, so it runs at most once and does not
                // depend on the object's members while it does.
                if (destroyed) destroyed();
                return 0;
            }
            default: break;
        }
        return DefWindowProcW(window_, message, w, l);
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<Win32PageWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
            // Set here because further messages reach `handle` before CreateWindowExW has returned
            // the handle.
            self->window_ = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The last message a window gets; the pointer is cleared so that nothing can reach the
        // object through the window afterwards.
        if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Messages that come before WM_NCCREATE have no object yet and get the default handling.
        if (!self || message == WM_NCDESTROY) return DefWindowProcW(window, message, w, l);
        try {
            // Holds the window while its message runs, whatever the hooks drop.
            std::shared_ptr<Win32PageWindow> keep = self->weak_from_this().lock();
            return self->handle(message, w, l);
        } catch (...) {
            // An exception must not pass through the system code that called this procedure. The 0
            // also tells a waiting `call` that its work did not finish.
            return 0;
        }
    }

    WindowEventHook on_event_;
    std::function<void()> on_destroyed_;
    // Owned by the window's thread (`thread_`); other threads reach them
    // only through `call`, which runs there.
    HWND window_ = nullptr;
    DWORD thread_ = 0;
    std::unique_ptr<WebView> web_view_;
    // Starts true, so a window that has not been locked can be closed.
    bool closable_ = true;
};

}  // namespace

// Call this on the thread that is to own the window and run its messages.
core::Result<std::shared_ptr<PageWindow>> create_win32_page_window(PageWindowSpec spec, const WebViewFactory& web_views,
                                                                   WindowEventHook on_event,
                                                                   std::function<void()> on_destroyed) {
    auto window = std::make_shared<Win32PageWindow>(std::move(on_event), std::move(on_destroyed));
    core::Status created = window->create(std::move(spec), web_views);
    // If create fails after the window was made, dropping the last reference destroys it, and
    // `on_destroyed` then runs before the error reaches the caller.
    if (!created) return created.error();
    return std::shared_ptr<PageWindow>(std::move(window));
}

}  // namespace app
