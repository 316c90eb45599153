#pragma once

// Remote control by window messages, and the NapiProjekt program's messages.
// UI thread.

#include <windows.h>

struct render_context;

void HandleRemoteCommand(render_context* context, WPARAM code);
// True when the text begins with the query prefix.
bool HandleRemoteQuery(render_context* context, const COPYDATASTRUCT* data);
bool HandleNapiProjektMessage(render_context* context, const COPYDATASTRUCT* data);
void PushRemoteState(render_context* context, bool force);
// Kills timer 1006, forgets the controller and its last state.
void StopRemotePush(render_context* context);
