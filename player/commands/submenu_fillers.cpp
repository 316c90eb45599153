#include "player/commands/submenu_fillers.h"

// Placeholder: the submenu fillers replace this.
bool PolishServicesEnabled(render_context*) { return false; }
