// The test variant's seams. The message registered under
// "DEVUrorovTestDumpFrame" makes the next presented frame be written as
// "frame.bmp" (32-bit, top-down) beside the executable; the file appears
// complete (written under another name, then renamed). Power requests
// after playback are appended as lines ("PowerOff", "LogOff" ...) to
// "power_requests.txt" beside the executable instead of being performed;
// the close request stays real.

#include "player/app/program_hooks.h"

#include "player/app/power_actions.h"
#include "player/state/render_context.h"
#include "player/playback/d3d11_renderer.h"
#include "test_support/d3d11_pixels.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace {

UINT g_dump_message = 0;
WNDPROC g_main_procedure = nullptr;
std::atomic<bool> g_dump_requested{false};

std::wstring BesideExecutable(const wchar_t* name) {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module, length);
    path.resize(path.rfind(L'\\') + 1);
    return path + name;
}

bool WriteBmp(const std::wstring& path, const std::vector<uint32_t>& rgba, uint32_t width, uint32_t height) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = static_cast<LONG>(width);
    info.biHeight = -static_cast<LONG>(height);
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    const DWORD bytes = width * height * 4;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + bytes;
    std::vector<uint32_t> bgra(rgba.size());
    for (size_t i = 0; i < rgba.size(); ++i) {
        const uint32_t p = rgba[i];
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
    if (!g_dump_requested.exchange(false)) return;
    RenderDevice& device = context->render_device;
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!test_support::ReadSwapChainPixels(device.swap_chain, device.device, device.context, &pixels, &width, &height))
        return;
    const std::wstring partial = BesideExecutable(L"frame.bmp.part");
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
    return "Unknown";
}

bool RecordPowerRequest(PowerRequest request, HWND main_window) {
    if (request == PowerRequest::ClosePlayer) return PerformRealPowerAction(request, main_window);
    HANDLE out = CreateFileW(BesideExecutable(L"power_requests.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    const std::string line = std::string(PowerRequestName(request)) + "\r\n";
    DWORD written = 0;
    const bool ok = WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    CloseHandle(out);
    return ok;
}

LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == g_dump_message && g_dump_message != 0) {
        g_dump_requested = true;
        return 1;
    }
    return CallWindowProcW(g_main_procedure, window, message, wparam, lparam);
}

}  // namespace

void InstallProgramHooks(render_context*) {
    g_dump_message = RegisterWindowMessageW(L"DEVUrorovTestDumpFrame");
    SetBeforePresentHook(&BeforePresent, nullptr);
    SetPowerActionForTesting(&RecordPowerRequest);
}

void OnProgramWindowCreated(render_context*, HWND window) {
    g_main_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestWindowProc)));
}
