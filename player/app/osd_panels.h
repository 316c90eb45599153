#pragma once

// The on-screen display's decisions: the buffering notice, when the top and
// bottom menus and the speed/size panel show, their slide animations, when
// the cursor hides and which cursor the overlay panels ask for. Platform-free;
// the window is reached only through OsdHost.

#include "player/state/osd_state.h"
#include "player/state/player_state.h"

#include <cstdint>

namespace player_core {

// The panels the cursor hit test asks, in this order.
enum class OsdHitLayer : int32_t {
    SubtitlesFound = 0,
    VoiceoverFound = 1,
    ColorControl = 2,
    VolumeSlider = 3,
    OsdText = 4,
    OsdTextColor = 5,
    OsdTime = 6,
    SpeedSize = 7,
    TopMenu = 8,
    BottomMenu = 9,
};

inline constexpr int kOsdHitLayerCount = 10;

// Cursor kinds of HitTestOverlay and OsdHost::CursorAt.
enum OsdCursorKind : int32_t {
    kOsdCursorArrow = 0,
    kOsdCursorIBeam = 1,
    kOsdCursorSizeWestEast = 2,
    kOsdCursorSizeAll = 3,
    kOsdCursorHand = 4,
};

// The window as the decisions see it. Rectangles are {left, top, right,
// bottom} in client pixels.
class OsdHost {
public:
    virtual ~OsdHost() = default;
    virtual uint64_t NowMs() = 0;
    virtual bool HasPanel(OsdPanelId panel) = 0;
    // The rectangle the panel was last drawn at.
    virtual bool GetPanelRect(OsdPanelId panel, float out[4]) = 0;
    // The bounds of the visible content of the panel's scene.
    virtual bool GetPanelContentBounds(OsdPanelId panel, float out[4]) = 0;
    // The speed panel's root control in its own scene.
    virtual bool GetSpeedPanelRect(float out[4]) = 0;
    virtual bool IsPlaybackIdle() = 0;
    virtual bool IsColorPanelOpen() = 0;
    virtual bool IsVolumePanelOpen() = 0;
    virtual bool IsPanelShown(OsdPanelId panel) = 0;
    virtual void SetPanelShown(OsdPanelId panel, bool shown) = 0;
    virtual bool HitTestLayer(OsdHitLayer layer, float x, float y) = 0;
    virtual int32_t CursorAt(OsdHitLayer layer, float x, float y) = 0;
};

// How long an arm or reveal keeps a menu shown.
inline constexpr uint64_t kPanelRevealMs = 1000;
// Buffering this long shows the notice.
inline constexpr uint64_t kBufferingNoticeDelayMs = 650;

void SetOsdTextDeadline(PlayerState& state, unsigned duration_ms, uint64_t now);
void RevealPanelsUntil(PlayerState& state, bool top, bool bottom, uint64_t now);
// All three panels, for pen and touch input.
void RevealAllPanels(PlayerState& state, uint64_t now);
// On every mouse move: near the top edge arms the top menu, near the bottom
// edge the bottom menu.
void ArmPanelsForPointer(PlayerState& state, uint64_t now, float y, float height);

// Pixels a panel slides to leave the view; 0 without its scene.
float PanelSlideDistance(OsdHost& host, OsdPanelId panel);

bool ShouldHideCursor(PlayerState& state, OsdHost& host, bool enabled);
// The top and bottom menus' targets; a menu stays shown while it slides out.
void UpdatePanelVisibility(PlayerState& state, OsdHost& host);
void UpdateSpeedPanel(PlayerState& state, OsdHost& host, bool force);
// One step of a panel's slide toward its target. Allocates nothing.
void AnimatePanelSlide(PlayerState& state, OsdHost& host, OsdPanelId panel);
// The cursor kind of the first panel under the point; the menus and the
// speed panel are asked at their slid positions.
int32_t HitTestOverlay(PlayerState& state, OsdHost& host, float x, float y);

}  // namespace player_core
