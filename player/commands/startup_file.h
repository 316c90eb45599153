#pragma once

#include "player/platform/player_settings.h"

#include <string>

namespace player_core {

// The file start-up opens: the command line's, else with allow_resume and
// AutoResume the AutoResumeFile, else none.
std::wstring ResolveStartupFile(const player::settings::PlayerSettings& settings,
                                const std::wstring& command_line_file, bool allow_resume);

}  // namespace player_core
