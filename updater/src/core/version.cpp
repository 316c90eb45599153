/*
 * Hands out the version values of the generated header, as text and as four numbers that can be
 * compared.
 */
#include "updater/src/core/version.h"

#include "updater_version_values.h"

namespace core {

std::string_view updater_version() { return UPDATER_VERSION_TEXT; }

std::string_view updater_short_version() { return UPDATER_SHORT_VERSION_TEXT; }

std::array<uint16_t, 4> updater_version_parts() {
    return {UPDATER_VERSION_MAJOR, UPDATER_VERSION_MINOR, UPDATER_VERSION_PATCH, UPDATER_VERSION_BUILD};
}

}  // namespace core
