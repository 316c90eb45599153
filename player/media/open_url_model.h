#pragma once

// The Open-URL dialog's checks and its history of the last ten locations.
// Platform-free; UI thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace player_core {

class OpenUrlHost {
public:
    virtual ~OpenUrlHost() = default;
    // The text begins with a URI scheme.
    virtual bool HasUriScheme(const wchar_t* text, size_t length) = 0;
    // The text names an existing file that is not a folder.
    virtual bool IsFile(const wchar_t* text, size_t length) = 0;
    // The cleaned-up location; false when it cannot be made.
    virtual bool NormalizeUrl(const wchar_t* text, size_t length, std::wstring* out) = 0;
};

struct OpenUrlModel {
    OpenUrlHost* host = nullptr;
    std::vector<std::wstring>* history = nullptr;  // newest first, settings [OpenURL]
};

inline constexpr size_t kUrlHistoryLimit = 10;

struct AddUrlResult {
    int32_t action = 0;
    int32_t error = 0;  // 1 empty input, 2 neither a URL nor an existing file, 3 the fix-up failed
    std::wstring url;   // with its password, to play at once
    bool accepted = false;
    bool history_changed = false;
};

std::wstring TrimUrlInput(const wchar_t* text, size_t length);
// The trimmed text when it has a scheme or names an existing file; else empty.
std::wstring AcceptUrlInput(OpenUrlModel& model, const wchar_t* text, size_t length);
bool HistoryUrlAt(const OpenUrlModel& model, int index, std::wstring* out);
// True when the history held entries.
bool ClearUrlHistory(OpenUrlModel& model);
// Action 0 returns at once. The history keeps the location without its
// password, moved to the front, at most ten entries.
AddUrlResult AddUrlToHistory(OpenUrlModel& model, const wchar_t* text, size_t length, int32_t action);

}  // namespace player_core
