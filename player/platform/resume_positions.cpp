/*
 * Remembers where playback of a medium stopped and keeps the history section of the settings file
 * current. Both savers read the whole INI file into a document, change their own part and write
 * everything back, so entries they do not touch survive; an existing file that cannot be read
 * therefore ends the save. A lookup writes nothing: it tries the resume file first, then the last
 * medium held in the model.
 */
#include "player/platform/resume_positions.h"

#include "player/platform/ini_document.h"
#include "player/platform/ini_file.h"
#include "player/platform/player_settings.h"
#include "player/platform/settings_services.h"
#include "player/platform/text.h"

#include <cwchar>
#include <cwctype>
#include <string>

namespace player::settings {

namespace {

constexpr char kPlaybackHistory[] = "PlaybackHistory";
constexpr size_t kMaxHistoryEntries = 10;
// A medium stopped within its last five seconds resumes this far before its end.
constexpr int64_t kResumeEndMarginMs = 5000;

using platform::EqualsIgnoreCase;

// Reads `path` when it exists; false when it exists and cannot be read.
bool ReadIfPresent(platform::SettingsServices& services, const std::wstring& path, IniDocument* document) {
    document->sections.clear();
    // A missing file counts as success with an empty document, which lets the first save create
    // it.
    return !FileExists(services, path) || ReadIniFile(services, path.c_str(), document);
}

}  // namespace

int64_t StoredResumePosition(int64_t position_ms, int64_t length_ms) {
    int64_t stored = position_ms;
    // 58000 of 60000 becomes 55000, while 54999 stays. Without the length test, 3900 of 4000 would
    // turn into -1000 and end up as 0.
    if (length_ms > kResumeEndMarginMs && position_ms >= length_ms - kResumeEndMarginMs) {
        stored = length_ms - kResumeEndMarginMs;
    }
    return stored < 0 ? 0 : stored;
}

void RecordResumePosition(platform::SettingsServices& services, const PlayerSettings& settings,
                          const wchar_t* media_path, int64_t position_ms, int64_t length_ms) {
    if (media_path == nullptr || media_path[0] == L'\0' || settings.resume_file.empty()) return;
    IniDocument document;
    // Writing over an unreadable file would lose every other position.
    if (!ReadIfPresent(services, settings.resume_file, &document)) return;
    document.SetInt64("", WideToUtf8(media_path).c_str(), StoredResumePosition(position_ms, length_ms));
    WriteIniFile(services, settings.resume_file.c_str(), document);
}

bool GetResumePosition(platform::SettingsServices& services, const PlayerSettings* settings,
                       const wchar_t* media_path, int64_t* position_ms) {
    if (position_ms == nullptr) return false;
    *position_ms = 0;
    if (settings == nullptr || media_path == nullptr || media_path[0] == L'\0') return false;
    IniDocument document;
    if (FileExists(services, settings->resume_file) &&
        ReadIniFile(services, settings->resume_file.c_str(), &document)) {
        const int64_t stored = document.GetInt64("", WideToUtf8(media_path).c_str(), 0);
        // A missing entry, a value that is no number and a stored 0 all arrive here as 0 and go on
        // to the fallback.
        if (stored > 0) {
            *position_ms = stored;
            return true;
        }
    }
    if (EqualsIgnoreCase(media_path, settings->AutoResumeFile) && settings->AutoResumePos >= 1) {
        *position_ms = settings->AutoResumePos;
        return true;
    }
    return false;
}

bool SavePlaybackHistory(platform::SettingsServices& services, const PlayerSettings* settings) {
    if (settings == nullptr || settings->settings_file.empty() || settings->settings_file_unreadable) return false;
    IniDocument document;
    if (!ReadIfPresent(services, settings->settings_file, &document)) return false;
    PutPlaybackHistory(&document, settings);
    return WriteIniFile(services, settings->settings_file.c_str(), document);
}

void PutPlaybackHistory(IniDocument* document, const PlayerSettings* settings) {
    if (document == nullptr || settings == nullptr) return;
    IniSection& keys = document->sections[kPlaybackHistory];
    // Old keys must go first, or a shorter history would leave the tail of a longer one behind.
    // The lookup above has already created the section, so an empty history still leaves it in the
    // document.
    keys.clear();
    for (size_t i = 0; i < settings->playback_history.size() && i < kMaxHistoryEntries; ++i) {
        keys[std::to_string(i + 1)] = settings->playback_history[i];
    }
}

}  // namespace player::settings
