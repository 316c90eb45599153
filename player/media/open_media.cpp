#include "player/media/open_media.h"

#include "player/state/render_context.h"
#include "player/app/shell_helpers.h"
#include "player/app/windows_subtitle_host.h"
#include "player/settings_ui/settings_facade.h"
#include "player/playback/vlc_lib_media.h"

#include <algorithm>

bool OpenMedia(render_context* context, const std::wstring& path, bool, bool) {
    // Placeholder: opening media replaces this; until then the file is
    // played as it is.
    if (context == nullptr || context->media_player == nullptr || path.empty()) return false;
    ResetMediaState(context);
    std::string utf8;
    if (!vlc_lib::OpenAndPlay(context->media_player, path, &utf8, nullptr, false, false, nullptr)) return false;
    context->current_path = path;
    context->current_path_utf8 = utf8;
    context->app_title = FileNamePart(path.c_str());
    PrepareSubtitlesForOpenedMedia(context);
    context->media_open_tick = GetTickCount64();
    return true;
}

void SavePlayerSettings(render_context* context) {
    // Placeholder: opening media replaces this (the repeat button, the
    // colour panel); until then the settings and the resume position.
    if (context == nullptr || context->media_player == nullptr) return;
    const int state = vlc_lib::GetState(context->media_player);
    const DWORD attributes =
        context->current_path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(context->current_path.c_str());
    const bool is_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool playing = !context->current_path.empty() && !is_folder && state >= 1 && state <= 3;
    const int64_t time_ms = std::max<int64_t>(vlc_lib::GetTimeMs(context->media_player), 0);
    const int64_t length_ms = std::max<int64_t>(vlc_lib::GetLengthMs(context->media_player), 0);
    ui::fmx::Scene* colour = context->overlay_layers[static_cast<size_t>(OverlayLayerId::ColorControl)].scene.get();
    SaveSettings(&context->settings, context->setup_scene.get(), colour,
                 context->current_path.empty() ? nullptr : context->current_path.c_str(), time_ms, length_ms, playing);
}

void HandleDroppedFiles(render_context*, HDROP) {
    // Placeholder: drag and drop replaces this.
}
