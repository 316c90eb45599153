#pragma once

// The window and the file system as the playlist, subtitle, next-file and
// overlay-action services. Paths are wide; a separator is '\' or '/', and
// these add '\'. UI thread.

#include "player/app/overlay_commands.h"
#include "player/media/next_file_search.h"
#include "player/media/playlist_controller.h"
#include "player/subtitles/local_subtitle_services.h"

#include <functional>
#include <string>
#include <vector>

struct render_context;

// Stateless: use WindowsLocalSubtitleServicesInstance.
class WindowsLocalSubtitleServices final : public player_core::LocalSubtitleServices {
public:
    bool ListFolderFiles(const std::wstring& folder, std::vector<std::wstring>* names) override;
    bool IsFile(const std::wstring& path) override;
    // Reads at most min(max_bytes, file size, 4294967295) bytes in one read.
    bool ReadFilePrefix(const std::wstring& path, uint64_t max_bytes, std::vector<uint8_t>* bytes) override;
    bool SameName(const std::wstring& a, const std::wstring& b) override;
};
WindowsLocalSubtitleServices& WindowsLocalSubtitleServicesInstance();

// Stateless: use WindowsNextFileServicesInstance (made on first use, never
// destroyed).
class WindowsNextFileServices final : public player_core::NextFileServices {
public:
    std::vector<player_core::NextFileEntry> ListFolder(const std::wstring& pattern) override;
    std::wstring FolderOf(const std::wstring& path) override;
    std::wstring WithTrailingSeparator(const std::wstring& path) override;
    std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) override;
    bool IsDirectory(const std::wstring& path) override;
    bool IsFile(const std::wstring& path) override;
    bool SameName(const std::wstring& a, const std::wstring& b) override;
};
WindowsNextFileServices& WindowsNextFileServicesInstance();

// {interface, render_context*}, built next to the call.
class WindowsPlaylistOpenServices final : public player_core::PlaylistOpenServices {
public:
    explicit WindowsPlaylistOpenServices(render_context* context) : context_(context) {}

    bool OpenMedia(const std::wstring& path, bool skip_resume, bool add_to_history) override;
    bool OpenMediaThen(const std::wstring& path, bool skip_resume, bool add_to_history,
                       std::function<void(bool)> done) override;
    void RefreshPlaylistPanel() override;
    void RefreshOverlay() override;

private:
    render_context* context_;
};

// Stateless, built next to the call.
class WindowsPlaylistPathServices final : public player_core::PlaylistPathServices {
public:
    bool SamePath(const std::wstring& a, const std::wstring& b) override;
    bool IsUrl(const std::wstring& path) override;
    bool IsFile(const std::wstring& path) override;
};

// {interface, render_context*}, built next to the call.
class WindowsFmxActionServices final : public player_core::FmxActionServices {
public:
    explicit WindowsFmxActionServices(render_context* context) : context_(context) {}

    bool IsPassthroughActive() override;
    int32_t SkipStepMs() override;
    // The playlist overlay panel's visible flag, read under overlay_lock
    // shared.
    bool IsPlaylistPanelVisible() override;

private:
    render_context* context_;
};

// The skip step: "ButtonSkipBack" of the settings form when it has a value
// above 0, else the SkipBackTime setting; seconds x 1000, rounded.
int32_t SkipStepMs(const render_context* context);

// A media player exists and S/PDIF or HDMI passthrough is active: the
// volume cannot change.
bool IsPassthroughActive(render_context* context);
// The path exists and is not a directory (false for an empty path).
bool IsExistingFile(const std::wstring& path);
