#include "updater/src/core/self_update/records.h"

#include "updater/src/core/self_update/digest.h"
#include "updater/src/core/self_update/json_reader.h"
#include "updater/src/core/self_update/version.h"

namespace core::self_update {

namespace {

constexpr Phase kPhases[] = {Phase::Prepared, Phase::Replacing, Phase::Installed, Phase::Committed};

}  // namespace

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
    return "{\"token\":" + json::quote(journal.token) + ",\"version\":" + json::quote(journal.version) +
           ",\"previous_sha256\":" + json::quote(journal.previous_sha256) + ",\"phase\":" +
           json::quote(phase_name(journal.phase)) + ",\"sleep\":" + (journal.sleep ? "true" : "false") + "}";
}

std::string serialize_health(const Health& health) {
    return "{\"token\":" + json::quote(health.token) + ",\"version\":" + json::quote(health.version) + "}";
}

std::string serialize_failure(const Failure& failure) {
    return "{\"version\":" + json::quote(failure.version) + ",\"sha256\":" + json::quote(failure.sha256) + "}";
}

std::string serialize_autostart_backup(const AutostartBackup& backup) {
    return "{\"previous\":" + (backup.previous ? json::quote(*backup.previous) : std::string("null")) +
           ",\"recovery\":" + json::quote(backup.recovery) + "}";
}

Result<Journal> parse_journal(std::string_view bytes) {
    if (bytes.size() >= kMaxJournalBytes) return Error("Invalid transaction journal");
    auto value = json::parse_strict(bytes);
    if (!value) return value.error();
    if (auto bad = json::expect_only_fields(*value, {"token", "version", "previous_sha256", "phase", "sleep"})) return *bad;
    auto token = json::string_field(*value, "token");
    if (!token) return token.error();
    auto version = json::string_field(*value, "version");
    if (!version) return version.error();
    auto previous = json::string_field(*value, "previous_sha256");
    if (!previous) return previous.error();
    auto phase = json::string_field(*value, "phase");
    if (!phase) return phase.error();
    auto sleep = json::bool_field(*value, "sleep");
    if (!sleep) return sleep.error();

    if (!is_hex_digits(*token, 32)) return Error("Invalid transaction ID");
    if (auto parsed = parse_release_version(*version); !parsed) return parsed.error();
    if (!is_hex_digits(*previous, 64)) return Error("Invalid transaction backup hash");
    Journal journal{*token, *version, *previous, Phase::Prepared, *sleep};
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

Result<Health> parse_health(std::string_view bytes) {
    auto value = json::parse_strict(bytes);
    if (!value) return value.error();
    auto token = json::string_field(*value, "token");
    if (!token) return token.error();
    auto version = json::string_field(*value, "version");
    if (!version) return version.error();
    return Health{*token, *version};
}

Result<Failure> parse_failure(std::string_view bytes) {
    auto value = json::parse_strict(bytes);
    if (!value) return value.error();
    auto version = json::string_field(*value, "version");
    if (!version) return version.error();
    auto sha = json::string_field(*value, "sha256");
    if (!sha) return sha.error();
    return Failure{*version, *sha};
}

Result<AutostartBackup> parse_autostart_backup(std::string_view bytes) {
    auto value = json::parse_strict(bytes);
    if (!value) return value.error();
    auto recovery = json::string_field(*value, "recovery");
    if (!recovery) return recovery.error();
    AutostartBackup backup;
    backup.recovery = *recovery;
    const auto previous = value->find("previous");
    if (previous != value->end() && !previous->is_null()) {
        if (!previous->is_string()) return Error("invalid type for `previous`: expected a string or null");
        backup.previous = previous->get<std::string>();
    }
    return backup;
}

}  // namespace core::self_update
