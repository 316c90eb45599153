#include "player/state/presentation_helpers.h"

#include <cwchar>

std::wstring FormatHms(int64_t ms) {
    const long long seconds = ms < 0 ? 0 : static_cast<long long>(ms / 1000);
    wchar_t text[32];
    std::swprintf(text, 32, L"%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}
