#pragma once

// The context menu's submenu fillers as the shell calls them. UI thread.

struct render_context;

// The Polish-only subtitle services (NapiProjekt, Napisy24) are offered.
bool PolishServicesEnabled(render_context* context);
