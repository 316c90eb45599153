// The Windows error texts; the rest of the errors is platform-free.
#include "updater/src/core/error.h"

#include <windows.h>

#include "updater/src/core/text.h"

namespace core {

Error windows_error(uint32_t code) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
    // buffer, hence the cast and the LocalFree. FORMAT_MESSAGE_IGNORE_INSERTS leaves placeholders
    // such as %1 alone, as no arguments are passed.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring system_text;
    if (length != 0 && buffer) system_text.assign(buffer, length);
    if (buffer) LocalFree(buffer);
    // System messages usually end in a line break, which would push the closing bracket onto a new
    // line.
    while (!system_text.empty() && (system_text.back() == L'\r' || system_text.back() == L'\n' ||
                                    system_text.back() == L' ')) {
        system_text.pop_back();
    }
    std::string text = "Windows error " + std::to_string(code);
    if (!system_text.empty()) text += " (" + to_utf8(system_text) + ")";
    return Error(std::move(text));
}

// Call it right after the failing call, before another one replaces the thread's last error.
Error last_windows_error() { return windows_error(GetLastError()); }

Error windows_failure(std::string text, uint32_t code) {
    return Error::caused_by(std::move(text), windows_error(code));
}

}  // namespace core
