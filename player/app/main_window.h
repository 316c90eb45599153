#pragma once

// The main window "WindowClass": the dispatcher of every input event, timer
// and worker result of the player. Only the UI thread runs it. It takes
// overlay_lock exclusively around changes of overlay scenes and panel flags
// and shared where it only reads, and never holds it across ShowOsdText,
// RefreshOverlay, RenderSwapchainFrame, menus or overlay clicks. Lock order:
// render_lock -> overlay_lock -> preview_lock. libVLC's mouse reports are
// called under output_size_lock, and nothing else is called under it.

#include "player/state/overlay_panel.h"

#include <windows.h>

#include <cstdint>

struct render_context;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Shows the settings window, creating it on first use; a tab name selects
// that tab. Nothing without setup_scene.
void ShowSettingsWindow(render_context* context, const char* tab_name);

// The end-of-session clean-up: saves the settings (while libVLC still
// reports the playing state and time), stops playback, protects an
// unlocked file again (bounded) and wipes its password. Runs once per
// state object; later calls do nothing.
void RunEndOfSessionCleanup(render_context* context);

// The registered handoff message id, 0 until registered.
void SetInstanceHandoffMessage(UINT message);

// A mouse message that Windows synthesised from pen or touch, by its extra
// information (GetMessageExtraInfo).
bool IsTouchSynthesized(LPARAM extra_info);

// The input layers in hit-test order.
inline constexpr OverlayLayerId kOverlayHitOrder[] = {
    OverlayLayerId::SubtitlesFound, OverlayLayerId::VoiceoverFound, OverlayLayerId::ColorControl,
    OverlayLayerId::VolumeSlider,   OverlayLayerId::SubtitleSettings, OverlayLayerId::Playlist,
    OverlayLayerId::OsdTextColor,   OverlayLayerId::OsdText,        OverlayLayerId::OsdTime,
    OverlayLayerId::SpeedSize,      OverlayLayerId::TopMenu,        OverlayLayerId::BottomMenu,
};

// The first input layer under a client point, with the slide offsets of the
// speed panel and the menus; false when none. Caller holds overlay_lock.
bool OverlayLayerAt(render_context* context, float x, float y, OverlayLayerId* layer);

// Seams of the calls that block or leave the process's control: the
// window drag (a modal move loop) and message boxes.
struct ShellSeams {
    void (*begin_window_drag)(HWND window);
    int (*message_box)(HWND owner, const wchar_t* text, const wchar_t* title, UINT type);
};
// The calls in force; tests replace them. Null restores the real ones.
const ShellSeams& CurrentShellSeams();
void SetShellSeamsForTesting(const ShellSeams* seams);
