// The self-update records over any bytes: the first byte picks the journal,
// a health record, the failure record or the autostart backup. A record
// that reads, written and read again, is the same.

#include <cstdlib>
#include <string_view>

#include "updater/src/core/self_update/records.h"
#include "updater/src/core/self_update/version.h"

using namespace core::self_update;

// The first byte is spent on the choice of parser, so empty input has nothing to choose with and
// ends at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // With size 1 this view is empty, so each parser also meets an empty record.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The remainder gives every byte value a case: 7 goes to the failure record, 9 to the default,
    // which reads release versions.
    switch (data[0] % 5) {
    case 0:
        if (auto journal = parse_journal(bytes)) {
            auto again = parse_journal(serialize_journal(*journal));
            // Bytes that do not parse are a fine outcome; only an accepted record has to survive
            // the second reading. The test of again comes first because the field comparisons
            // dereference it.
            if (!again || again->token != journal->token || again->version != journal->version ||
                again->previous_sha256 != journal->previous_sha256 || again->phase != journal->phase ||
                again->sleep != journal->sleep) {
                std::abort();
            }
        }
        break;
    case 1:
        if (auto health = parse_health(bytes)) {
            auto again = parse_health(serialize_health(*health));
            if (!again || again->token != health->token || again->version != health->version) std::abort();
        }
        break;
    case 2:
        if (auto failure = parse_failure(bytes)) {
            auto again = parse_failure(serialize_failure(*failure));
            if (!again || again->version != failure->version || again->sha256 != failure->sha256) std::abort();
        }
        break;
    case 3:
        if (auto backup = parse_autostart_backup(bytes)) {
            auto again = parse_autostart_backup(serialize_autostart_backup(*backup));
            if (!again || again->previous != backup->previous || again->recovery != backup->recovery) std::abort();
        }
        break;
    default:
        if (auto version = parse_release_version(bytes)) {
            auto again = parse_release_version(format_release_version(*version));
            // Equality is asked through the ordering: neither version may be newer than the other.
            if (!again || is_newer(*again, *version) || is_newer(*version, *again)) std::abort();
        }
        break;
    }
    return 0;
}
