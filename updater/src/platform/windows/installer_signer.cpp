/*
 * Returns the signer name compiled in; a definition from the build replaces the default.
 */
#include "updater/src/platform/windows/installer_trust.h"

#ifndef DEVUROROV_INSTALLER_SIGNER
#define DEVUROROV_INSTALLER_SIGNER "DEVUrorov"
#endif

namespace platform::windows {

std::string_view pinned_installer_signer() { return DEVUROROV_INSTALLER_SIGNER; }

}  // namespace platform::windows
