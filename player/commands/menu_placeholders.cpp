// Stand-ins for calls into code the menu commands need from other parts of
// the player, each marked with what replaces it.

#include "player/app/media_events.h"
#include "player/app/osd_window.h"
#include "player/app/overlay_input.h"
#include "player/app/overlay_panels.h"
#include "player/app/window_geometry.h"
#include "player/commands/audio_output_options.h"
#include "player/media/media_sources.h"
#include "player/media/open_media.h"
#include "player/platform/localized_text.h"
#include "player/state/presentation_helpers.h"
#include "player/state/render_context.h"
#include "player/subtitles/subtitle_front_end.h"
#include "player/subtitles/subtitle_workers.h"
#include "player/voiceover/window_glue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


// Placeholder: the audio CD replaces this.
bool StartAudioCdScan(render_context* /*context*/) { return false; }
