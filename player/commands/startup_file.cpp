/*
 * Chooses the start-up path by precedence: a non-empty command line wins even with resuming off,
 * and an empty result means nothing to open.
 */
#include "player/commands/startup_file.h"

namespace player_core {

std::wstring ResolveStartupFile(const player::settings::PlayerSettings& settings,
                                const std::wstring& command_line_file, bool allow_resume) {
    // Placeholder: the end-of-media flow replaces this.
    if (!command_line_file.empty()) return command_line_file;
    if (!allow_resume || !settings.AutoResume) return {};
    return settings.AutoResumeFile;
}

}  // namespace player_core
