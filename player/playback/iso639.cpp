/*
 * Finds a language by code or English name with linear searches through a constant table, which is
 * compiled in from an include file. The length of the text decides which code columns are
 * searched, and names come last.
 */
#include "player/playback/iso639.h"

#include "player/platform/text.h"

#include <iterator>

namespace vlc_lib {

namespace {

constexpr Iso639Language kLanguages[] = {
#include "player/playback/iso639_table.inc"
};

using player::platform::EqualsIgnoreAsciiCase;

// For the names "Spanish; Castilian" and the text "castilian", the first piece differs, 9
// characters are removed, and the rest matches. Only whole names count, not parts.
bool NameMatches(std::string_view names, std::string_view text) {
    for (;;) {
        const size_t separator = names.find("; ");
        if (EqualsIgnoreAsciiCase(names.substr(0, separator), text)) return true;
        if (separator == std::string_view::npos) return false;
        names.remove_prefix(separator + 2);
    }
}

// `field` is a pointer to a member, so one loop serves all three code columns.
template <typename Field>
const Iso639Language* FindBy(Field field, std::string_view text) {
    for (const Iso639Language& language : kLanguages) {
        if (EqualsIgnoreAsciiCase(language.*field, text)) return &language;
    }
    return nullptr;
}

}  // namespace

const Iso639Language* FindIso639(std::string_view code, bool try_name) {
    if (code.empty()) return nullptr;
    const Iso639Language* found = nullptr;
    if (code.size() == 2) {
        found = FindBy(&Iso639Language::code_1, code);
    } else if (code.size() == 3) {
        found = FindBy(&Iso639Language::code_2b, code);
        if (!found) found = FindBy(&Iso639Language::code_2t, code);
    }
    if (found || !try_name) return found;
    for (const Iso639Language& language : kLanguages) {
        if (NameMatches(language.name, code)) return &language;
    }
    return nullptr;
}

}  // namespace vlc_lib
