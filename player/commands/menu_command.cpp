/*
 * Turns a menu entry id into a command number plus the text parts that belong to it. The id runs
 * through the leading rules, the combo split, the trailing rules and last the header's key table,
 * and the first match ends the search. No state is kept between calls, so the result depends on
 * the id alone.
 */
#include "player/commands/menu_command.h"

#include <iterator>
#include <string_view>

namespace player_core {
namespace {

// With prefix set, text has to match the start of the id; otherwise the whole id must be equal and
// the argument stays empty.
struct Rule {
    const char* text;
    int32_t id;
    bool prefix;
};

// Tried in this order; the first match wins. The combo prefix is handled
// apart because it splits its rest.
constexpr Rule kLeadingRules[] = {
    {"__opensub:result:", kMenuOpenSubtitlesResult, true},
    {"PlaylistAddList", kMenuPlaylistAddList, false},
    {"PlaylistAddFolder", kMenuPlaylistAddFolder, false},
    {"PlaylistAddFiles", kMenuPlaylistAddFiles, false},
    {"PlaylistAddFolderRecursive", kMenuPlaylistAddFolderRecursive, false},
};

constexpr std::string_view kComboPrefix = "__combo_item:";

// "__audioout:default" must stand before "__audioout:", or it would be taken for a device with the
// id "default".
constexpr Rule kTrailingRules[] = {
    {"__track:audio:", kMenuAudioTrack, true},
    {"__track:video:", kMenuVideoTrack, true},
    {"__track:text:", kMenuSubtitleTrack, true},
    {"__local_sub:", kMenuLocalSubtitle, true},
    {"__audioout:default", kMenuAudioOutputDefault, false},
    {"__audioout:", kMenuAudioOutputDevice, true},
    {"__audioout_sys:", kMenuAudioOutputSystem, true},
    {"__audio_visual:", kMenuAudioVisualization, true},
    {"MColorControl", kMenuColorControl, false},
    {"MSizeUp", kMenuSizeUp, false},
    {"MSizeDown", kMenuSizeDown, false},
    {"MSPDIF", kMenuSpdif, false},
    {"MSPDIF2", kMenuSpdif, false},
    {"MHDMIPassthrough", kMenuHdmiPassthrough, false},
    {"MHDMIPassthrough2", kMenuHdmiPassthrough, false},
    {"MHeadphone", kMenuHeadphone, false},
    {"MHeadphone2", kMenuHeadphone, false},
    {"MBinaural", kMenuBinaural, false},
    {"MBinaural2", kMenuBinaural, false},
    {"__recent:clear", kMenuRecentClear, false},
    {"__recent:file:", kMenuRecentFile, true},
    {"__language:", kMenuLanguage, true},
};

// The command of the first matching rule, with a prefix's rest as argument.
bool MatchRules(std::string_view id, const Rule* rules, size_t count, MenuCommand* out) {
    // Without a match out stays untouched, so the caller can hand the same command to the next
    // table.
    for (size_t i = 0; i < count; ++i) {
        const std::string_view text = rules[i].text;
        if (rules[i].prefix ? id.starts_with(text) : id == text) {
            out->id = rules[i].id;
            if (rules[i].prefix) out->argument = std::string(id.substr(text.size()));
            return true;
        }
    }
    return false;
}

}  // namespace

MenuCommand ParseMenuCommand(const std::string& item_id) {
    const std::string_view id = item_id;
    MenuCommand command;
    if (MatchRules(id, kLeadingRules, std::size(kLeadingRules), &command)) return command;
    if (id.starts_with(kComboPrefix)) {
        const std::string_view rest = id.substr(kComboPrefix.size());
        // The last colon splits, so a combo name may hold colons itself: "a:b:7" gives target
        // "a:b" and argument "7".
        const size_t colon = rest.rfind(':');
        command.id = kMenuComboItem;
        // With no name before the colon the rest stays whole: ":5" becomes the argument ":5" with
        // an empty target.
        if (colon == std::string_view::npos || colon == 0) {
            command.argument = std::string(rest);
        } else {
            command.target = std::string(rest.substr(0, colon));
            command.argument = std::string(rest.substr(colon + 1));
        }
        return command;
    }
    if (MatchRules(id, kTrailingRules, std::size(kTrailingRules), &command)) return command;
    for (const MenuCommandKey& row : kMenuCommandKeys) {
        if (id == row.key) {
            command.id = row.id;
            return command;
        }
    }
    // Still holds its defaults here: kMenuCommandNone and two empty strings.
    return command;
}

}  // namespace player_core
