#pragma once

// The records of a self-update transaction, written compactly with their keys
// in a fixed order: the journal ("pending.json"), the health records
// ("ready.json", "healthy.json"), the failure record ("failed.json") and the
// autostart backup ("autostart-before.json").

#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"

namespace core::self_update {

inline constexpr size_t kMaxJournalBytes = 8192;  // a journal is shorter

enum class Phase { Prepared, Replacing, Installed, Committed };
const char* phase_name(Phase phase);

struct Journal {
    std::string token;  // 32 hexadecimal digits
    std::string version;
    std::string previous_sha256;
    Phase phase = Phase::Prepared;
    bool sleep = false;
};

struct Health {
    std::string token;
    std::string version;
};

struct Failure {
    std::string version;
    std::string sha256;
};

struct AutostartBackup {
    std::optional<std::string> previous;  // the Run value before; none when missing
    std::string recovery;                 // the command the transaction wrote
};

std::string serialize_journal(const Journal& journal);
std::string serialize_health(const Health& health);
std::string serialize_failure(const Failure& failure);
std::string serialize_autostart_backup(const AutostartBackup& backup);

// The whole check of a journal file's bytes, first failure wins.
Result<Journal> parse_journal(std::string_view bytes);
Result<Health> parse_health(std::string_view bytes);
Result<Failure> parse_failure(std::string_view bytes);
Result<AutostartBackup> parse_autostart_backup(std::string_view bytes);

}  // namespace core::self_update
