// The shell on Win32: the main thread's message loop, a message-only window
// through which workers reach the main thread, tasks on threads, and the
// exit gate.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "updater/src/app/app_context.h"
#include "updater/src/app/page_window_win32.h"
#include "updater/src/app/shell.h"

namespace app {

namespace {

constexpr UINT kInvokeMessage = WM_APP + 1;  // lParam: std::function<void()>*
constexpr UINT kExitMessage = WM_APP + 2;    // wParam: exit code
constexpr wchar_t kMessageWindowClass[] = L"RUZUpdateShellMessages";

class Win32Shell final : public Shell {
public:
    // The constructing thread is taken for the main thread, so the shell must be built on the
    // thread that later creates the message window and runs run_loop, as run does.
    explicit Win32Shell(std::shared_ptr<AppState> state) : state_(std::move(state)), main_thread_(GetCurrentThreadId()) {}

    bool create_message_window() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &Win32Shell::window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kMessageWindowClass;
        // Registering the same class name twice fails, so a second call in this process would
        // return false here.
        if (!RegisterClassExW(&window_class)) return false;
        // `this` travels as the creation parameter and reaches window_procedure with WM_NCCREATE.
        messages_ = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), this);
        return messages_ != nullptr;
    }

    std::shared_ptr<PageWindow> page_window() override {
        std::lock_guard lock(page_mutex_);
        return page_;
    }

    core::Result<std::shared_ptr<PageWindow>> create_page_window(PageWindowSpec spec) override {
        // No window at all without the runtime's loader.
        core::Status available = webview2_available();
        if (!available) return available.error();
        std::optional<core::Result<std::shared_ptr<PageWindow>>> created;
        // page_mutex_ is not held across this call: the closing callback and page_window lock it
        // too, so a worker holding it while it waits could block the very thread it waits for.
        invoke([&] {
            std::shared_ptr<AppState> state = state_;
            created.emplace(create_win32_page_window(
                std::move(spec), &create_webview2,
                [state](PageWindow& window, WindowEvent event) {
                    return on_window_event(*state, kPageWindowLabel, window, event);
                },
                [this] {
                    std::lock_guard lock(page_mutex_);
                    page_.reset();
                }));
        });
        // `created` stays empty when the work did not finish on the main thread: the message could
        // not be delivered, or window_procedure caught an exception from it.
        if (!created) return core::Error("the shell's main thread is gone");
        if (*created) {
            std::lock_guard lock(page_mutex_);
            // The pointer is copied before `created` is moved out below; the other order would
            // store an empty one.
            page_ = **created;
        }
        return std::move(*created);
    }

    void exit(int code) override {
        // A worker only posts the request, so it returns before the exit gate has decided and is
        // not told of a refusal. A code of -1 survives the trip through WPARAM and back to int.
        if (GetCurrentThreadId() == main_thread_) {
            handle_exit(code);
        } else if (!PostMessageW(messages_, kExitMessage, static_cast<WPARAM>(code), 0)) {
            ExitProcess(static_cast<UINT>(code));  // the event loop is gone
        }
    }

    bool spawn(std::function<void()> task) override {
        try {
            std::thread([task = std::move(task)] {
                // An exception leaving a thread's function would terminate the process, so a task
                // that must report failure has to do it itself.
                try {
                    task();
                } catch (...) {
                }
            }).detach();
            return true;
        } catch (...) {
            return false;
        }
    }

    // Runs `work` on the main thread; a worker waits for it.
    void invoke(std::function<void()> work) {
        if (GetCurrentThreadId() == main_thread_) {
            work();
        } else {
            // SendMessageW returns only after the main thread has handled the message, which keeps
            // the pointer to the local `work` valid. A posted message would leave it dangling.
            SendMessageW(messages_, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&work));
        }
    }

    [[noreturn]] void run_loop() {
        MSG message;
        // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop and the process,
        // without asking the exit gate.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        ExitProcess(0);
    }

private:
    void handle_exit(int code) {
        if (!on_exit_requested(*state_)) return;  // refused before quit
        ExitProcess(static_cast<UINT>(code));
    }

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE) {
            auto* shell = static_cast<Win32Shell*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(shell));
        }
        // The pointer is null until WM_NCCREATE has stored it; until then messages go to
        // DefWindowProcW.
        auto* shell = reinterpret_cast<Win32Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        try {
            if (shell && message == kInvokeMessage) {
                (*reinterpret_cast<std::function<void()>*>(l))();
                return 0;
            }
            if (shell && message == kExitMessage) {
                shell->handle_exit(static_cast<int>(w));
                return 0;
            }
        } catch (...) {
            return 0;
        }
        return DefWindowProcW(window, message, w, l);
    }

    std::shared_ptr<AppState> state_;
    DWORD main_thread_;
    HWND messages_ = nullptr;
    std::mutex page_mutex_;             // any thread, held for the pointer only
    std::shared_ptr<PageWindow> page_;  // guarded by page_mutex_
};

}  // namespace

void run(std::shared_ptr<AppState> state) {
    // The compiled-in configuration, read by the shell only.
    static std::optional<core::Result<AppContext>> context;
    // `context` is static, so the lambda can fill it without a capture. Failures before setup exit
    // with 101, a failed setup with 1.
    if (!run_on_large_stack([] { context.emplace(generated_context()); })) ExitProcess(101);
    if (!context || !*context) {
        std::fprintf(stderr, "%s\n", context ? context->error().text().c_str() : "no application configuration");
        ExitProcess(101);
    }
    static Win32Shell* shell = nullptr;
    try {
        // Never deleted: the message window and the page window's closing callback keep raw
        // pointers to the shell, and run_loop does not return.
        shell = new Win32Shell(state);
    } catch (...) {
        ExitProcess(101);
    }
    if (!shell->create_message_window()) ExitProcess(101);
    // Workers started here can already send to the message window, but are served only once this
    // thread handles messages, so setup must not block on a worker that is inside invoke.
    core::Status ready = setup(*shell, state);
    if (!ready) {
        // A refused health start is the helper's to judge; it reads the log.
        if (state->self_update.log_failure) state->self_update.log_failure(ready.error());
        std::fprintf(stderr, "%s\n", ready.error().text().c_str());
        ExitProcess(1);
    }
    shell->run_loop();
}

}  // namespace app
