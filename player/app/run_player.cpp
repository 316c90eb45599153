/*
 * Brings the player up, runs the UI message loop and ends the process. Parts start in the order
 * they depend on each other: settings, the single-instance check, libVLC with its audio tap, the
 * preview worker, the main window, the overlay scenes, the D3D11 renderer and, last, the render
 * and relayout threads. One render_context ties them together; its address is the user data of the
 * libVLC callbacks, the preview worker, the window and both threads, so it must stay in place
 * until they have stopped. A start-up failure undoes just what exists by then, while a normal quit
 * goes through Shutdown, which does not return.
 */
#include "player/app/run_player.h"

#include "player/app/audio_notifications.h"
#include "player/app/engine_callbacks.h"
#include "player/windows/fmx_bridge.h"
#include "player/app/main_window.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/process_exit.h"
#include "player/app/program_hooks.h"
#include "player/state/render_context.h"
#include "player/app/settings_window.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_geometry.h"
#include "player/app/window_messages.h"
#include "player/commands/playback_flow.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/http.h"
#include "player/state/form_name.h"
#include "player/platform/playback_inhibition.h"
#include "player/settings_ui/settings_facade.h"
#include "player/platform/single_instance.h"
#include "player/playback/d3d11_renderer.h"
#include "player/playback/preview_worker.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib_media.h"
#include "player/playback/vlc_lib_tracks.h"
#include "player/playback/windows_preview_backend.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

using player::platform::ExclusiveSrwLock;
using player_core::FormName;
using player_windows::InstallProgramHooks;
using player_windows::OnProgramWindowCreated;

namespace bridge = player_windows::fmx_bridge;

namespace {

// FirstWindowSize passes both style values to AdjustWindowRectEx and RunPlayer passes them to
// CreateWindowExW; the two uses must agree or the frame size computed for the first window is
// wrong.
constexpr DWORD kMainStyle = WS_POPUP | WS_CLIPCHILDREN | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kMainExStyle = WS_EX_APPWINDOW;
constexpr wchar_t kBoxTitle[] = L"DEVUrorov";
constexpr wchar_t kSettingsFolderError[] = L"Cannot initialize the DEVUrorov settings directory.";
constexpr wchar_t kAudioTapError[] = L"Nie można podłączyć analizatora audio VLC.";

// The box has no owner window, so this works before the main window exists. The call goes through
// the shell seams instead of straight to MessageBoxW.
void ShowError(const std::wstring& text) {
    CurrentShellSeams().message_box(nullptr, text.c_str(), kBoxTitle, MB_OK | MB_ICONERROR);
}

// Both functions are looked up at run time, so the program still loads where user32.dll does not
// export them. The older call is tried only when the newer one is absent, not when it fails.
void SetDpiAwareness() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAware = BOOL(WINAPI*)();
    // The detour through void (*)() keeps compilers from warning about a cast between unrelated
    // function types.
    if (auto set_context = reinterpret_cast<SetContext>(
            reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
        // The context argument is a small negative number in the form of a handle; INT_PTR keeps
        // its sign at full pointer width.
        set_context(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
    } else if (auto set_aware = reinterpret_cast<SetAware>(
                   reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware")))) {
        set_aware();
    }
}

// libVLC hands back the untyped pointer given at registration. These thunks turn it back into a
// render_context, so nothing but &context may be registered with them.
void VlcEventThunk(void* user_data, const vlc_lib::PlayerEvent* event) {
    OnVlcEvent(static_cast<render_context*>(user_data), event);
}

void VlcLogThunk(void* data, int level, const libvlc_log_t* log_context, const char* format, va_list arguments) {
    OnVlcLogMessage(static_cast<render_context*>(data), level, log_context, format, arguments);
}

void PreviewThunk(void* user_data, const player_core::PreviewFrame* frame) {
    OnPreviewFrameReady(static_cast<render_context*>(user_data), frame);
}

// Wires the new player to the context before any media is opened, so the first video already finds
// its output callbacks. The settings must be loaded by then, since volume, subtitle style and
// picture adjustment are read from them here.
void SetUpPlayer(render_context& context) {
    libvlc_media_player_t* player = context.media_player;
    vlc_lib::SetKeyInput(player, false);
    vlc_lib::SetMouseInput(player, false);
    vlc_lib::SetEventCallback(player, &VlcEventThunk, &context);
    vlc_lib::SetVideoOutputCallbacks(player, libvlc_video_engine_d3d11, OnVideoSetup, OnVideoCleanup, OnVideoWindow,
                                     UpdateOutput, OnVideoSwap, OnVideoMakeCurrent, nullptr, nullptr,
                                     OnVideoSelectPlane, &context);
    PublishRenderParams(&context);
    vlc_lib::SetCompositionCallback(player, OnSubtitleComposition, &context);
    vlc_lib::SetVideoTransform(player, nullptr);
    // A stored volume outside 0 to 200 is pulled to the nearer end, so 250 plays as 200 and -5 as
    // 0.
    vlc_lib::SetVolume(player, std::clamp(context.settings.Volume, 0, 200));
    const SubtitleStyle style = SubtitleStyleValues(context.settings);
    vlc_lib::SetSubtitleTextScale(player, style.scale);
    vlc_lib::SetSubtitleTextColor(player, style.color);
    const VideoAdjust adjust = VideoAdjustValues(context.settings);
    vlc_lib::SetVideoAdjustInt(player, adjust.enabled);
    // The three picture values are sent only while the adjustment is on; when it is off they would
    // have no effect.
    if (adjust.enabled) vlc_lib::SetVideoAdjustFloat(player, adjust.brightness, adjust.contrast, adjust.saturation);
}

bool RegisterWindowClasses(HINSTANCE instance) {
    // LR_SHARED leaves both icons in the system's ownership, so nothing here may destroy them.
    HICON large = static_cast<HICON>(LoadImageW(instance, L"IDI_APP_ICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                GetSystemMetrics(SM_CYICON), LR_SHARED));
    HICON small = static_cast<HICON>(LoadImageW(instance, L"IDI_APP_ICON", IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                LR_SHARED));
    WNDCLASSEXW main_class{};
    main_class.cbSize = sizeof main_class;
    main_class.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    main_class.lpfnWndProc = MainWindowProc;
    main_class.hInstance = instance;
    main_class.hIcon = large;
    main_class.hIconSm = small;
    main_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    main_class.lpszClassName = player::platform::kMainWindowClass;
    // Starts as a copy of the main class, so the icons, cursor and instance stay the same. Leaving
    // out CS_DBLCLKS means a second quick click arrives as an ordinary button press, and the null
    // brush means Windows does not erase the background: SettingsWindowProc has to cover it.
    WNDCLASSEXW settings_class = main_class;
    settings_class.style = CS_VREDRAW | CS_HREDRAW;
    settings_class.lpfnWndProc = SettingsWindowProc;
    settings_class.hbrBackground = nullptr;
    settings_class.lpszClassName = kSettingsWindowClass;
    // A class that is already registered counts as success. GetLastError is read right after its
    // own RegisterClassExW, before the second registration can overwrite the code.
    const bool main_ok = RegisterClassExW(&main_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    const bool settings_ok =
        RegisterClassExW(&settings_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return main_ok && settings_ok;
}

// The first window size; the client size fields hold it until the window
// exists.
SIZE FirstWindowSize(render_context& context) {
    // No window exists yet to ask for its scale, hence the null handle.
    const ClientSize client = FirstClientSize(GetDpiScale(nullptr));
    RECT rect{0, 0, client.width, client.height};
    // Grows the client rectangle outwards to the full window, which can make left and top
    // negative; the size is therefore taken from differences, not from right and bottom.
    AdjustWindowRectEx(&rect, kMainStyle, FALSE, kMainExStyle);
    SIZE window{rect.right - rect.left, rect.bottom - rect.top};
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        // Doubling applies to the client area alone, so the frame is split off and added back
        // once. With a 640 wide client in a 656 wide window the frame is 16; if the doubled client
        // comes back as 1280, the window becomes 1296 and not 1312. When the work area can't be
        // read, the undoubled size stays.
        const SIZE frame{window.cx - client.width, window.cy - client.height};
        const SIZE doubled = DoubleInitialWindowSize(SIZE{client.width, client.height},
                                                     SIZE{work.right - work.left, work.bottom - work.top}, frame);
        window.cx = doubled.cx + frame.cx;
        window.cy = doubled.cy + frame.cy;
    }
    context.client_width = static_cast<uint32_t>(window.cx);
    context.client_height = static_cast<uint32_t>(window.cy);
    return window;
}

// Loads the overlay scenes from the main form file. It takes no lock, because the render and
// relayout threads are started later. Without a form file it returns at once and the layers keep
// no scene, which is why later code tests each scene for null.
void LoadOverlayPanels(render_context& context) {
    wchar_t form[260];
    if (!FindMainFormFile(form, 260)) return;
    struct Load {
        OverlayLayerId id;
        const char* root;
        bool visible;
        float scale;
    };
    // Only the two menus start visible. The two OSD layers load at twice the scale of the others.
    static constexpr Load kStartupLayers[] = {
        {OverlayLayerId::BottomMenu, FormName("PanelBottomMenu"), true, 1.0f},
        {OverlayLayerId::TopMenu, FormName("PanelTopMenu"), true, 1.0f},
        {OverlayLayerId::PositionHint, FormName("SliderPosHint"), false, 1.0f},
        {OverlayLayerId::Logo, FormName("ImageRUZLogo"), false, 1.0f},
        {OverlayLayerId::OsdText, FormName("PanelOSDText"), false, 2.0f},
        {OverlayLayerId::OsdTime, FormName("PanelOSDTime"), false, 2.0f},
        {OverlayLayerId::SpeedSize, FormName("PanelSpeedSize"), false, 1.0f},
        {OverlayLayerId::OsdTextColor, FormName("PanelOSDTextColor"), false, 1.0f},
        {OverlayLayerId::Playlist, FormName("PanelList"), false, 1.0f},
        {OverlayLayerId::SubtitlesFound, FormName("PanelZazuRizu"), false, 1.0f},
        {OverlayLayerId::VoiceoverFound, FormName("PanelJestVorizu"), false, 1.0f},
    };
    // The panel is the one already attached to the layer. x and y are optional: null for every
    // layer except ColorControl, which gets a fixed position below.
    auto load = [&](const Load& layer, const float* x, const float* y) {
        OverlayPanel* panel = context.overlay_layers[static_cast<size_t>(layer.id)].panel;
        LoadOverlayPanel(&context, layer.id, form, layer.root, panel, layer.visible, x, y, layer.scale);
    };
    for (const Load& layer : kStartupLayers) load(layer, nullptr, nullptr);
    OverlayLayer& playlist = context.overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
    playlist.resize_enabled[0] = playlist.resize_enabled[1] = 1;
    context.open_side_panel = SidePanel::None;
    // One loaded menu is enough to go on. Only when both are missing are the last three panels and
    // the refresh skipped.
    if (!context.overlay_layers[static_cast<size_t>(OverlayLayerId::TopMenu)].scene &&
        !context.overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].scene)
        return;
    const float colour_x = 16.0f;
    const float colour_y = 90.0f;
    load({OverlayLayerId::ColorControl, FormName("PanelColorControl"), false, 1.0f}, &colour_x, &colour_y);
    load({OverlayLayerId::VolumeSlider, FormName("PanelSliderVolume"), false, 1.0f}, nullptr, nullptr);
    load({OverlayLayerId::SubtitleSettings, FormName("PanelSetNapisy"), false, 1.0f}, nullptr, nullptr);
    RefreshOverlay(&context);
}

// Returns a borrowed pointer, null when the layer did not load. The layer keeps ownership, so the
// pointer is good only until the scene is reset.
ui::fmx::Scene* SceneOf(render_context& context, OverlayLayerId id) {
    return context.overlay_layers[static_cast<size_t>(id)].scene.get();
}

// What a failed start-up after the preview worker releases, newest first.
void ReleaseStartedParts(render_context& context, HWND window) {
    if (window != nullptr) {
        // The timers stop before the window state is cut off, so no tick is left for a window that
        // is being taken down.
        KillTimer(window, TIMER_STATUS_TICK);
        KillTimer(window, TIMER_SEEK_PREVIEW);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);  // WM_DESTROY then finds no state
        DestroyWindow(window);
        context.main_hwnd = nullptr;
    }
    // The worker goes before the libVLC instance it was created with. preview_backend is only a
    // plain pointer; the shared_ptr in RunPlayer still holds the object until that function
    // returns.
    player_core::PreviewWorker::Destroy(context.preview_worker);
    context.preview_worker = nullptr;
    context.preview_backend.store(nullptr);
    // The event callback and the audio tap are unhooked while the player still exists, so its
    // release can't call back into the context through them.
    vlc_lib::SetEventCallback(context.media_player, nullptr, nullptr);
    context.audio_tap.Detach();
    vlc_lib::ReleasePlayer(context.media_player);
    context.media_player = nullptr;
    // The renderer outlives the player, whose video output callbacks work with it.
    ShutdownD3DRenderer(&context);
    CloseInstanceMutex();
    vlc_lib::ReleaseInstance(context.vlc_instance);
    context.vlc_instance = nullptr;
    UnregisterAudioNotifications();
    CoUninitialize();
}

// A box after the main window exists: its modal loop must not run the
// ticks on a half-built window.
int FailAfterWindow(render_context& context, HWND window, const std::wstring& text) {
    // A null window is allowed: failures before CreateWindowExW succeeds come here too and skip
    // the window steps. The result is always 1, so RunPlayer can return it directly as its failure
    // code.
    if (window != nullptr) {
        KillTimer(window, TIMER_STATUS_TICK);
        KillTimer(window, TIMER_SEEK_PREVIEW);
        ShowWindow(window, SW_HIDE);
    }
    ShowError(text);
    ReleaseStartedParts(context, window);
    return 1;
}

// Reads the exception text as UTF-8. If nothing comes out of the conversion, a general message is
// used, so the error box is never blank.
std::wstring ExceptionText(const std::exception& error) {
    const std::wstring text = Utf8ToWide(error.what());
    return text.empty() ? std::wstring(L"DEVUrorov cannot start.") : text;
}

// The orderly end after the message loop. The threads are stopped first, because they use the
// scenes, the player and the renderer released further down. The libVLC instance goes after the
// player and the preview worker made from it.
[[noreturn]] void Shutdown(render_context& context, int quit_code) {
    SignalExit(0);
    player::platform::AbortAllHttpRequests();
    // All events are signalled before the first join, so both threads wind down at the same time
    // instead of one after the other. A handle that was not created is skipped.
    for (HANDLE event : {context.render_stop_event, context.relayout_stop_event, context.relayout_wake_event})
        if (event != nullptr) SetEvent(event);
    JoinThreadOrTerminate(context.render_thread);
    context.render_thread = nullptr;
    JoinThreadOrTerminate(context.relayout_thread);
    context.relayout_thread = nullptr;
    // The handles are closed only after both joins, since a thread may wait on them until it ends.
    // Looping over addresses lets each field be set to null as well.
    for (HANDLE* event : {&context.render_stop_event, &context.relayout_stop_event, &context.relayout_wake_event}) {
        if (*event != nullptr) CloseHandle(*event);
        *event = nullptr;
    }
    // stop_requested keeps a second stop from being sent if one was already asked for.
    if (context.media_player != nullptr && context.stop_requested == 0) {
        vlc_lib::StopAsync(context.media_player);
        context.stop_requested = 1;
    }
    {
        // Each panel holds a plain pointer to the scene its layer owns, so that pointer is cleared
        // before the scene is destroyed, all under the lock so that no other user sees the state
        // in between.
        ExclusiveSrwLock overlay(&context.overlay_lock);
        for (OverlayLayer& layer : context.overlay_layers) {
            if (layer.panel != nullptr) layer.panel->scene = nullptr;
            layer.scene.reset();
            layer.visible = 0;
        }
    }
    context.setup_scene.reset();
    vorizu_ai::Shutdown(&context);
    napisy24::Cancel();
    napiprojekt::Cancel();
    opensubtitles::Cancel();
    player_core::PreviewWorker::Destroy(context.preview_worker);
    context.preview_worker = nullptr;
    context.preview_backend.store(nullptr);
    context.audio_tap.Detach();
    vlc_lib::ReleasePlayer(context.media_player);
    context.media_player = nullptr;
    RelockProtectedFile(&context);
    ShutdownD3DRenderer(&context);
    player::platform::SetPlaybackInhibited(false);
    CloseInstanceMutex();
    vlc_lib::ReleaseInstance(context.vlc_instance);
    context.vlc_instance = nullptr;
    UnregisterAudioNotifications();
    CoUninitialize();
    // The process ends here without unwinding into RunPlayer, so the destructors of its locals do
    // not run. Anything that needs an orderly release must be released above.
    TerminateSelf(quit_code);
}

}  // namespace

// The previous instance and the command line parameter stay unnamed because they are not used; the
// command line is read from GetCommandLineW instead.
int RunPlayer(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
    StartExitWatchdog();
    render_context context;
    InstallProgramHooks(&context);
    // DPI awareness has to be settled before the process creates its first window, and the error
    // boxes below are windows too.
    SetDpiAwareness();
    // The UI thread becomes a single-threaded apartment. Each way out from here on, including the
    // early returns, calls CoUninitialize to balance it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EnableDarkMenus();

    const std::wstring command_line_file = CommandLineFile(GetCommandLineW());
    // The title is the name of the file on the command line, or the program title if there is
    // none. A startup file found through the settings can still replace it further down.
    if (!command_line_file.empty()) context.app_title = FileNamePart(command_line_file.c_str());
    if (context.app_title.empty()) context.app_title = kProgramTitle;

    if (!InitSettingsPaths(&context.settings)) {
        ShowError(kSettingsFolderError);
        CoUninitialize();
        return 1;
    }
    // First of two loads. No scene exists yet, but the values are needed now for the
    // single-instance choice, the volume and the subtitle style; the second load passes the
    // scenes.
    LoadSettings(&context.settings, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    SetInstanceHandoffMessage(RegisterInstanceMessage());
    if (UseSingleInstance(&context.settings)) {
        // CreateMutex also gives a valid handle when the mutex already exists, so only the error
        // code tells the two cases apart, and it must be read before another call changes it. If
        // no mutex can be made at all, start-up simply goes on.
        HANDLE mutex = CreateInstanceMutex();
        const DWORD error = GetLastError();
        if (mutex != nullptr && error == ERROR_ALREADY_EXISTS) {
            // The running player gets the file, or null when none was given, and this process
            // leaves with 0 before libVLC or a window has been created.
            HandOffToRunningInstance(&context.settings,
                                     command_line_file.empty() ? nullptr : command_line_file.c_str());
            CloseInstanceMutex(mutex);
            CoUninitialize();
            return 0;
        }
    }

    context.vlc_instance = vlc_lib::CreateInstance();
    // Hooked up before the player is created, so log messages from that step are delivered too.
    if (context.vlc_instance != nullptr) libvlc_log_set(context.vlc_instance, &VlcLogThunk, &context);
    context.media_player = vlc_lib::CreatePlayer(context.vlc_instance);
    // A copy of the shared pointer is moved into the tap, so the context keeps its own reference
    // to the same meter.
    std::shared_ptr<player_core::PcmLevelMeter> meter = context.level_meter;
    if (context.media_player == nullptr || !context.audio_tap.Attach(context.media_player, std::move(meter))) {
        ShowError(kAudioTapError);
        // Undone by hand instead of through ReleaseStartedParts, which also takes down the preview
        // worker, the renderer and the audio notifications, none of which has been started here.
        context.audio_tap.Detach();
        vlc_lib::ReleasePlayer(context.media_player);
        context.media_player = nullptr;
        CloseInstanceMutex();
        vlc_lib::ReleaseInstance(context.vlc_instance);
        context.vlc_instance = nullptr;
        CoUninitialize();
        return 1;
    }
    SetUpPlayer(context);
    vorizu_ai::SetOpenNarratedMovieCallback(&OnVoiceFileDownloaded);
    // The five SRW locks are initialised with the state; libVLC's callbacks
    // may already be inside one.
    ResetMediaState(&context);
    context.fit_window_pending = 1;

    // Kept beside the worker: the renderer's device is handed to it later.
    auto preview_backend = std::make_shared<player::platform::windows::PreviewBackend>();
    // Create reports failure by throwing. From this point on, failures end in FailAfterWindow.
    try {
        context.preview_worker =
            player_core::PreviewWorker::Create(context.vlc_instance, &PreviewThunk, &context, preview_backend);
    } catch (const std::exception& error) {
        return FailAfterWindow(context, nullptr, ExceptionText(error));
    }

    if (!RegisterWindowClasses(instance)) return FailAfterWindow(context, nullptr, L"Cannot register the windows.");
    const SIZE window_size = FirstWindowSize(context);
    // The context travels as the creation parameter, so the window procedure can pick it up from
    // the creation message. Messages sent during this call arrive before main_hwnd is set below.
    const HWND window = CreateWindowExW(kMainExStyle, player::platform::kMainWindowClass, kProgramTitle, kMainStyle,
                                        CW_USEDEFAULT, CW_USEDEFAULT, window_size.cx, window_size.cy, nullptr,
                                        nullptr, instance, &context);
    if (window == nullptr) return FailAfterWindow(context, nullptr, L"Cannot create the DEVUrorov window.");
    context.main_hwnd = window;

    RegisterAudioNotifications(window);
    UseDarkTitleBar(window);
    CenterInWorkArea(window);
    DragAcceptFiles(window, TRUE);
    RECT client{};
    GetClientRect(window, &client);
    // Replaces the provisional window size from FirstWindowSize with the real client area.
    context.client_width = static_cast<uint32_t>(client.right - client.left);
    context.client_height = static_cast<uint32_t>(client.bottom - client.top);
    context.time_label_mode = 0;
    context.present_interval = 1;

    const uint64_t now = GetTickCount64();
    context.last_mouse_move_tick = now;
    // Starting last_tick at the present time keeps the first animation step from measuring the
    // whole system uptime as elapsed time.
    for (player_core::PanelSlide& slide : context.panel_slides) {
        slide.last_tick = now;
        slide.offset = 0.0f;
    }
    context.panel_slides[static_cast<int>(player_core::OsdPanelId::TopMenu)].shown = 1;
    context.panel_slides[static_cast<int>(player_core::OsdPanelId::BottomMenu)].shown = 1;
    context.panel_slides[static_cast<int>(player_core::OsdPanelId::SpeedSize)].shown = 0;
    // Both menus are held for two seconds after the start: with now at 10000 the limit is 12000.
    context.top_panel_until = now + 2000;
    context.bottom_panel_until = now + 2000;
    // -1 stands for no entry, since 0 is a valid index.
    context.playlist_playing = context.playlist_current = context.radio_current = -1;
    context.cursor_hidden = 0;

    LoadOverlayPanels(context);
    wchar_t setup_form[260];
    if (FindSetupFormFile(setup_form, 260)) {
        // reset takes ownership of the scene the bridge returns. A null result is tolerated: the
        // tab is then not selected and the second settings load gets null.
        context.setup_scene.reset(bridge::load_form_scene(setup_form, "frmSetup", 640, 480));
        if (context.setup_scene) bridge::select_tab(context.setup_scene.get(), "TabAbout");
    }
    // The second load, now with the scenes in place, so that the stored values can reach their
    // controls. Layers that failed to load are passed as null.
    LoadSettings(&context.settings, SceneOf(context, OverlayLayerId::TopMenu),
                 SceneOf(context, OverlayLayerId::BottomMenu), context.setup_scene.get(),
                 SceneOf(context, OverlayLayerId::ColorControl), SceneOf(context, OverlayLayerId::Playlist),
                 SceneOf(context, OverlayLayerId::SubtitlesFound));
    // This scene is not among those given to LoadSettings, so it is translated separately. The
    // layout comes afterwards because translated text can differ in width.
    TranslateScene(&context.settings, SceneOf(context, OverlayLayerId::VoiceoverFound), "Screen");
    LayoutOverlayLayer(&context, OverlayLayerId::VoiceoverFound);
    LayoutOverlayLayer(&context, OverlayLayerId::SubtitlesFound);
    if (OverlayPanel* bottom = context.overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].panel)
        bottom->dirty = 1;
    RestorePlaylist(&context);
    RefreshPlaylistPanel(&context);
    if (ui::fmx::Scene* subtitle_scene = SceneOf(context, OverlayLayerId::SubtitleSettings)) {
        ApplySubtitleStyleToPanel(&context.settings, subtitle_scene);
        context.overlay_layers[static_cast<size_t>(OverlayLayerId::SubtitleSettings)].panel->dirty = 1;
    }
    vorizu_ai::RefreshPanel(&context);

    context.overlay_window_functions = &kOsdWindowFunctions;
    try {
        // Needs the finished window, and throws on failure. It is the last step that can still
        // fail with a message box and a full release.
        InitializeD3DRenderer(&context);
    } catch (const std::exception& error) {
        return FailAfterWindow(context, window, ExceptionText(error));
    }
    // The device exists only now, so the backend receives it before its pointer is published to
    // the rest of the program.
    preview_backend->SetReaderDevice(context.render_device.device);
    context.preview_backend.store(preview_backend.get());
    // One frame is drawn while the window is still hidden, so it has a picture when it appears.
    RenderSwapchainFrame(&context);

    ShowWindow(window, show_command);
    BringWindowToTop(window);
    SetForegroundWindow(window);
    UpdateWindow(window);

    // The stop events are manual-reset and stay signalled once set, so a thread can't miss them.
    // The wake event is auto-reset: each signal releases one wait and then clears itself.
    context.render_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context.relayout_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context.relayout_wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (context.render_stop_event == nullptr || context.relayout_stop_event == nullptr ||
        context.relayout_wake_event == nullptr)
        TerminateSelf(kExitNoMemory);
    // Started after the scenes, the renderer and the events are ready, because the threads receive
    // the context at once. If either can't be created the process ends directly, as the other may
    // already be running.
    context.render_thread = CreateThread(nullptr, 0, RenderThread, &context, 0, nullptr);
    context.relayout_thread = CreateThread(nullptr, 0, OverlayRelayoutThread, &context, 0, nullptr);
    if (context.render_thread == nullptr || context.relayout_thread == nullptr) TerminateSelf(kExitNoMemory);
    OnProgramWindowCreated(&context, window);

    const std::wstring startup_file = player_core::ResolveStartupFile(context.settings, command_line_file, true);
    // The title changes only when the file did not come from the command line, whose name was
    // already used above.
    if (command_line_file.empty() && !startup_file.empty()) context.app_title = FileNamePart(startup_file.c_str());
    if (!startup_file.empty())
        OpenMedia(&context, startup_file, false, true);
    else
        RefreshMediaState(&context, true);
    RefreshOverlay(&context);

    MSG message{};
    // Stays 1 if the loop ends through a GetMessageW error; a normal quit replaces it with the
    // code carried by WM_QUIT.
    int quit_code = 1;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            quit_code = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0) break;  // -1 with no window filter: cannot happen
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Does not return, so the function needs no return statement here.
    Shutdown(context, quit_code);
}
