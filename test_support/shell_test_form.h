#pragma once

// A small main form for shell tests: the panels the status tick, the media
// events and the relayout thread touch, written to a temporary file and
// loaded layer by layer as the shell loads them.

#include "player/app/overlay_panels.h"
#include "player/state/render_context.h"
#include "player/windows/fmx_bridge.h"

#include <windows.h>

#include <fstream>
#include <string>

namespace test_support {

inline constexpr char kShellTestForm[] = R"(object FormMain: TForm
  ClientHeight = 396
  ClientWidth = 704
  object PanelTopMenu: TRectangle
    Align = Top
    Size.Width = 704
    Size.Height = 40
  end
  object PanelBottomMenu: TRectangle
    Align = Bottom
    Size.Width = 704
    Size.Height = 60
  end
  object SliderPosHint: TRectangle
    Size.Width = 100
    Size.Height = 60
  end
  object PanelOSDText: TRectangle
    Position.X = 100
    Position.Y = 100
    Size.Width = 200
    Size.Height = 40
    object OSDText: TText
      Size.Width = 100
      Size.Height = 20
    end
    object PanelOSDTextSet: TRectangle
      Size.Width = 30
      Size.Height = 30
    end
  end
  object PanelOSDTime: TRectangle
    Position.X = 500
    Position.Y = 20
    Size.Width = 150
    Size.Height = 50
    object OSDTime: TText
      Size.Width = 100
      Size.Height = 20
    end
    object PanelOSDTimeSet: TRectangle
      Size.Width = 29
      Size.Height = 50
    end
  end
  object PanelZazuRizu: TRectangle
    Size.Width = 200
    Size.Height = 50
  end
  object PanelJestVorizu: TRectangle
    Size.Width = 200
    Size.Height = 50
  end
end
)";

// Writes the form to a file of the process's own beside the temporary files.
inline std::wstring WriteShellTestForm(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
    std::ofstream file(path.c_str(), std::ios::binary);
    file << kShellTestForm;
    return path;
}

inline void LoadShellTestLayer(render_context* context, const std::wstring& form, OverlayLayerId id, const char* root,
                               bool visible) {
    OverlayPanel* panel = context->overlay_layers[static_cast<size_t>(id)].panel;
    LoadOverlayPanel(context, id, form.c_str(), root, panel, visible, nullptr, nullptr, 1.0f);
}

// Every layer of the form, the menus shown, the others hidden.
inline void LoadShellTestLayers(render_context* context, const std::wstring& form) {
    LoadShellTestLayer(context, form, OverlayLayerId::TopMenu, "PanelTopMenu", true);
    LoadShellTestLayer(context, form, OverlayLayerId::BottomMenu, "PanelBottomMenu", true);
    LoadShellTestLayer(context, form, OverlayLayerId::PositionHint, "SliderPosHint", false);
    LoadShellTestLayer(context, form, OverlayLayerId::OsdText, "PanelOSDText", false);
    LoadShellTestLayer(context, form, OverlayLayerId::OsdTime, "PanelOSDTime", false);
    LoadShellTestLayer(context, form, OverlayLayerId::SubtitlesFound, "PanelZazuRizu", false);
    LoadShellTestLayer(context, form, OverlayLayerId::VoiceoverFound, "PanelJestVorizu", false);
}

// The text of a control of a layer's scene; empty when there is none.
inline std::wstring LayerText(render_context* context, OverlayLayerId id, const char* control) {
    std::wstring text;
    ui::fmx::Scene* scene = context->overlay_layers[static_cast<size_t>(id)].scene.get();
    if (scene != nullptr) player_windows::fmx_bridge::get_node_text(scene, control, &text);
    return text;
}

inline std::wstring OsdText(render_context* context) { return LayerText(context, OverlayLayerId::OsdText, "OSDText"); }

inline void ClearOsdText(render_context* context) {
    ui::fmx::Scene* scene = context->overlay_layers[static_cast<size_t>(OverlayLayerId::OsdText)].scene.get();
    if (scene != nullptr) player_windows::fmx_bridge::set_node_text(scene, "OSDText", L"");
}

// Removes the window's queued messages of one id; their wParams in order.
inline std::vector<WPARAM> TakeMessages(HWND window, UINT message) {
    std::vector<WPARAM> taken;
    MSG msg;
    while (PeekMessageW(&msg, window, message, message, PM_REMOVE)) taken.push_back(msg.wParam);
    return taken;
}

}  // namespace test_support
