// The test variant's seams. The message registered under
// "DEVUrorovTestDumpFrame" makes the next presented frame be written as
// "frame.bmp" (32-bit, top-down) beside the executable; the file appears
// complete (written under another name, then renamed). Power requests
// after playback are appended as lines ("PowerOff", "LogOff" ...) to
// "power_requests.txt" beside the executable instead of being performed;
// the close request stays real.
//
// "DEVUrorovTestReport" (wParam: a window) answers that window with a
// WM_COPYDATA of kTestReportTag holding the state as JSON (see
// StateReport). A WM_COPYDATA of kTestMenuCommandTag holds a menu entry id,
// which is handed to the menu command dispatcher after the send returned.
// "DEVUrorovTestAdvanceClock" moves the shell's clock on by wParam ms.
// The common open-file dialog is replaced: it answers with the UTF-8 path
// in the file that DEVUROROV_E2E_OPEN_ANSWER names (cancelled when the file
// is missing or empty) and appends its title and filter index as a line to
// "open_dialogs.txt" beside the executable.
// The report also holds the start-up ticks (GetTickCount64): the hooks'
// installation early in start-up, the main window's creation (after Wine's
// first-window wait) and the first present with a video picture.
//
// The online services' bases come from DEVUROROV_E2E_<SERVICE>_BASE
// (VOICEOVER, VOICEOVER_STATUS, OPENSUBTITLES, OPENSUBTITLES_REST,
// NAPIPROJEKT, MAKER_LINKS): loopback only, else a closed loopback port.

#include "player/app/program_hooks.h"

#include <cstdlib>

#include "player/app/power_actions.h"
#include "player/app/shell_clock.h"
#include "player/commands/win32_menus.h"
#include "player/media/radio_endpoints.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_files.h"
#include "player/windows/fmx_bridge.h"
#include "ui/fmx/scene.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "player/platform/maker_links_service.h"
#include "player/subtitles/napiprojekt_service.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/voiceover/window_glue.h"
#include "player/playback/d3d11_renderer.h"
#include "test_support/d3d11_pixels.h"
#include "test_support/player_test_messages.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

using player::platform::SharedSrwLock;
using player_windows::SetShellClockForTesting;

namespace {

// The selected tab of the settings form, or "".
std::string SelectedSettingsTab(render_context* context) {
    // The scene, its root and the tab control may each be missing; all three give the same empty
    // answer as a control without a selected child.
    if (!context->setup_scene || !context->setup_scene->root) return {};
    const ui::fmx::detail::Node* tabs = ui::fmx::detail::find_node(context->setup_scene->root.get(), "TabControl1");
    if (tabs == nullptr) return {};
    for (const auto& tab : tabs->children) {
        if (tab->is_selected) return tab->name;
    }
    return {};
}

// Ids from RegisterWindowMessageW, 0 until InstallProgramHooks has run or when registering failed.
// Since 0 is also WM_NULL, TestMessage compares an id only when it is not 0.
UINT g_dump_message = 0;
UINT g_report_message = 0;
UINT g_clock_message = 0;
UINT g_run_menu_message = 0;
// The window procedure that TestWindowProc replaced; it gets the messages the hooks don't handle.
WNDPROC g_main_procedure = nullptr;
// Null until the main window exists, and not owned here. SendReport and the menu command check for
// that.
render_context* g_context = nullptr;
// Set by the window procedure and taken by the render thread in BeforePresent.
std::atomic<bool> g_dump_requested{false};
// Atomic because the shell's clock may be read on any thread while the window procedure adds to
// it.
std::atomic<uint64_t> g_clock_offset_ms{0};
// GetTickCount64 at the hooks' installation, after the main window's
// creation and at the first present with a video picture; 0: not yet.
uint64_t g_hooks_tick = 0;
uint64_t g_window_tick = 0;
// Written on the render thread and read by the report on the UI thread, hence atomic, unlike the
// two ticks above.
std::atomic<uint64_t> g_first_video_present_tick{0};
// Menu entry ids between the WM_COPYDATA that brings them and the posted message that runs them,
// oldest first.
std::deque<std::string> g_menu_commands;  // UI thread

// After a test has advanced the clock by 5000, a tick count of 100,000 reads as 105,000. Code that
// calls GetTickCount64 directly does not see the offset.
uint64_t OffsetClock() { return GetTickCount64() + g_clock_offset_ms.load(); }

std::wstring BesideExecutable(const wchar_t* name) {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, length);
    // Keeps the last backslash: "C:\app\player.exe" becomes "C:\app\". Without a backslash npos +
    // 1 wraps to 0, and the bare name is left.
    path.resize(path.rfind(L'\\') + 1);
    return path + name;
}

// Expects width * height pixels in rgba, because the byte count comes from the two sizes and not
// from the vector. A false result can leave an incomplete file at the path, so the caller writes
// under a temporary name.
bool WriteBmp(const std::wstring& path, const std::vector<uint32_t>& rgba, uint32_t width, uint32_t height) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = static_cast<LONG>(width);
    // A negative height marks the rows as stored from the top down, the order in which they are
    // handed in.
    info.biHeight = -static_cast<LONG>(height);
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    // Rows of 32-bit pixels are always a multiple of four bytes, as BMP requires, so no padding is
    // added. A 1280 by 720 frame takes 3,686,400 bytes.
    const DWORD bytes = width * height * 4;
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at offset 14 + 40 = 54.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + bytes;
    std::vector<uint32_t> bgra(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
        // Swaps red and blue and keeps alpha and green, since BMP stores blue first. 0xFF332211,
        // with red 0x11 in the low byte, becomes 0xFF112233.
        bgra[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) && WriteFile(out, &info, sizeof info, &written, nullptr) &&
              WriteFile(out, bgra.data(), bytes, &written, nullptr) && written == bytes;
    CloseHandle(out);
    return ok;
}

// Render thread, under render_lock, with the frame in the back buffer.
void BeforePresent(render_context* context, void*) {
    // The value 0 doubles as "not yet", so only the first present with a picture sets the tick and
    // later frames leave it alone.
    if (g_first_video_present_tick.load() == 0 && context->video_frame_available.load() != 0)
        g_first_video_present_tick = GetTickCount64();
    // The request is cleared before the work starts. One request thus gives at most one file, a
    // failed read is not repeated, and a request that arrives during the writing waits for the
    // next frame.
    if (!g_dump_requested.exchange(false)) return;
    RenderDevice& device = context->render_device;
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!test_support::ReadSwapChainPixels(device.swap_chain, device.device, device.context, &pixels, &width, &height))
        return;
    const std::wstring partial = BesideExecutable(L"frame.bmp.part");
    // Both names lie in the same folder, so the move is a plain rename. If writing fails, an
    // earlier frame.bmp stays as it was.
    if (WriteBmp(partial, pixels, width, height))
        MoveFileExW(partial.c_str(), BesideExecutable(L"frame.bmp").c_str(), MOVEFILE_REPLACE_EXISTING);
}

const char* PowerRequestName(PowerRequest request) {
    switch (request) {
    case PowerRequest::PowerOff: return "PowerOff";
    case PowerRequest::ForcedPowerOff: return "ForcedPowerOff";
    case PowerRequest::Hibernate: return "Hibernate";
    case PowerRequest::Suspend: return "Suspend";
    case PowerRequest::LogOff: return "LogOff";
    case PowerRequest::MonitorOff: return "MonitorOff";
    case PowerRequest::ClosePlayer: return "ClosePlayer";
    }
    // Reached only by a value outside the cases above, which then still leaves a readable line in
    // the file.
    return "Unknown";
}

bool RecordPowerRequest(PowerRequest request, HWND main_window) {
    if (request == PowerRequest::ClosePlayer) return PerformRealPowerAction(request, main_window);
    // Append access with OPEN_ALWAYS creates the file for the first request and adds to its end
    // for later ones. Shared reading lets a test look at it in the meantime.
    HANDLE out = CreateFileW(BesideExecutable(L"power_requests.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    const std::string line = std::string(PowerRequestName(request)) + "\r\n";
    DWORD written = 0;
    // Success means that the whole line reached the file; the caller gets this in place of the
    // power action's own result.
    const bool ok = WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    CloseHandle(out);
    return ok;
}

// Opens the file the same way as RecordPowerRequest, but drops a failure: the caller can't tell
// whether the line was written.
void AppendLine(const wchar_t* name, const std::string& line) {
    HANDLE out = CreateFileW(BesideExecutable(name).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
}

BOOL AnswerOpenDialog(OPENFILENAMEW* dialog) {
    // An answer ends with two NULs, so a buffer shorter than two characters can hold none. FALSE
    // is also what the real dialog returns when the user cancels.
    if (dialog == nullptr || dialog->lpstrFile == nullptr || dialog->nMaxFile < 2) return FALSE;
    // Logged before the answer is looked up, so a dialog that ends as cancelled leaves its line
    // too. The title "Open" with filter index 1 gives "Open|1".
    AppendLine(L"open_dialogs.txt", vlc_lib::WideToUtf8(dialog->lpstrTitle != nullptr ? dialog->lpstrTitle : L"") + "|" +
                                        std::to_string(dialog->nFilterIndex));
    const char* answer_file = std::getenv("DEVUROROV_E2E_OPEN_ANSWER");
    if (answer_file == nullptr) return FALSE;
    // The sharing flags let a test rewrite, rename or delete the answer file while it is open
    // here.
    HANDLE in = CreateFileA(answer_file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return FALSE;
    char bytes[4096];
    DWORD read = 0;
    const bool ok = ReadFile(in, bytes, sizeof bytes - 1, &read, nullptr) != FALSE;
    CloseHandle(in);
    if (!ok || read == 0) return FALSE;
    // The std::string supplies the terminating NUL that the raw bytes lack. Nothing is trimmed, so
    // the file must hold the bare path: a line break at its end would become part of the name.
    const std::wstring path = vlc_lib::Utf8ToWide(std::string(bytes, read).c_str());
    // Two NULs end the answer: one path, as a single-select dialog gives it.
    if (path.empty() || path.size() + 2 > dialog->nMaxFile) return FALSE;
    std::copy(path.begin(), path.end(), dialog->lpstrFile);
    // A path of 10 characters gets its NULs at indexes 10 and 11, which is why the check above
    // asks for a buffer of at least 12.
    dialog->lpstrFile[path.size()] = L'\0';
    dialog->lpstrFile[path.size() + 1] = L'\0';
    return TRUE;
}

// A layer without a scene or panel counts as hidden. The panel belongs to the overlay, so the
// caller must hold overlay_lock.
bool LayerShown(const OverlayLayer& layer) { return layer.scene && layer.panel != nullptr && layer.panel->visible != 0; }

// The overlay nodes whose bounds the report holds (the first layer with one).
constexpr const char* kReportedNodes[] = {"btShowPlayList", "btShowRadio",  "PanelList", "PlayListOSD",
                                          "PlaylistRemove", "btnSubDown",   "SliderPos", "SliderPosHint",
                                          "btPause",        "PanelOSDTime", "BtnSetupTime"};
// The settings window's nodes whose bounds the report holds ("settings_nodes").
constexpr const char* kReportedSettingsNodes[] = {"btnDadoriZIGet"};

// UI thread. overlay_lock is held shared only while the OSD text and the
// layer flags are read.
std::string StateReport(render_context* context) {
    // Builds one flat JSON object. Its keys are what the receiving side looks up, so renaming one
    // here also needs a change there.
    nlohmann::json report;
    libvlc_media_player_t* player = context->media_player;
    // The JSON library expects UTF-8, so each wide text goes through WideToUtf8 before it is
    // stored.
    report["path"] = vlc_lib::WideToUtf8(context->current_path);
    report["vlc_state"] = vlc_lib::GetState(player);
    report["playing"] = vlc_lib::IsPlaying(player);
    report["paused"] = context->paused != 0;
    report["volume"] = vlc_lib::GetVolume(player);
    report["muted"] = vlc_lib::IsMuted(player);
    report["rate"] = vlc_lib::GetRate(player);
    report["time_ms"] = vlc_lib::GetTimeMs(player);
    report["full_screen"] = context->full_screen != 0;
    // The aspect ratio may be a null pointer, from which no JSON string can be made.
    report["aspect"] = context->aspect_ratio != nullptr ? context->aspect_ratio : "";
    report["client_width"] = context->client_width.load();
    report["client_height"] = context->client_height.load();
    report["media_generation"] = context->media_generation;
    report["after_playback_action"] = context->after_playback_action;
    report["after_playback_seconds"] = context->after_playback_seconds;
    report["hooks_tick"] = g_hooks_tick;
    report["window_tick"] = g_window_tick;
    report["first_video_present_tick"] = g_first_video_present_tick.load();
    report["repeat_a_ms"] = context->repeat_a_ms;
    report["repeat_b_ms"] = context->repeat_b_ms;
    report["osd_time_mode"] = context->osd_time_mode;
    report["osd_time_setup_open"] = context->osd_time_setup_open != 0;
    report["auto_resume"] = context->settings.AutoResume != 0;
    report["flip_horizontal"] = context->video_transform.flip_horizontal != 0;
    report["settings_window"] = context->settings_hwnd != nullptr && IsWindowVisible(context->settings_hwnd);
    report["settings_tab"] = SelectedSettingsTab(context);
    // Created as an object so that the report says {} and not null when there is no form or no
    // node was found. A node that isn't found has no key at all.
    nlohmann::json settings_nodes = nlohmann::json::object();
    if (context->setup_scene)
        for (const char* name : kReportedSettingsNodes) {
            float left = 0, top = 0, right = 0, bottom = 0;
            if (player_windows::fmx_bridge::get_node_bounds(context->setup_scene.get(), name, &left, &top, &right,
                                                            &bottom))
                settings_nodes[name] = {left, top, right, bottom};
        }
    report["settings_nodes"] = settings_nodes;
    // Stays empty when there is no settings form, and the key is still reported.
    std::wstring voiceover_status;
    if (context->setup_scene)
        player_windows::fmx_bridge::get_node_text(context->setup_scene.get(), "LDadoriZIStatus", &voiceover_status);
    report["voiceover_status"] = vlc_lib::WideToUtf8(voiceover_status);
    report["menu_open"] = CurrentMenuSession().context != nullptr;
    report["narrator_active"] = vorizu_ai::IsNarratorActive();
    report["narrator_muted"] = vorizu_ai::IsNarratorMuted();
    report["narrator_time_ms"] = vorizu_ai::NarratorTimeMs();
    report["subtitle_file"] = vlc_lib::WideToUtf8(context->subtitle_file);
    report["subtitle_file_pending"] = context->subtitle_file_pending != 0;
    nlohmann::json local_subtitles = nlohmann::json::array();
    for (const player_core::LocalSubtitleCandidate& candidate : context->local_subtitles)
        local_subtitles.push_back(vlc_lib::WideToUtf8(candidate.path));
    report["local_subtitles"] = local_subtitles;
    // Sent as the enum's number, so reordering SubtitleOfferKind changes what a reader of the
    // report sees.
    report["subtitle_offer"] = static_cast<int>(context->subtitle_service_state.offer_kind);
    std::wstring osd_text;
    nlohmann::json layers = nlohmann::json::array();
    nlohmann::json nodes = nlohmann::json::object();
    nlohmann::json grid_rows = nlohmann::json::array();  // the cells of "PlayListOSD"
    {
        // This block holds every read of overlay_layers, node bounds and grid cells included.
        // osd_text is only copied here and converted once the lock is released, which keeps the
        // lock short.
        SharedSrwLock lock(&context->overlay_lock);
        osd_text = context->osd_text;
        // One flag per layer in array order. The playlist layer is looked up below by its
        // OverlayLayerId, so that id is also the index into this list.
        for (const OverlayLayer& layer : context->overlay_layers) layers.push_back(LayerShown(layer));
        for (const char* name : kReportedNodes) {
            for (const OverlayLayer& layer : context->overlay_layers) {
                float left = 0, top = 0, right = 0, bottom = 0;
                if (!layer.scene ||
                    !player_windows::fmx_bridge::get_node_bounds(layer.scene.get(), name, &left, &top, &right, &bottom))
                    continue;
                // The break keeps the bounds from the first layer that knows the node. A name
                // found in no layer is left out, so a reader has to check for the key.
                nodes[name] = {left, top, right, bottom};
                break;
            }
        }
        const OverlayLayer& list = context->overlay_layers[static_cast<size_t>(OverlayLayerId::Playlist)];
        const ui::fmx::detail::Node* grid =
            list.scene ? ui::fmx::detail::find_node(list.scene->root.get(), "PlayListOSD") : nullptr;
        // Without a playlist scene or grid the list stays empty, which reads the same as a grid
        // without rows.
        if (grid != nullptr)
            for (const std::vector<std::wstring>& row : grid->grid_rows) {
                nlohmann::json cells = nlohmann::json::array();
                for (const std::wstring& cell : row) cells.push_back(vlc_lib::WideToUtf8(cell));
                grid_rows.push_back(cells);
            }
    }
    report["osd_text"] = vlc_lib::WideToUtf8(osd_text);
    report["layers"] = layers;
    report["nodes"] = nodes;
    report["grid_rows"] = grid_rows;
    nlohmann::json playlist = nlohmann::json::array();
    for (const player_core::PlaylistRow& row : context->playlist) playlist.push_back(vlc_lib::WideToUtf8(row.path));
    report["playlist"] = playlist;
    report["list_panel_mode"] = context->list_panel_mode;
    report["radio_station_count"] = context->radio_stations.size();
    // An indent of -1 puts everything on one line. With the replace handler, invalid UTF-8 in a
    // path or title becomes U+FFFD; the default handler would throw and the report would be lost.
    return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void SendReport(render_context* context, HWND target) {
    // The context is null until the main window was created, and the asking window may be gone by
    // now; both cases send nothing.
    if (context == nullptr || !IsWindow(target)) return;
    const std::string text = StateReport(context);
    COPYDATASTRUCT data{};
    data.dwData = kTestReportTag;
    // The extra byte is the terminating NUL, so the receiver can read the data as a C string.
    data.cbData = static_cast<DWORD>(text.size() + 1);
    data.lpData = const_cast<char*>(text.c_str());
    DWORD_PTR result = 0;
    // The call returns only after the receiver has answered or the wait has ended, so text and
    // data stay valid for it. A receiver that doesn't answer holds up the UI thread for about 2000
    // ms at most. By the rule of WM_COPYDATA, wParam names the sending window.
    SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(context->main_hwnd.load()),
                        reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 2000, &result);
}

// Every return before the last one leaves handled at true, and TestWindowProc then answers with
// the result. Only the end of the function sets it to false, which passes the message on to the
// player's own procedure.
LRESULT TestMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam, bool* handled) {
    *handled = true;
    if (message == g_dump_message && g_dump_message != 0) {
        // Only sets the flag. The picture is written on the render thread at the next present, so
        // this answer doesn't mean that the file exists.
        g_dump_requested = true;
        return 1;
    }
    if (message == g_report_message && g_report_message != 0) {
        SendReport(g_context, reinterpret_cast<HWND>(wparam));
        return 1;
    }
    if (message == g_clock_message && g_clock_message != 0) {
        // Advances add up: two messages of 3000 move the clock by 6000 ms.
        g_clock_offset_ms += static_cast<uint64_t>(wparam);
        return 1;
    }
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        // A WM_COPYDATA with another tag or without data falls through to the player's own
        // procedure.
        if (data != nullptr && data->dwData == kTestMenuCommandTag && data->lpData != nullptr) {
            const char* bytes = static_cast<const char*>(data->lpData);
            // strnlen stops at the first NUL or at cbData, so the sender need not end the id with
            // a NUL. The text is copied because the sender's data is valid only during the send.
            g_menu_commands.emplace_back(bytes, strnlen(bytes, data->cbData));
            // Posting rather than calling keeps the sender from waiting for the whole command,
            // such as one that opens a dialog.
            PostMessageW(window, g_run_menu_message, 0, 0);
            return TRUE;
        }
    }
    if (message == g_run_menu_message && g_run_menu_message != 0) {
        // One message is posted for each queued id and each takes one off the front, so commands
        // run in the order they arrived. Without a context the id stays in the queue.
        if (!g_menu_commands.empty() && g_context != nullptr) {
            const std::string item_id = g_menu_commands.front();
            // Removed before the command runs: should the command pump messages itself, a nested
            // call finds the next id and not this one again.
            g_menu_commands.pop_front();
            HandOverMenuCommand(g_context, item_id);
        }
        return 0;
    }
    *handled = false;
    return 0;
}

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // An exception must not leave a window procedure and cross the system's code that called it. A
    // failure in the hooks is answered with 0, while the player's own procedure is called outside
    // the try block.
    try {
        bool handled = false;
        const LRESULT result = TestMessage(window, message, wparam, lparam, &handled);
        if (handled) return result;
    } catch (...) {
        return 0;
    }
    // The value SetWindowLongPtrW returned may be a handle instead of a real address, so it has to
    // be called through CallWindowProcW.
    return CallWindowProcW(g_main_procedure, window, message, wparam, lparam);
}

}  // namespace

// The online services at the loopback bases the test gives; without one, at
// a closed loopback port, so that the variant never goes online.
static void PointServicesAtLoopback() {
    namespace subtitles = player::core::subtitle_services;
    // The addresses are held by reference, so the loop changes the services' own objects and not
    // copies. A new online service needs a row here to be redirected.
    const struct {
        player::platform::ServiceAddress& address;
        const char* variable;
    } services[] = {
        {player_core::VoiceoverServiceAddress(), "DEVUROROV_E2E_VOICEOVER_BASE"},
        {player_core::VoiceoverStatusAddress(), "DEVUROROV_E2E_VOICEOVER_STATUS_BASE"},
        {subtitles::OpenSubtitlesXmlRpcAddress(), "DEVUROROV_E2E_OPENSUBTITLES_BASE"},
        {subtitles::OpenSubtitlesRestAddress(), "DEVUROROV_E2E_OPENSUBTITLES_REST_BASE"},
        {subtitles::NapiProjektAddress(), "DEVUROROV_E2E_NAPIPROJEKT_BASE"},
        {player::platform::MakerLinksAddress(), "DEVUROROV_E2E_MAKER_LINKS_BASE"},
        {player_core::RadioServiceAddress(), "DEVUROROV_E2E_RADIO_BASE"},
    };
    constexpr const char* kClosed = "http://127.0.0.1:9";
    for (const auto& service : services) {
        const char* value = std::getenv(service.variable);
        // A base counts only when it was accepted and the address then reports an override. In all
        // other cases, an unset variable among them, the closed port is set.
        if (!service.address.SetBaseUrlForTesting(value != nullptr ? value : "") ||
            !service.address.OverriddenForTesting())
            service.address.SetBaseUrlForTesting(kClosed);
    }
}

// Has to run before OnProgramWindowCreated, whose window procedure needs the message ids. The
// service addresses are switched first, ahead of the other hooks. The context isn't used, as
// g_context is set once the window exists.
void player_windows::InstallProgramHooks(render_context*) {
    PointServicesAtLoopback();
    g_hooks_tick = GetTickCount64();
    // Windows gives every program that registers the same text the same id, which lets a separate
    // test program send these messages.
    g_dump_message = RegisterWindowMessageW(kTestDumpFrameMessage);
    g_report_message = RegisterWindowMessageW(kTestReportMessage);
    g_clock_message = RegisterWindowMessageW(kTestAdvanceClockMessage);
    // Posted only by TestMessage to its own window; registering the name keeps its id apart from
    // the player's own message numbers.
    g_run_menu_message = RegisterWindowMessageW(L"DEVUrorovTestRunMenuCommand");
    SetBeforePresentHook(&BeforePresent, nullptr);
    SetPowerActionForTesting(&RecordPowerRequest);
    // The offset starts at 0, so the shell's clock equals GetTickCount64 until a test advances it.
    SetShellClockForTesting(&OffsetClock);
    SetOpenFileDialogForTesting(&AnswerOpenDialog);
}

void player_windows::OnProgramWindowCreated(render_context* context, HWND window) {
    // Set before the procedure is replaced, so the first test message already finds a context.
    g_context = context;
    g_window_tick = GetTickCount64();
    // Keeps the old procedure for forwarding. This must run once per window: a second call would
    // store TestWindowProc as its own successor, and each message passed on would recurse without
    // end.
    g_main_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestWindowProc)));
}
