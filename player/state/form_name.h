#pragma once

namespace player_core {

// A control or menu-entry name of the shipped forms, written where no
// by-name call of the toolkit stands next to it (tables, comparisons).
// The build's name check reads FormName("...") like the by-name calls, so
// a name no form bears fails the build.
constexpr const char* FormName(const char* name) { return name; }

}  // namespace player_core
