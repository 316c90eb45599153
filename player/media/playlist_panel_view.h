#pragma once

// Geometry of the list panel ("PanelList") for the overlay's pointer code.

#include "ui/fmx/scene.h"

namespace player_core {

// True when the panel is shown and the point lies in "PanelList"'s pixel
// bounds (left and top edges inside, right and bottom outside).
bool IsInPlaylistPanel(ui::fmx::Scene* scene, bool shown, float x, float y);

}  // namespace player_core
