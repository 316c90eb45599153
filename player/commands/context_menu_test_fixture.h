#pragma once

// Shared pieces of the context-menu tests: a player state with a settings
// scene whose "ImageFlag" list holds real pictures, and a compact listing of
// a menu tree (one line per entry: depth, id, flags, text).

#include "player/windows/fmx_bridge.h"
#include "player/state/render_context.h"
#include "player/commands/menu_model.h"
#include "player/playback/vlc_lib.h"
#include "test_support/fmx/paint_test_canvas.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace context_menu_test {

// "  id [x](d)[i] text": [x] checked, (d) disabled, [i] an icon; a
// separator shows as "---" with its id; two spaces per level.
inline void AppendListing(const std::vector<MenuItem>& items, int depth, std::string* out) {
    for (const MenuItem& item : items) {
        out->append(static_cast<size_t>(depth) * 2, ' ');
        if (item.separator) {
            *out += "---" + item.id + "\n";
            continue;
        }
        *out += item.id;
        if (item.checked) *out += " [x]";
        if (!item.enabled) *out += " (d)";
        if (item.icon != nullptr) *out += " [i]";
        if (!item.text.empty()) *out += " " + vlc_lib::WideToUtf8(item.text);
        *out += "\n";
        AppendListing(item.children, depth + 1, out);
    }
}

inline std::string Listing(const std::vector<MenuItem>& items) {
    std::string out;
    AppendListing(items, 0, &out);
    return out;
}

inline MenuItem Item(const char* id, std::vector<MenuItem> children = {}) {
    MenuItem item;
    item.id = id;
    item.children = std::move(children);
    return item;
}

inline MenuItem Separator() {
    MenuItem item;
    item.separator = true;
    return item;
}

// A settings scene with an "ImageFlag" list of 16 x 12 pictures.
class PlayerWithFlags {
public:
    explicit PlayerWithFlags(std::initializer_list<const wchar_t*> flags = {L"pl", L"en", L"de", L"ua", L"pb", L"zh"}) {
        const std::wstring path = folder_.Write(L"setup.fmx", "object frmSetup: TForm\n  ClientHeight = 100\n"
                                                              "  ClientWidth = 100\nend\n");
        player_->setup_scene.reset(player_windows::fmx_bridge::load_form_scene(path.c_str(), "frmSetup", 100, 100));
        if (player_->setup_scene != nullptr) {
            auto& list = player_->setup_scene->image_lists["ImageFlag"];
            for (const wchar_t* flag : flags) list.push_back({flag, ui::fmx::windows::test::solid_image(16, 12, 0xFF2040C0)});
        }
        player_->settings.SelLang = L"English";
        player_->settings.CSubLang = L"en";
        player_->settings.cVorizuLang = L"en";
    }
    render_context& operator*() { return *player_; }
    render_context* operator->() { return player_.get(); }
    render_context* get() { return player_.get(); }
    const test_support::TempDir& folder() const { return folder_; }

private:
    test_support::TempDir folder_;
    std::unique_ptr<render_context> player_ = std::make_unique<render_context>();
};

inline vlc_lib::TrackInfo Track(const char* id, const wchar_t* name, const wchar_t* language, bool selected = false) {
    vlc_lib::TrackInfo track;
    track.id = id;
    track.name = name;
    track.language = language;
    track.selected = selected;
    return track;
}

}  // namespace context_menu_test
