#include "player/media/open_url_model.h"

#include "player/media/playlist_controller.h"

#include <algorithm>
#include <cwctype>

namespace player_core {

std::wstring TrimUrlInput(const wchar_t* text, size_t length) {
    if (text == nullptr) return {};
    size_t begin = 0;
    size_t end = length;
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return std::wstring(text + begin, end - begin);
}

std::wstring AcceptUrlInput(OpenUrlModel& model, const wchar_t* text, size_t length) {
    std::wstring trimmed = TrimUrlInput(text, length);
    if (trimmed.empty() || model.host == nullptr) return {};
    const bool accepted = model.host->HasUriScheme(trimmed.c_str(), trimmed.size()) ||
                          model.host->IsFile(trimmed.c_str(), trimmed.size());
    return accepted ? trimmed : std::wstring();
}

bool HistoryUrlAt(const OpenUrlModel& model, int index, std::wstring* out) {
    if (index < 0 || out == nullptr || model.history == nullptr ||
        static_cast<size_t>(index) >= model.history->size())
        return false;
    *out = (*model.history)[static_cast<size_t>(index)];
    return true;
}

bool ClearUrlHistory(OpenUrlModel& model) {
    if (model.history == nullptr || model.history->empty()) return false;
    model.history->clear();
    return true;
}

AddUrlResult AddUrlToHistory(OpenUrlModel& model, const wchar_t* text, size_t length, int32_t action) {
    AddUrlResult result;
    result.action = action;
    if (action == 0) return result;
    const std::wstring trimmed = TrimUrlInput(text, length);
    if (trimmed.empty() || model.host == nullptr || model.history == nullptr) {
        result.error = 1;
        return result;
    }
    if (!model.host->HasUriScheme(trimmed.c_str(), trimmed.size()) &&
        !model.host->IsFile(trimmed.c_str(), trimmed.size())) {
        result.error = 2;
        return result;
    }
    std::wstring url;
    if (!model.host->NormalizeUrl(trimmed.c_str(), trimmed.size(), &url)) {
        result.error = 3;
        return result;
    }
    std::vector<std::wstring>& history = *model.history;
    const std::wstring stored = StripUrlPassword(url);
    std::erase(history, stored);
    history.insert(history.begin(), stored);
    if (history.size() > kUrlHistoryLimit) history.resize(kUrlHistoryLimit);
    result.url = std::move(url);
    result.accepted = true;
    result.history_changed = true;
    return result;
}

}  // namespace player_core
