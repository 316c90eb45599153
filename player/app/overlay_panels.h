#pragma once

// The overlay panels: the form files, loading one panel, its layout, its
// show/hide rule and the refresh of the panels' contents. UI thread; the
// callers hold overlay_lock exclusively once the render thread runs.

#include "player/state/overlay_panel.h"
#include "player/platform/player_settings.h"
#include "player/state/presentation_helpers.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct render_context;

// "UnitMain.fmx" / "UnitSetup.fmx" in the "fmx" folder beside the
// executable, else beside it; each candidate must fit 259 characters and be
// a file. False when neither is, or the path does not fit the buffer.
bool FindMainFormFile(wchar_t* buffer, size_t capacity);
bool FindSetupFormFile(wchar_t* buffer, size_t capacity);

// Loads one layer from the main form; x and y (pixels) are used only
// together. A missing root leaves the layer inert.
void LoadOverlayPanel(render_context* context, OverlayLayerId id, const wchar_t* form_path, const char* root_name,
                      OverlayPanel* panel, bool visible, const float* x, const float* y, float scale);
// The width of a found notice: its button text plus margins, within the client.
float NoticeWidth(float text_width, float client_width, float scale);
// The client size the layers are laid out at: the window's client
// rectangle, else client_width and client_height, per direction.
void OverlayClientSize(render_context* context, float* width, float* height);
// Lays one layer out at the client size and DPI scale.
void LayoutOverlayLayer(render_context* context, OverlayLayerId id);
// The show/hide rule (with the media events). Caller holds overlay_lock.
void SetOverlayLayerVisible(render_context* context, OverlayLayerId id, bool visible);
// Brings the panels' contents in line with the player; takes overlay_lock
// itself, so it is never called with it held.
void RefreshOverlay(render_context* context);
// Lays every visible layer out again after a size change and re-centres the
// controls that depend on others. Caller holds overlay_lock exclusively.
void RelayoutVisibleOverlay(render_context* context);
// The facts of the current media as a long OSD text; the clock without media.
void ShowMediaInfo(render_context* context);
// "1 ścieżka", "3 ścieżki" or the translation, at most 47 characters.
std::wstring TrackCountText(render_context* context, unsigned count);
// The seek bar's fraction: the seek target, the resume point, else libVLC's.
double OverlaySeekFraction(render_context* context);

// The times the labels show for a playback time and length.
TimeDisplay ComputeTimeDisplay(render_context* context, int64_t time_ms, int64_t length_ms);
// Writes the OSD time panel's "OSDTime" text for the mode (1 clock, 2 time,
// 3 remaining) with the clock text.
void UpdateOsdTimeText(ui::fmx::Scene* scene, const TimeDisplay& display, int osd_time_mode,
                       const std::wstring& clock);
// The bottom menu's buttons, time label and seek slider.
void UpdateBottomMenuControls(ui::fmx::Scene* scene, bool has_player, bool playing, int time_label_mode,
                              const TimeDisplay& display, const std::wstring& clock, double seek_fraction);
// "LabelTime": the long text, else the short one, else hidden; centred
// between "btSetSub" and "PanelBottomMenuMid".
void UpdateTimeLabel(ui::fmx::Scene* scene, int mode, const TimeDisplay& display, const std::wstring& clock);
void SetFileNameLabel(ui::fmx::Scene* scene, const std::wstring& text);
// "SliderVolume" = the volume clamped to 0..200.
void SetVolumeSlider(ui::fmx::Scene* scene, int volume);

// Brightness 0, contrast 0, saturation 1.
void ResetColorControl(player::settings::PlayerSettings* settings);
// "SliderBright", "SliderContrast" and "SliderSaturation" into the settings;
// a slider that cannot be read keeps its setting.
void ReadColorControlSliders(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene);
// The three settings into the sliders.
void ApplyColorControlToSliders(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene);

struct VideoAdjust {
    bool enabled = false;
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
};
VideoAdjust VideoAdjustValues(const player::settings::PlayerSettings& settings);

struct SubtitleStyle {
    float scale = 1.0f;
    uint32_t color = 0xFFFFFFFF;  // ARGB
};
SubtitleStyle SubtitleStyleValues(const player::settings::PlayerSettings& settings);
// Writes the subtitle settings into the subtitle style panel.
void ApplySubtitleStyleToPanel(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene);
// Reads the subtitle style panel back; a control that cannot be read
// leaves its setting.
void ReadSubtitleStylePanel(player::settings::PlayerSettings* settings, ui::fmx::Scene* scene);
