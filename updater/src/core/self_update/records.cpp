/*
 * Turns the four transaction records into JSON text and back, working on strings in memory and
 * leaving file access to the callers. The writers join the text by hand, which fixes key order and
 * spacing, and leave the escaping of strings to the JSON writer. The readers return the first
 * error they meet. The journal reader is strict about size, keys and formats, while the other
 * three look only at the fields they use.
 */
#include "updater/src/core/self_update/records.h"

#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/json.h"
#include "updater/src/core/self_update/version.h"

namespace core::self_update {

namespace {

// A value of another type is not converted: "sleep":"no" is an error, not false.
Result<bool> json_bool_field(const core::Json& object, std::string_view key) {
    if (auto is_object = core::check_json_object(object); !is_object) return is_object.error();
    const auto it = object.find(std::string(key));
    if (it == object.end()) return Error("missing JSON field \"" + std::string(key) + "\"");
    if (!it->is_boolean()) return Error("JSON field \"" + std::string(key) + "\" is not a boolean");
    return it->get<bool>();
}

// The result already has its surrounding quotes, so the writers add none; a single backslash in
// the text comes out as two.
std::string quote(std::string_view text) { return core::write_json(core::OrderedJson(std::string(text))); }

// parse_journal recognises a phase by walking this list. A new phase left out here could be
// written but not read back.
constexpr Phase kPhases[] = {Phase::Prepared, Phase::Replacing, Phase::Installed, Phase::Committed};

}  // namespace

// These words are the stored format, used for writing and for reading. Changing one makes journals
// already on disk fail with an invalid phase.
const char* phase_name(Phase phase) {
    switch (phase) {
        case Phase::Prepared: return "prepared";
        case Phase::Replacing: return "replacing";
        case Phase::Installed: return "installed";
        case Phase::Committed: return "committed";
    }
    return "prepared";
}

std::string serialize_journal(const Journal& journal) {
    return "{\"token\":" + quote(journal.token) + ",\"version\":" + quote(journal.version) +
           ",\"previous_sha256\":" + quote(journal.previous_sha256) + ",\"phase\":" +
           quote(phase_name(journal.phase)) + ",\"sleep\":" + (journal.sleep ? "true" : "false") + "}";
}

std::string serialize_health(const Health& health) {
    return "{\"token\":" + quote(health.token) + ",\"version\":" + quote(health.version) + "}";
}

std::string serialize_failure(const Failure& failure) {
    return "{\"version\":" + quote(failure.version) + ",\"sha256\":" + quote(failure.sha256) + "}";
}

// A missing previous value is written as null, which keeps it apart from a value that is present
// but empty.
std::string serialize_autostart_backup(const AutostartBackup& backup) {
    return "{\"previous\":" + (backup.previous ? quote(*backup.previous) : std::string("null")) +
           ",\"recovery\":" + quote(backup.recovery) + "}";
}

Result<Journal> parse_journal(std::string_view bytes) {
    // The limit itself is refused, so 8191 bytes is the longest journal accepted. Checking first
    // keeps oversized input away from the parser.
    if (bytes.size() >= kMaxJournalBytes) return Error("Invalid transaction journal");
    auto value = core::parse_json(bytes);
    if (!value) return value.error();
    if (auto bad = core::check_json_fields(*value, {"token", "version", "previous_sha256", "phase", "sleep"}); !bad) return bad.error();
    auto token = core::json_string_field(*value, "token");
    if (!token) return token.error();
    auto version = core::json_string_field(*value, "version");
    if (!version) return version.error();
    auto previous = core::json_string_field(*value, "previous_sha256");
    if (!previous) return previous.error();
    auto phase = core::json_string_field(*value, "phase");
    if (!phase) return phase.error();
    auto sleep = json_bool_field(*value, "sleep");
    if (!sleep) return sleep.error();

    // Formats are checked only after all five fields were read, so a journal with a bad token and
    // no "sleep" reports the missing field.
    if (!is_hex_digits(*token, 32)) return Error("Invalid transaction ID");
    // The parsed numbers are dropped; the journal keeps the version as text.
    if (auto parsed = parse_release_version(*version); !parsed) return parsed.error();
    if (!is_hex_digits(*previous, 64)) return Error("Invalid transaction backup hash");
    Journal journal{*token, *version, *previous, Phase::Prepared, *sleep};
    // The journal starts out as Prepared, so without this flag an unknown phase such as "done"
    // would pass for that one.
    bool known = false;
    for (Phase p : kPhases) {
        if (*phase == phase_name(p)) {
            journal.phase = p;
            known = true;
        }
    }
    if (!known) return Error("Invalid transaction phase");
    return journal;
}

// Token and version may be any text here; comparing them with the expected values is left to the
// caller.
Result<Health> parse_health(std::string_view bytes) {
    auto value = core::parse_json(bytes);
    if (!value) return value.error();
    auto token = core::json_string_field(*value, "token");
    if (!token) return token.error();
    auto version = core::json_string_field(*value, "version");
    if (!version) return version.error();
    return Health{*token, *version};
}

Result<Failure> parse_failure(std::string_view bytes) {
    auto value = core::parse_json(bytes);
    if (!value) return value.error();
    auto version = core::json_string_field(*value, "version");
    if (!version) return version.error();
    auto sha = core::json_string_field(*value, "sha256");
    if (!sha) return sha.error();
    return Failure{*version, *sha};
}

Result<AutostartBackup> parse_autostart_backup(std::string_view bytes) {
    auto value = core::parse_json(bytes);
    if (!value) return value.error();
    auto recovery = core::json_string_field(*value, "recovery");
    if (!recovery) return recovery.error();
    // A null or absent "previous" gives none, while a missing "recovery" has already ended in an
    // error above.
    auto previous = core::json_optional_string_field(*value, "previous");
    if (!previous) return previous.error();
    AutostartBackup backup;
    backup.recovery = *recovery;
    backup.previous = *previous;
    return backup;
}

}  // namespace core::self_update
