/*
 * Writes, deletes and reads the autostart command as one named value under a key that the caller
 * opens and keeps. Writing and deleting return the registry's status code, while reading folds
 * each failure into an empty optional.
 */
#include "updater/src/platform/windows/autostart.h"

#include <climits>
#include <vector>

namespace platform::windows {

LONG set_autostart(HKEY run_key, std::wstring_view command) {
    // The copy guarantees a terminator, which a string view need not have.
    std::wstring data(command);
    // A registry string's size is in bytes and includes the terminator: "abc" takes 8.
    size_t bytes = (data.size() + 1) * sizeof(wchar_t);
    if (bytes > UINT_MAX) return ERROR_INVALID_PARAMETER;
    return RegSetValueExW(run_key, kAutostartValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>(bytes));
}

LONG delete_autostart(HKEY run_key) { return RegDeleteValueW(run_key, kAutostartValueName); }

std::optional<std::wstring> read_autostart(HKEY run_key) { return read_string_value(run_key, kAutostartValueName); }

std::optional<std::wstring> read_string_value(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    // The value may grow between measuring and reading, so both are repeated, at most four times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
        std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
        DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        if (status == ERROR_MORE_DATA) continue;  // grew in between
        if (status != ERROR_SUCCESS) return std::nullopt;
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
        // Stored strings may end in no terminator or several; the trailing ones are removed.
        std::wstring text(buffer.data(), got / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    return std::nullopt;
}

}  // namespace platform::windows
