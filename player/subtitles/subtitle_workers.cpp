/*
 * Turns the player state into input records for the subtitle services and starts their jobs. A
 * job's callback only posts a message to the main window; the results themselves travel through
 * the service's worker queue. The start functions read the state on the UI thread and hand the job
 * an input record, the platform object and the callback, not the render_context. The rest drives
 * the NapiProjekt desktop program: it finds the executable, builds its command lines, decodes the
 * text it sends back and ends it.
 */
#include "player/subtitles/subtitle_workers.h"

#include "player/app/window_messages.h"
#include "player/platform/text.h"
#include "player/playback/vlc_lib_media.h"
#include "player/state/render_context.h"
#include "player/subtitles/napiprojekt_client.h"
#include "player/subtitles/subtitle_queues.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <exception>
#include <functional>

namespace services = player::core::subtitle_services;

namespace {

// Changes only A to Z and does not depend on the C locale. The bytes of a multi-byte UTF-8
// character lie outside that range, so they pass through unchanged.
std::string AsciiLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Only local media go to the services.
bool IsLocalMedia(const render_context* context) {
    return context != nullptr && !context->current_path.empty() && !vlc_lib::HasUriScheme(context->current_path);
}

// Wakes the main window; holds nothing but its handle. Worker thread.
std::function<void(int)> PostTo(HWND window, UINT message) {
    // The callback's int is ignored because the message is only a wake-up. PostMessageW returns
    // without waiting for the window; a call that waited could deadlock with a UI thread that is
    // itself waiting for the job in Cancel.
    return [window, message](int) {
        if (window != nullptr) PostMessageW(window, message, 0, 0);
    };
}

// A start; a thread that cannot be created is a refused start.
template <typename Start>
bool Started(Start&& start) {
    // Any std::exception, such as the std::system_error a std::thread constructor throws, ends
    // here as false, so callers have a single refusal path.
    try {
        return start();
    } catch (const std::exception&) {
        return false;
    }
}

// A directory counts as missing, so a registry value that names a folder is not taken for the
// program.
bool IsExistingFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

// The start functions call this before they test the context, so a null context must give a
// default record here instead of being dereferenced.
services::OpenSubtitlesInput MakeOpenSubtitlesInput(const render_context* context,
                                                    const services::SubtitlePlatformServices& platform) {
    services::OpenSubtitlesInput input;
    if (context == nullptr) return input;
    input.media_path = context->current_path;
    input.user_name = platform.WideToUtf8(context->settings.ESubOSUser);
    input.password = platform.WideToUtf8(context->settings.ESubOSPass);
    input.language = AsciiLowerCase(platform.WideToUtf8(context->settings.CSubLang));
    // Reached when the setting is empty or could not be converted to UTF-8. A setting of "EN"
    // gives "en" and never gets this far.
    if (input.language.empty()) input.language = AsciiLowerCase(platform.SystemLanguageCode());
    return input;
}

// Like MakeOpenSubtitlesInput, this must accept a null context, because the starts test it only
// afterwards.
services::Napisy24Input MakeNapisy24Input(const render_context* context) {
    services::Napisy24Input input;
    if (context == nullptr) return input;
    input.media_path = context->current_path;
    input.subtitle_path = context->subtitle_file;
    input.ui_language = context->settings.SelLang;
    input.rest_api_key = player::platform::WideToUtf8(context->settings.ESubOSApiKey);
    // The live player is asked first; the stored length serves when no player exists.
    input.length_ms = context->media_player != nullptr ? vlc_lib::GetLengthMs(context->media_player)
                                                       : context->playback_length_ms;
    input.video_width = static_cast<int32_t>(context->video_width);
    input.video_height = static_cast<int32_t>(context->video_height);
    // Values from unselected tracks are provisional. With an unselected 1280-wide track at 25 fps
    // followed by a selected 1920-wide one at 24 fps, the first fills the record, the second
    // overwrites it and the loop ends. A zero size or rate in a track leaves the earlier value in
    // place.
    for (const vlc_lib::TrackInfo& track : context->video_tracks) {
        // Once a frame rate is known, only the selected track may still change the record.
        if (!track.selected && input.frame_rate > 0) continue;
        if (track.width != 0) input.video_width = static_cast<int32_t>(track.width);
        if (track.height != 0) input.video_height = static_cast<int32_t>(track.height);
        if (track.frame_rate > 0) input.frame_rate = track.frame_rate;
        if (track.selected) break;
    }
    return input;
}

namespace opensubtitles {

bool StartSearch(render_context* context, bool automatic, bool download_first) {
    auto platform = services::GetSubtitlePlatform();
    const services::OpenSubtitlesInput input = MakeOpenSubtitlesInput(context, *platform);
    if (!IsLocalMedia(context)) return false;
    // The window handle is loaded here, on the UI thread, so the callback needs no access to the
    // context from the worker.
    auto wake = PostTo(context->main_hwnd.load(), WM_PLAYER_OPENSUBTITLES_UPDATE);
    // This lambda may capture by reference because Started runs it before returning. The inner
    // callback copies wake, since the job can call it after this function has returned.
    return Started([&] {
        return services::StartOpenSubtitlesSearch(input, automatic, download_first, platform,
                                                  [wake](UpdateType type) { wake(static_cast<int>(type)); });
    });
}

bool StartDownload(render_context* context, const Result& result) {
    auto platform = services::GetSubtitlePlatform();
    const services::OpenSubtitlesInput input = MakeOpenSubtitlesInput(context, *platform);
    // A result without a link has nothing to download.
    if (!IsLocalMedia(context) || result.zip_link.empty()) return false;
    auto wake = PostTo(context->main_hwnd.load(), WM_PLAYER_OPENSUBTITLES_UPDATE);
    return Started([&] {
        return services::StartOpenSubtitlesDownload(input, result, platform,
                                                    [wake](UpdateType type) { wake(static_cast<int>(type)); });
    });
}

void Cancel() { services::CancelOpenSubtitles(); }

std::string MovieHashText(const std::wstring& path) { return services::OpenSubtitlesHashText(path); }

}  // namespace opensubtitles

namespace napisy24 {

bool StartDownload(render_context* context, bool automatic) {
    auto platform = services::GetSubtitlePlatform();
    const services::Napisy24Input input = MakeNapisy24Input(context);
    if (!IsLocalMedia(context)) return false;
    auto wake = PostTo(context->main_hwnd.load(), WM_PLAYER_NAPISY24_UPDATE);
    return Started([&] {
        return services::StartNapisy24Download(input, automatic, platform,
                                               [wake](UpdateType type) { wake(static_cast<int>(type)); });
    });
}

bool StartUpload(render_context* context) {
    auto platform = services::GetSubtitlePlatform();
    const services::Napisy24Input input = MakeNapisy24Input(context);
    // The path tested here was copied from the context's subtitle_file by MakeNapisy24Input.
    if (!IsLocalMedia(context) || input.subtitle_path.empty()) return false;
    // A default-constructed callback takes the place of the window wake-up, so an upload posts no
    // message.
    return Started([&] { return services::StartNapisy24Upload(input, platform, services::Napisy24Callback()); });
}

void Cancel() { services::CancelNapisy24(); }

}  // namespace napisy24

namespace napiprojekt {

bool StartAutomaticCheck(render_context* context) {
    auto platform = services::GetSubtitlePlatform();
    // The context is read directly on the next line, so here the test has to come before the input
    // is built.
    if (!IsLocalMedia(context)) return false;
    services::NapiProjektInput input{context->current_path};
    auto wake = PostTo(context->main_hwnd.load(), WM_PLAYER_NAPIPROJEKT_UPDATE);
    return Started([&] {
        return services::StartNapiProjektCheck(input, platform,
                                               [wake](UpdateType type) { wake(static_cast<int>(type)); });
    });
}

void Cancel() { services::CancelNapiProjekt(); }

// Reads the value, expands environment variables if its type asks for that, and accepts it only if
// the file exists. On failure `path` is left untouched, which FindProgram relies on.
bool ReadRegistryPath(REGSAM flags, std::wstring* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Napiprojekt", 0, KEY_QUERY_VALUE | flags, &key) != ERROR_SUCCESS)
        return false;
    // 65536 bytes make 32768 wide characters. A longer value makes the query fail and is treated
    // as not found.
    constexpr DWORD kValueBytes = 65536;
    std::vector<wchar_t> value(kValueBytes / sizeof(wchar_t), L'\0');
    DWORD type = 0;
    DWORD size = kValueBytes;
    const LSTATUS status =
        RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    // Closed before the status is looked at, so no later return can leak the key.
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    // Registry strings need not be stored with a terminator, so one is added. A size of 10 bytes
    // gives 5 units and puts the NUL at index 5; when the data fills the whole buffer there is no
    // such index, and the NUL in the last unit ends the text.
    value.back() = L'\0';
    const size_t units = size / sizeof(wchar_t);
    if (units < value.size()) value[units] = L'\0';
    std::wstring text(value.data());
    if (type == REG_EXPAND_SZ) {
        std::vector<wchar_t> expanded(32768, L'\0');
        const DWORD length =
            ExpandEnvironmentStringsW(text.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
        // The returned length counts the terminator and exceeds the buffer size when the buffer is
        // too small. In that case, or on 0, the unexpanded text goes on to the file test.
        if (length != 0 && length <= expanded.size()) text = expanded.data();
    }
    if (text.empty() || !IsExistingFile(text)) return false;
    if (path != nullptr) *path = text;
    return true;
}

bool FindProgram(std::wstring* path) {
    std::wstring found;
    // A stale entry that names a missing file also returns false, so the search moves on to the
    // next place.
    if (!ReadRegistryPath(0, &found) && !ReadRegistryPath(KEY_WOW64_32KEY, &found)) {
        for (const wchar_t* fixed :
             {L"C:\\Program Files (x86)\\NapiProjekt\\napisy.exe", L"C:\\Program Files\\NapiProjekt\\napisy.exe"}) {
            if (IsExistingFile(fixed)) {
                found = fixed;
                break;
            }
        }
    }
    // Still empty only if both registry reads and both fixed paths failed.
    if (found.empty()) return false;
    if (path != nullptr) *path = found;
    return true;
}

// True means the program was launched, not that it has done its work. The shell shows no error box
// of its own, so the result is the only sign of a failure.
bool RunProgram(HWND window, const std::wstring& parameters) {
    std::wstring program;
    if (!FindProgram(&program)) return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = window;
    info.lpVerb = L"open";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

namespace {
// The handle is written in decimal: window 0x1A2B gives " -handle=6699". The leading space
// separates it from the switch before it.
std::wstring HandleParameter(HWND window) {
    return L" -handle=" + std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
}
}  // namespace

bool RunProgramDownload(render_context* context) {
    if (!IsLocalMedia(context)) return false;
    const HWND window = context->main_hwnd.load();
    // The quotes keep a path with spaces together as one argument. A Windows file name cannot
    // contain a quote, so nothing needs escaping.
    return RunProgram(window, L"\"" + context->current_path + L"\" -pobierz" + HandleParameter(window));
}

bool RunProgramUpload(render_context* context) {
    if (!IsLocalMedia(context) || context->subtitle_file.empty()) return false;
    const HWND window = context->main_hwnd.load();
    return RunProgram(window, L"\"" + context->current_path + L"\" \"" + context->subtitle_file + L"\" -dodaj" +
                                  HandleParameter(window));
}

// Works from the byte count, so the sender need not terminate the text: "abc" followed by two NULs
// has cbData 5 and is trimmed to 3. Text made up only of NULs gives an empty string.
std::wstring ProgramMessageText(const COPYDATASTRUCT* data) {
    if (data == nullptr || data->lpData == nullptr || data->cbData == 0) return {};
    const char* bytes = static_cast<const char*>(data->lpData);
    size_t length = data->cbData;
    while (length > 0 && bytes[length - 1] == '\0') --length;
    if (length == 0) return {};
    const int units = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (units <= 0) return {};
    std::wstring text(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(length), text.data(), units);
    return text;
}

// Matches by executable name, ignoring case and whatever folder it runs from. A process that
// cannot be opened is skipped, and the function does not wait for the ended ones to disappear.
void KillProgram() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"napisy.exe") != 0) continue;
        const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

}  // namespace napiprojekt

bool SaveSubtitleNextToMedia(const std::wstring& media_path, const std::wstring& extension,
                             const std::vector<uint8_t>& data, std::wstring* saved_path) {
    return services::SaveSubtitleNextToMedia(*services::GetSubtitlePlatform(), media_path, extension, data,
                                             saved_path);
}
