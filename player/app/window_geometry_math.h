#pragma once

// The pure arithmetic of the window's shape: sizing to an aspect, window
// steps, the full-screen picture's zoom and pan, the aspect cycle. Every
// helper that returns bool writes nothing when it refuses.

#include <windows.h>

// Internal edge codes of ConstrainSizingRect.
enum SizingEdge : int {
    kSizingNone = 0,
    kSizingLeft = 1,
    kSizingRight = 2,
    kSizingTop = 3,
    kSizingBottom = 4,
    kSizingTopLeft = 5,
    kSizingTopRight = 6,
    kSizingBottomLeft = 7,
    kSizingBottomRight = 8,
};

inline constexpr int kWindowMinClientHeight = 330;
inline constexpr float kWideAspect = 16.0f / 9.0f;

// WMSZ_* to the internal code; 0 for anything else.
int SizingEdgeCode(WPARAM wmsz);
// ceil(450 x scale).
int MinClientWidth(float dpi_scale);
// 16:9 for a portrait aspect when no ratio is forced.
float FitAspect(float aspect, bool ratio_forced);

// Keeps the dragged rectangle at the aspect and above the minimum; the
// moved edges follow, the opposite ones stay.
void ConstrainSizingRect(RECT* drag_rect, int edge, int frame_w, int frame_h, int last_client_w, int last_client_h,
                         int min_client_w, float aspect);
// The client size grown to the minimum at the aspect (0: no aspect).
void ClientSizeForAspectValues(int* w, int* h, int min_w, float aspect);

bool StepVideoWindowSize(const RECT& window, SIZE client, SIZE min_client, bool grow, const RECT& work_area,
                         RECT* out, double aspect);
bool ZoomVideoRect(int client_w, int client_h, const int rect[4], bool grow, int out[4]);
void OffsetVideoRect(const int rect[4], int dx, int dy, int out[4]);
bool StretchVideoRect(int client_h, const int rect[4], int step, int out[4]);
bool WindowSizeForVideo(const RECT& start_window, SIZE start_client, SIZE min_client, const RECT& work_area,
                        RECT* out, double aspect, double scale);
bool ScaleVideoZoomRect(SIZE client, const int start_rect[4], int out[4], double scale);

// The ratio after `current` in the cycle; null after "fill" or unknown text.
const char* NextAspectRatio(const char* current);
// The value of a cycle ratio ("fill" 0); -1 for null or unknown text.
double AspectRatioValue(const char* ratio);

SIZE DoubleInitialWindowSize(SIZE client, SIZE work_area, SIZE frame);
