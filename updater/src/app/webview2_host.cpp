// The page window's WebView2 host: the few COM interfaces it calls, declared
// here in their published method order with their IIDs, and the loader's
// CreateCoreWebView2EnvironmentWithOptions reached at run time. The
// environment and the controller arrive asynchronously on the main thread;
// calls made before are kept and replayed.
#include <windows.h>
#include <unknwn.h>
#include <objbase.h>

#include <atomic>
#include <optional>
#include <vector>

#include "updater/src/app/web_view.h"
#include "updater/src/core/text.h"

// COM interfaces have no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace app {

namespace {

using Token = int64_t;  // EventRegistrationToken

// A slot the host never calls; it only keeps the method order.
#define UNUSED_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// Declared ahead because the handler interfaces below take pointers to these types before their
// methods are listed.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;

// The handler interfaces are the reverse direction: this program implements them through Callback,
// and WebView2 calls Invoke.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;
};
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;
};

// A COM call goes by position in the method table, not by name. IUnknown fills slots 0 to 2,
// get_Uri is 3 and put_Cancel is 8, so the four unused entries between them must stay. To call one
// of them, give it its real signature in the same place.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    UNUSED_SLOT(get_IsUserInitiated);
    UNUSED_SLOT(get_IsRedirected);
    UNUSED_SLOT(get_RequestHeaders);
    UNUSED_SLOT(get_Cancel);
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
};
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    UNUSED_SLOT(put_NewWindow);
    UNUSED_SLOT(get_NewWindow);
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// Only the first method is declared. Leaving out the methods after it is harmless, because that
// moves no slot in front of them.
struct ICoreWebView2Environment : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
};

// Close sits in slot 24 and get_CoreWebView2 in slot 25; removing or reordering any line above
// them would make these calls land in other methods.
struct ICoreWebView2Controller : IUnknown {
    UNUSED_SLOT(get_IsVisible);
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;
    UNUSED_SLOT(get_Bounds);
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    UNUSED_SLOT(get_ZoomFactor);
    UNUSED_SLOT(put_ZoomFactor);
    UNUSED_SLOT(add_ZoomFactorChanged);
    UNUSED_SLOT(remove_ZoomFactorChanged);
    UNUSED_SLOT(SetBoundsAndZoomFactor);
    UNUSED_SLOT(MoveFocus);
    UNUSED_SLOT(add_MoveFocusRequested);
    UNUSED_SLOT(remove_MoveFocusRequested);
    UNUSED_SLOT(add_GotFocus);
    UNUSED_SLOT(remove_GotFocus);
    UNUSED_SLOT(add_LostFocus);
    UNUSED_SLOT(remove_LostFocus);
    UNUSED_SLOT(add_AcceleratorKeyPressed);
    UNUSED_SLOT(remove_AcceleratorKeyPressed);
    UNUSED_SLOT(get_ParentWindow);
    UNUSED_SLOT(put_ParentWindow);
    UNUSED_SLOT(NotifyParentWindowPositionChanged);
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) = 0;
};

// The list stops at add_NewWindowRequested, the last method the host calls; everything before it
// has to be there to hold its position.
struct ICoreWebView2 : IUnknown {
    UNUSED_SLOT(get_Settings);
    UNUSED_SLOT(get_Source);
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    UNUSED_SLOT(NavigateToString);
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                             Token* token) = 0;
    UNUSED_SLOT(remove_NavigationStarting);
    UNUSED_SLOT(add_ContentLoading);
    UNUSED_SLOT(remove_ContentLoading);
    UNUSED_SLOT(add_SourceChanged);
    UNUSED_SLOT(remove_SourceChanged);
    UNUSED_SLOT(add_HistoryChanged);
    UNUSED_SLOT(remove_HistoryChanged);
    UNUSED_SLOT(add_NavigationCompleted);
    UNUSED_SLOT(remove_NavigationCompleted);
    UNUSED_SLOT(add_FrameNavigationStarting);
    UNUSED_SLOT(remove_FrameNavigationStarting);
    UNUSED_SLOT(add_FrameNavigationCompleted);
    UNUSED_SLOT(remove_FrameNavigationCompleted);
    UNUSED_SLOT(add_ScriptDialogOpening);
    UNUSED_SLOT(remove_ScriptDialogOpening);
    UNUSED_SLOT(add_PermissionRequested);
    UNUSED_SLOT(remove_PermissionRequested);
    UNUSED_SLOT(add_ProcessFailed);
    UNUSED_SLOT(remove_ProcessFailed);
    // The completion handlers may be null.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script, IUnknown* handler) = 0;
    UNUSED_SLOT(RemoveScriptToExecuteOnDocumentCreated);
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, IUnknown* handler) = 0;
    UNUSED_SLOT(CapturePreview);
    UNUSED_SLOT(Reload);
    UNUSED_SLOT(PostWebMessageAsJson);
    UNUSED_SLOT(PostWebMessageAsString);
    UNUSED_SLOT(add_WebMessageReceived);
    UNUSED_SLOT(remove_WebMessageReceived);
    UNUSED_SLOT(CallDevToolsProtocolMethod);
    UNUSED_SLOT(get_BrowserProcessId);
    UNUSED_SLOT(get_CanGoBack);
    UNUSED_SLOT(get_CanGoForward);
    UNUSED_SLOT(GoBack);
    UNUSED_SLOT(GoForward);
    UNUSED_SLOT(GetDevToolsProtocolEventReceiver);
    UNUSED_SLOT(Stop);
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                             Token* token) = 0;
};

#undef UNUSED_SLOT

// The interface identifiers the callback objects answer to in QueryInterface. Each must belong to
// the interface it is paired with in the aliases below.
constexpr GUID kEnvironmentCompletedHandler = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
constexpr GUID kControllerCompletedHandler = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
constexpr GUID kNavigationStartingHandler = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
constexpr GUID kNewWindowRequestedHandler = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(LPCWSTR browser_folder, LPCWSTR user_data_folder, IUnknown* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// One COM callback object around a function; reference counted.
template <class Interface, const GUID& kIid, class... Args>
class Callback final : public Interface {
public:
    // The function usually captures shared state, which then lives as long as this object does.
    explicit Callback(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
    // Follows the COM rules: a successful query hands out a counted reference, and a failed one
    // sets the result to null.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The count is copied first because the member is gone once the object has deleted itself.
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // A C++ exception must not cross into the COM caller, so any exception becomes E_FAIL.
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return body_(args...);
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    // Starts at 1 for the code that creates the object. That code calls Release after handing the
    // callback over, and from then on WebView2's own references keep it alive.
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Args...)> body_;
};

using EnvironmentCallback = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, kEnvironmentCompletedHandler,
                                     HRESULT, ICoreWebView2Environment*>;
using ControllerCallback = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, kControllerCompletedHandler,
                                    HRESULT, ICoreWebView2Controller*>;
using NavigationCallback = Callback<ICoreWebView2NavigationStartingEventHandler, kNavigationStartingHandler, ICoreWebView2*,
                                    ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowCallback = Callback<ICoreWebView2NewWindowRequestedEventHandler, kNewWindowRequestedHandler, ICoreWebView2*,
                                   ICoreWebView2NewWindowRequestedEventArgs*>;

// Takes ownership of a string that WebView2 allocated: copies it to UTF-8 and frees it. The
// pointer must not be used afterwards; null gives an empty string.
std::string take_uri(LPWSTR uri) {
    std::string text = uri ? core::to_utf8(uri) : std::string();
    CoTaskMemFree(uri);
    return text;
}

// Success codes other than S_OK also count as success, since only FAILED is tested.
core::Status checked(HRESULT result, const char* what) {
    if (FAILED(result)) return core::windows_failure(what, static_cast<uint32_t>(result));
    return {};
}

// The host's state lives while the window or a pending callback holds it.
struct HostState {
    WebViewSpec spec;
    // Both pointers are counted references owned by this state. They are null until attach
    // succeeds and again after release.
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2* view = nullptr;
    // The latest rectangle, recorded whether or not the controller exists yet, so attach can apply
    // it.
    std::optional<RECT> bounds;
    // Only the last address asked for before the view exists is kept; it takes the place of
    // spec.url as the first page.
    std::optional<std::string> pending_url;
    // Unlike the address, every early script is kept, and they are replayed in the order they
    // came.
    std::vector<std::string> pending_scripts;
    // Set when the WebView2 object is destroyed. Callbacks still under way test it and then create
    // nothing more.
    bool closed = false;

    ~HostState() { release(); }

    // Can run twice, from the WebView2 destructor and again from this state's own, because each
    // pointer is cleared after use. Close shuts the browser view down before the last reference to
    // the controller is dropped.
    void release() {
        if (view) view->Release();
        view = nullptr;
        if (controller) {
            controller->Close();
            controller->Release();
        }
        controller = nullptr;
    }

    // Runs once the controller has arrived: takes ownership, connects the two events, registers
    // the initialization script, and then replays what was asked for in the meantime. Navigate
    // comes last, so the first page already meets the handlers and the script.
    void attach(ICoreWebView2Controller* created) {
        if (closed || !created) return;
        ICoreWebView2* core = nullptr;
        // get_CoreWebView2 returns a reference of its own, which view takes over without another
        // AddRef. If it fails, nothing has been stored yet and the host stays unattached.
        if (FAILED(created->get_CoreWebView2(&core)) || !core) return;
        // The controller is only lent for the duration of the callback, so it needs a reference to
        // be kept.
        created->AddRef();
        controller = created;
        view = core;
        Token token = 0;
        // The handlers capture copies of the functions and not the state. Capturing the state
        // would form a cycle in which the view holds the handler and the handler holds the view.
        auto on_navigation = spec.on_navigation;
        auto* navigation = new NavigationCallback([on_navigation](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            if (FAILED(args->get_Uri(&uri))) return S_OK;
            if (on_navigation && !on_navigation(take_uri(uri))) args->put_Cancel(TRUE);
            return S_OK;
        });
        view->add_NavigationStarting(navigation, &token);
        // Gives up the creator's reference; the view holds its own for as long as the handler is
        // registered.
        navigation->Release();
        auto on_new_window = spec.on_new_window;
        auto* new_window = new NewWindowCallback([on_new_window](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            LPWSTR uri = nullptr;
            if (SUCCEEDED(args->get_Uri(&uri)) && on_new_window) on_new_window(take_uri(uri));
            args->put_Handled(TRUE);  // no second window
            return S_OK;
        });
        // The token is overwritten because the host never unregisters a handler; both go away with
        // the view.
        view->add_NewWindowRequested(new_window, &token);
        new_window->Release();
        view->AddScriptToExecuteOnDocumentCreated(core::to_utf16(spec.initialization_script).c_str(), nullptr);
        // Placed and made visible before the first navigation, so the page is laid out at its real
        // size.
        if (bounds) controller->put_Bounds(*bounds);
        controller->put_IsVisible(TRUE);
        for (const std::string& script : pending_scripts) view->ExecuteScript(core::to_utf16(script).c_str(), nullptr);
        pending_scripts.clear();
        view->Navigate(core::to_utf16(pending_url.value_or(spec.url)).c_str());
        pending_url.reset();
    }
};

// The handle the page window owns. It can be used as soon as it is returned: until the view
// arrives, calls are recorded in the shared state and report success, so an error during the later
// replay does not reach the caller.
class WebView2 final : public WebView {
public:
    explicit WebView2(std::shared_ptr<HostState> state) : state_(std::move(state)) {}
    // A pending callback may still hold the state, so freeing the pointers is not enough: closed
    // keeps a controller that arrives late from being attached after the window is gone.
    ~WebView2() override {
        state_->closed = true;
        state_->release();
    }

    core::Status navigate(std::string_view url) override {
        if (!state_->view) {
            state_->pending_url = std::string(url);
            return {};
        }
        return checked(state_->view->Navigate(core::to_utf16(url).c_str()), "WebView2 Navigate");
    }
    core::Status set_bounds(const RECT& bounds) override {
        // Recorded before the test for a controller, so a resize that comes early is not lost.
        state_->bounds = bounds;
        if (!state_->controller) return {};
        return checked(state_->controller->put_Bounds(bounds), "WebView2 put_Bounds");
    }
    core::Status execute_script(std::string_view script) override {
        if (!state_->view) {
            state_->pending_scripts.emplace_back(script);
            return {};
        }
        return checked(state_->view->ExecuteScript(core::to_utf16(script).c_str(), nullptr), "WebView2 ExecuteScript");
    }

private:
    std::shared_ptr<HostState> state_;
};

}  // namespace

namespace {

core::Result<CreateEnvironment> loader_entry() {
    // The library is loaded on the first call and stays loaded, because the returned function
    // pointer and the running view depend on it.
    static HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
    if (!loader) return core::Error::caused_by("WebView2Loader.dll", core::last_windows_error());
    // The step through void* avoids the compiler's warning about casting between unlike function
    // types.
    auto create = reinterpret_cast<CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) return core::Error::caused_by("CreateCoreWebView2EnvironmentWithOptions", core::last_windows_error());
    return create;
}

// The web view wants its window's thread in a single-threaded apartment.
// Entered on the first web view only: a process without one never starts
// the system's COM services.
core::Status enter_apartment() {
    // Runs once, on whichever thread gets here first, and the result is remembered for later
    // calls. If that thread has already joined a multithreaded apartment, the call fails and no
    // web view is created.
    static const HRESULT entered = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(entered)) return core::windows_failure("CoInitializeEx", static_cast<uint32_t>(entered));
    return {};
}

}  // namespace

// Tells only that the loader and its entry point can be found. It creates no environment and does
// not enter the apartment, so create_webview2 can still fail after this succeeded.
core::Status webview2_available() {
    core::Result<CreateEnvironment> entry = loader_entry();
    if (!entry) return entry.error();
    return {};
}

// Only starts the creation: the environment comes first, its callback asks for the controller, and
// the controller's callback attaches it. Both callbacks need the thread's message loop to run. An
// immediate failure is returned, while one reported later inside a callback leaves the view
// unattached.
core::Result<std::unique_ptr<WebView>> create_webview2(WebViewSpec spec) {
    core::Result<CreateEnvironment> entry = loader_entry();
    if (!entry) return entry.error();
    CreateEnvironment create = *entry;
    if (core::Status apartment = enter_apartment(); !apartment) return apartment.error();
    auto state = std::make_shared<HostState>();
    state->spec = std::move(spec);
    const HWND parent = state->spec.parent;
    // Both callbacks share ownership of the state, so it outlives the WebView2 object if that is
    // destroyed while they are still pending.
    auto* environment_done = new EnvironmentCallback([state, parent](HRESULT result, ICoreWebView2Environment* environment) {
        // The window may have been closed while the environment was starting; then no controller
        // is requested for it.
        if (FAILED(result) || !environment || state->closed) return S_OK;
        auto* controller_done = new ControllerCallback([state](HRESULT created, ICoreWebView2Controller* controller) {
            if (SUCCEEDED(created)) state->attach(controller);
            return S_OK;
        });
        environment->CreateCoreWebView2Controller(parent, controller_done);
        controller_done->Release();
        return S_OK;
    });
    HRESULT started = create(nullptr, state->spec.data_folder.c_str(), nullptr, environment_done);
    // Released on success and failure alike. After a failed start this drops the creator's
    // reference, and with it the callback's hold on the state.
    environment_done->Release();
    if (FAILED(started)) return core::windows_failure("CreateCoreWebView2EnvironmentWithOptions", static_cast<uint32_t>(started));
    // The state is moved from here, so everything that reads it has to come before this line.
    return std::unique_ptr<WebView>(std::make_unique<WebView2>(std::move(state)));
}

}  // namespace app

#pragma GCC diagnostic pop
