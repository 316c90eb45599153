#include "player/app/remote_control.h"

#include "player/state/render_context.h"
#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_panels.h"
#include "player/app/shell_clock.h"
#include "player/app/window_geometry.h"
#include "player/app/window_messages.h"
#include "player/app/windows_file_adapters.h"
#include "player/app/windows_playback_adapters.h"
#include "player/commands/audio_output_options.h"
#include "player/commands/playback_commands.h"
#include "player/commands/playback_flow.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/media/playlist_controller.h"
#include "player/platform/srw_lock_guard.h"
#include "player/playback/vlc_lib_media.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/windows/fmx_bridge.h"

#include <tlhelp32.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using player::platform::SharedSrwLock;
using player_windows::ShellNowMs;

namespace bridge = player_windows::fmx_bridge;

namespace {

constexpr unsigned kOsdTextMs = 2200;
constexpr uint64_t kNapiProjektPollMs = 5000;
constexpr int kVolumeStep = 8;

void ForgetController(render_context* context) {
    if (const HWND window = context->main_hwnd.load()) KillTimer(window, TIMER_REMOTE_STATE);
    context->remote_hwnd = nullptr;
    context->remote_last_state.clear();
}

// A failed send forgets the controller only when it is still the one the
// text went to (a nested query may have replaced it meanwhile).
void SendText(render_context* context, HWND target, const std::string& text) {
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(text.size() + 1);
    data.lpData = const_cast<char*>(text.c_str());
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(context->main_hwnd.load()),
                                             reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kRemoteSendTimeoutMs,
                                             &result);
    if (sent == 0 && context->remote_hwnd == target) ForgetController(context);
}

std::string StateText(render_context* context) {
    if (context->current_path.empty()) return "state:close";
    if (context->media_player == nullptr) return "state:wait";
    const int state = vlc_lib::GetState(context->media_player);
    if (state == 2 || vlc_lib::IsPlaying(context->media_player)) return "time:" + CurrentTimeText(context);
    if (state == 4 || context->playback_failed != 0) return "state:stop";
    if (state == 3) return "state:pause";
    return "state:wait";
}

// False for a code that is not listed.
bool RunRemoteCommand(render_context* context, WPARAM code) {
    WindowsPlaybackHost host(context);
    const auto on_seek = [context](long long time_ms) { OnSeeked(context, time_ms); };
    switch (static_cast<RemoteCommand>(code)) {
    case RemoteCommand::TogglePause: player_core::TogglePause(context, host); return true;
    case RemoteCommand::NextFile: {
        WindowsPlaybackFlowServices services(context);
        player_core::AdvanceToNextMedia(context, true, services);
        return true;
    }
    case RemoteCommand::PreviousFile: PlayPreviousFile(context); return true;
    case RemoteCommand::SkipForward:
        player_core::SeekPlaybackRelative(*context, host, SkipStepMs(context), on_seek, -1);
        return true;
    case RemoteCommand::SkipBackward:
        player_core::SeekPlaybackRelative(*context, host, -SkipStepMs(context), on_seek, -1);
        return true;
    case RemoteCommand::ToggleMute: ::ToggleMute(context); return true;
    case RemoteCommand::ToggleFullScreen: SetFullScreen(context, context->full_screen == 0); return true;
    case RemoteCommand::ToggleInfo: ShowMediaInfo(context); return true;
    case RemoteCommand::WindowLarger: StepWindowSize(context, true); return true;
    case RemoteCommand::WindowSmaller: StepWindowSize(context, false); return true;
    case RemoteCommand::Stop:
        player_core::StopPlayback(context, host);
        UpdateVisualizationState(context);
        return true;
    case RemoteCommand::VolumeUp: player_core::ChangeVolume(*context, host, kVolumeStep); return true;
    case RemoteCommand::VolumeDown: player_core::ChangeVolume(*context, host, -kVolumeStep); return true;
    }
    return false;
}

bool IsNapiProjektImage(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p)
        if (*p == L'\\' || *p == L'/') name = p + 1;
    return lstrcmpiW(name, L"napisy.exe") == 0;
}

bool IsNapiProjektProcess(DWORD process_id) {
    if (process_id == 0 || process_id == GetCurrentProcessId()) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) return false;
    wchar_t path[MAX_PATH * 4] = {};
    DWORD length = static_cast<DWORD>(std::size(path));
    const bool found = QueryFullProcessImageNameW(process, 0, path, &length) != 0 && IsNapiProjektImage(path);
    CloseHandle(process);
    return found;
}

bool IsNapiProjektRunning() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
        found = entry.th32ProcessID != GetCurrentProcessId() && IsNapiProjektImage(entry.szExeFile);
    CloseHandle(snapshot);
    return found;
}

bool IsNapiProjektSender(WPARAM sender) {
    if (sender == 0) return IsNapiProjektRunning();
    const HWND window = reinterpret_cast<HWND>(sender);
    if (!IsWindow(window)) return false;
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    return IsNapiProjektProcess(process_id);
}

NapiProjektSenderCheck napiprojekt_sender_check = IsNapiProjektSender;

}  // namespace

void SetNapiProjektSenderCheckForTesting(NapiProjektSenderCheck check) {
    napiprojekt_sender_check = check != nullptr ? check : IsNapiProjektSender;
}

// Without best fit: a character outside the code page becomes "?" rather
// than a look-alike ("\u0142" is not sent as "l"). Code pages that take no
// flags convert plainly.
std::string ToAnsiText(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int bytes = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        flags = 0;
        bytes = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    }
    if (bytes <= 0) return {};
    std::string out(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), length, out.data(), bytes, nullptr, nullptr) != bytes)
        return {};
    return out;
}

std::string CurrentTimeText(render_context* context) {
    if (context == nullptr) return {};
    std::wstring text;
    {
        SharedSrwLock lock(&context->overlay_lock);
        ui::fmx::Scene* scene = context->overlay_layers[static_cast<size_t>(OverlayLayerId::BottomMenu)].scene.get();
        if (scene == nullptr || !bridge::get_node_text(scene, "LabelTime", &text)) text.clear();
    }
    return ToAnsiText(text);
}

void HandleRemoteCommand(render_context* context, WPARAM code) {
    if (context == nullptr || code == 0 || !context->settings.RemoteOn) return;
    if (!RunRemoteCommand(context, code)) return;
    RevealPanels(context, true, true);
    RefreshMediaState(context, true);
    RefreshOverlay(context);
}

bool HandleRemoteQuery(render_context* context, const COPYDATASTRUCT* data) {
    if (context == nullptr || data == nullptr || data->lpData == nullptr || data->cbData == 0) return false;
    const char* bytes = static_cast<const char*>(data->lpData);
    const std::string text(bytes, strnlen(bytes, data->cbData));
    constexpr size_t prefix_length = sizeof(kRemoteQueryPrefix) - 1;
    if (text.compare(0, prefix_length, kRemoteQueryPrefix) != 0) return false;
    if (!context->settings.RemoteOn) return true;
    const size_t bar = text.find('|', prefix_length);
    if (bar == std::string::npos) return true;
    const std::string number = text.substr(prefix_length, bar - prefix_length);
    if (number.empty() || number[0] < '0' || number[0] > '9') return true;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
    if (errno == ERANGE || end != number.c_str() + number.size() || value == 0) return true;
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    if (!IsWindow(window)) return true;

    context->remote_hwnd = window;
    context->remote_last_state.clear();
    if (const HWND main = context->main_hwnd.load()) SetTimer(main, TIMER_REMOTE_STATE, kRemotePushIntervalMs, nullptr);

    const std::string query = text.substr(bar + 1);
    if (query == "state") {
        PushRemoteState(context, true);
    } else if (query == "time") {
        SendRemoteReply(context, "time:" + CurrentTimeText(context));
    } else if (query == "file") {
        SendRemoteReply(context, "file:" + ToAnsiText(player_core::StripUrlPassword(context->current_path)));
    } else if (query == "hash") {
        SendRemoteReply(context, "hash:" + opensubtitles::MovieHashText(context->current_path));
    }
    return true;
}

void PushRemoteState(render_context* context, bool force) {
    if (context == nullptr) return;
    if (!context->settings.RemoteOn || context->remote_hwnd == nullptr || !IsWindow(context->remote_hwnd)) {
        ForgetController(context);
        return;
    }
    std::string text = StateText(context);
    if (!force && text == context->remote_last_state) return;
    context->remote_last_state = text;
    const HWND target = context->remote_hwnd;
    if (target == nullptr || !IsWindow(target)) {
        ForgetController(context);
        return;
    }
    SendText(context, target, text);
}

void SendRemoteReply(render_context* context, const std::string& text) {
    if (context == nullptr || context->remote_hwnd == nullptr || !IsWindow(context->remote_hwnd)) return;
    SendText(context, context->remote_hwnd, text);
}

void StopRemotePush(render_context* context) {
    if (context == nullptr) return;
    ForgetController(context);
}

bool HandleNapiProjektMessage(render_context* context, const COPYDATASTRUCT* data, WPARAM sender) {
    if (context == nullptr) return false;
    player_core::SubtitleServiceState& service = context->subtitle_service_state;
    if (service.napiprojekt_request == player_core::NapiProjektRequest::None) return false;
    if (!napiprojekt_sender_check(sender)) return false;

    const std::wstring text = napiprojekt::ProgramMessageText(data);
    const std::wstring shown = L"NapiProjekt: " + text;
    ShowOsdText(context, shown.c_str(), kOsdTextMs);
    if (service.napiprojekt_request == player_core::NapiProjektRequest::Download &&
        (text.empty() || text.rfind(L"Pobrano", 0) == 0)) {
        service.napiprojekt_deadline = ShellNowMs() + kNapiProjektPollMs;
    } else {
        service.napiprojekt_request = player_core::NapiProjektRequest::None;
        service.napiprojekt_media_path.clear();
        service.napiprojekt_deadline = 0;
    }
    if (context->settings.CSubNapiKill) napiprojekt::KillProgram();
    return true;
}
