#pragma once

// Input for the end-to-end cases beyond the client's: double clicks, grid
// rows and typing posted to the player's windows at points taken from the
// variant's state report.

#include "player/app/window_messages.h"
#include "test_support/player_client/player_client.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <string>

namespace e2e {

// A remote command, sent rather than posted, so that a report afterwards
// sees its effect.
inline void Remote(HWND player, WPARAM code, UINT message = WM_PLAYER_REMOTE_COMMAND) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(player, message, code, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

inline constexpr size_t kBottomMenuLayer = 1;
inline constexpr size_t kPlaylistLayer = 11;

// A row of the list grid (24 pixels high below a 2-pixel border, near the
// right end, in the title column).
inline POINT GridRowPoint(const nlohmann::json& report, int row) {
    const nlohmann::json& b = report["nodes"]["PlayListOSD"];
    return POINT{std::lround(b[2].get<double>() - 30), std::lround(b[1].get<double>() + 2 + 24 * row + 12)};
}

inline void DoubleClick(HWND window, POINT at) {
    player_client::Click(window, at);
    PostMessageW(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

inline void TypeText(HWND window, const std::string& text) {
    for (const char c : text) PostMessageW(window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

inline bool LayerShown(const nlohmann::json& report, size_t layer) {
    return report.contains("layers") && report["layers"].size() > layer && report["layers"][layer].get<bool>();
}

inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace e2e
