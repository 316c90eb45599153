#pragma once

// The window-side actions that keys, overlay buttons, remote commands and
// menu commands share: stop, relative seek, A-B repeat, the next playlist
// row, pan and zoom in full screen, flips and rotation, brightness, the OSD
// clock mode and JPEG snapshots. UI thread; each does nothing for a null
// player.

#include <filesystem>
#include <functional>
#include <string>

struct render_context;

namespace player_core {
struct VideoTransform;
}

// Called by the playback commands after they moved the position: keeps the
// narration in step (a negative time: position unknown) and re-arms the
// remote-state push 200 ms later.
std::function<void(long long)> SeekCallback(render_context* player);

void StopAndRefresh(render_context* player);
// The target time, or -1 when nothing was done.
long long SeekRelativeMs(render_context* player, int delta_ms, long long base_ms);
// The settings form's "ButtonSkipBack" when above 0, else SkipBackTime.
double GetSkipSeconds(render_context* player);
void ToggleRepeatFragment(render_context* player);
// True when a row was opened. On the last row it wraps only when "BtRepeat"
// shows both its pressed states.
bool PlayNextPlaylistRow(render_context* player, bool only_after_playing_row);
// Full screen only.
void PanVideo(render_context* player, int dx, int dy);
void ZoomVideo(render_context* player, int step);
void CycleAspectRatio(render_context* player);
// libVLC's transform name of the three flags; null for none.
const char* VideoTransformName(const player_core::VideoTransform& transform);
void ApplyVideoTransform(render_context* player, bool fit_window);
void ChangeBrightness(render_context* player, double delta);
// 0 hides the OSD time panel; 1..3 show it. Takes overlay_lock.
void SetOsdTimeMode(render_context* player, int mode);
// Seeks exactly to the current time so a new track's picture shows.
void ReseekCurrentTime(render_context* player);
void TakeSnapshot(render_context* player);

// media's folder / stem + "_snapshot" + n + ".jpg" for the first free n;
// empty for anything but an existing regular file, or when none is free.
std::filesystem::path SnapshotPathForMedia(const std::filesystem::path& media);
// The media's folder, else `fallback_folder`, / DefaultSnapshotName.
std::filesystem::path SnapshotPathInFolder(const std::filesystem::path& media,
                                           const std::filesystem::path& fallback_folder);
// stem (or "DEVUrorov") + "_snapshot.jpg".
std::filesystem::path DefaultSnapshotName(const std::filesystem::path& media);
// ".jpg" appended when the name has no extension, replacing any extension
// but ".jpg" and ".jpeg" (any case).
std::wstring FixSnapshotExtension(const std::wstring& name);

// The save dialog of a snapshot: true with the chosen name. Tests replace it.
using SnapshotSaveDialog = bool (*)(render_context* player, const std::wstring& initial_name, std::wstring* chosen);
// Null restores the real dialog.
void SetSnapshotSaveDialogForTesting(SnapshotSaveDialog dialog);
