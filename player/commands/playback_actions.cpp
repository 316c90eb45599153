#include "player/commands/playback_actions.h"

// Placeholder: the playback actions replace this.
bool PlayNextPlaylistRow(render_context*, bool) { return false; }
