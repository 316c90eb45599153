// Context menus: from a right click to the shown menu (40 audio tracks, 30
// flagged OpenSubtitles results, 36 languages, 10 recent files), and a
// combo list of 500 rows opened, painted and closed. Prints the medians in
// ms: "menu combo".

#include "player/commands/combo_popup.h"
#include "player/commands/context_menu_builder.h"
#include "player/commands/context_menu_test_fixture.h"
#include "player/commands/menu_fillers.h"
#include "player/commands/win32_menus.h"
#include "benchmarks/bench_clock.h"
#include "player/platform/language_codes.h"
#include "test_support/test_window.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using context_menu_test::Item;

// Written by NoteShown and read by the menu loop in wmain, which takes it as the end of the timed
// span.
double g_shown_at = 0;

// Takes the place of TrackPopupMenu: it notes the time at which the finished menu would appear and
// returns 0, no choice, at once, so no round waits for a user.
int NoteShown(HMENU, UINT, int, int, HWND) {
    g_shown_at = bench::NowMs();
    return 0;
}

// Fixed names keep the language of the machine out of the menu's content and so out of the
// figures.
SystemLanguageNames English() {
    return {L"en", L"en-US"};
}

// Takes its own copy, since it sorts. The values must not be empty. An even count gives the upper
// of the two middle values: 30 times yield index 15, the 16th smallest.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int wmain() {
    // Both replacements have to be in place before the first menu is prepared and shown.
    SetSystemLanguageNamesFunctionForTesting(English);
    SetTrackPopupMenuFunctionForTesting(NoteShown);
    context_menu_test::PlayerWithFlags player;
    const wchar_t* languages[] = {L"pl", L"en", L"de", L"fr", L"es", L"it", L"pt", L"ru", L"uk", L"cs", L"sk", L"hu"};
    for (const wchar_t* code : languages) {
        player->setup_scene->image_lists["ImageFlag"].push_back(
            {code, ui::fmx::windows::test::solid_image(16, 12, 0xFF336699)});
    }
    // The 12 languages repeat over the 40 tracks, so track 12 is "pl" again, and each track has a
    // language with an image in ImageFlag. The last argument is true for track 3 alone.
    for (int i = 0; i < 40; ++i) {
        player->audio_tracks.push_back(context_menu_test::Track(("audio/" + std::to_string(i)).c_str(),
                                                                (L"Track " + std::to_wstring(i)).c_str(),
                                                                languages[i % 12], i == 3));
    }
    player->current_path = L"C:\\Movies\\Film.mkv";
    auto& state = player->subtitle_service_state;
    state.opensubtitles_results_media_path = player->current_path;
    // Ten results in "en", then twenty in "de", both with a flag in the list above. The results
    // carry the same media path as the current film.
    for (int i = 0; i < 30; ++i) {
        opensubtitles::Result result;
        result.iso639 = i < 10 ? "en" : "de";
        result.language_name = L"Language";
        result.file_name = L"Film." + std::to_wstring(i) + L".srt";
        result.zip_link = L"https://dl/" + std::to_wstring(i);
        state.opensubtitles_results.push_back(result);
    }
    // One empty .ini file per row of the language table, in the folder that language_folder names
    // below.
    for (const player::settings::UiLanguageRow& row : player::settings::UiLanguageTable()) {
        player.folder().Write(std::wstring(row.file_name) + L".ini", "");
    }
    player->settings.language_folder = player.folder().path().wstring() + L"\\";
    // The recent files exist on disk, one byte each; Write returns the path that goes into the
    // list.
    for (int i = 0; i < 10; ++i) {
        player->settings.recent_files.push_back(player.folder().Write(L"movie" + std::to_wstring(i) + L".mkv", "x"));
    }

    std::vector<double> menu_ms;
    // Each round starts from a new menu with bare items, so what an earlier round filled in cannot
    // shorten a later one. The clock starts after this tree is built.
    for (int round = 0; round < 30; ++round) {
        PopupMenu menu{"PopupMenuMain",
                       {Item("MstrAudio"), Item("MTXTOpenSub", {Item("MTXTOpenSubSearch"), Item("LastTXTOS")}),
                        Item("MTXTStream"), Item("MLangMenu"), Item("MLastOpen"),
                        Item("MSoundMode", {Item("MAudioRenderer", {Item("MSPDIF"), Item("MHDMIPassthrough"),
                                                                    Item("MHeadphone"), Item("MBinaural"),
                                                                    context_menu_test::Separator()})})}};
        const double start = bench::NowMs();
        PrepareContextMenu(player.get(), menu);
        ShowPopupMenu(player.get(), &menu, 0, 0, nullptr);
        // The span ends at the time NoteShown took, so work that ShowPopupMenu does after showing
        // the menu is left out.
        menu_ms.push_back(g_shown_at - start);
    }

    // A settings form with a combo of 500 rows; the list closes on the
    // Escape that waits in the queue, after its first paint.
    std::string form = "object frmSetup: TForm\n  ClientHeight = 300\n  ClientWidth = 400\n"
                       "  object CBig: TComboBox\n    Items.Strings = (\n";
    for (int i = 0; i < 500; ++i) form += "      'Row number " + std::to_string(i) + "'\n";
    form += "      )\n    ItemIndex = 250\n    Position.X = 10\n    Position.Y = 50\n    Size.Width = 120\n"
            "    Size.Height = 22\n  end\nend\n";
    const std::wstring path = player.folder().Write(L"big.fmx", form);
    // This replaces the scene that held the ImageFlag images, so the combo part has to come after
    // the menu rounds.
    player->setup_scene.reset(player_windows::fmx_bridge::load_form_scene(path.c_str(), "frmSetup", 400, 300));
    player_windows::fmx_bridge::set_scene_viewport(player->setup_scene.get(), 400, 300, 1);
    HWND owner = test_support::CreateTestWindow(L"ComboBenchOwner", 400, 300);
    player->settings_hwnd = owner;
    PopupMenu rows;
    // The rows are fetched once, outside the timing, and serve all 30 openings.
    player_windows::fmx_bridge::popup_menu_by_name(player->setup_scene.get(), "__combo:CBig", &rows);
    std::vector<double> combo_ms;
    for (int round = 0; round < 30; ++round) {
        // Posted before the list opens, as ShowComboPopup returns only once the list is closed;
        // each round needs an Escape of its own. The final 1 is the repeat count of the key
        // message.
        PostMessageW(owner, WM_KEYDOWN, VK_ESCAPE, 1);
        const double start = bench::NowMs();
        if (!ShowComboPopup(player.get(), &rows, owner)) {
            std::fprintf(stderr, "the combo list did not open\n");
            return 1;
        }
        combo_ms.push_back(bench::NowMs() - start);
    }
    DestroyWindow(owner);
    std::printf("%.2f %.2f\n", Median(menu_ms), Median(combo_ms));
    return 0;
}
