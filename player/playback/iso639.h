#pragma once

// The ISO 639 language table (639-1, 639-2/T and 639-2/B codes with the
// English names) and its lookup.

#include <string_view>

namespace vlc_lib {

struct Iso639Language {
    const char* name;     // English; alternatives separated by "; "
    const char* code_1;   // ISO 639-1, empty when the language has none
    const char* code_2t;  // ISO 639-2/T
    const char* code_2b;  // ISO 639-2/B
};

// A two-letter text is looked up as an ISO 639-1 code, a three-letter text as
// a 639-2/B code, then as a 639-2/T code, all ignoring ASCII case. When
// nothing matched and `try_name` is set, one of the English names is
// compared, ignoring ASCII case. Null when nothing matches.
const Iso639Language* FindIso639(std::string_view code, bool try_name);

}  // namespace vlc_lib
