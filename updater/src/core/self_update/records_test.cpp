/*
 * Pins down the stored text of the transaction records and how their readers treat damaged input,
 * then checks the digest helpers. The journal tests compare exact bytes, read each phase back and
 * walk through refused inputs by message. The tests for the other records show their looser
 * reading, where extra fields are ignored but a missing required one is an error.
 */
#include "updater/src/core/self_update/records.h"

#include <gtest/gtest.h>

#include "updater/src/core/self_update/digest.h"

namespace core::self_update {
namespace {

// The token has 32 digits in mixed case, so the passing cases also show that upper-case digits are
// accepted.
const std::string kToken = "0123456789abcdef0123456789ABCDEF";
const std::string kSha(64, 'c');
// This is still 32 characters long, so only the letter g can be the reason for a refusal.
const std::string kTokenWithG = "g123456789abcdef0123456789ABCDEF";

// The text is built by hand because serialize_journal could not produce a phase like "done" or an
// unknown key. The extra text follows the last field and needs its own leading comma.
std::string journal(const std::string& token = kToken, const std::string& version = "10.0.5.0",
                    const std::string& sha = kSha, const std::string& phase = "prepared", const std::string& extra = "") {
    return "{\"token\":\"" + token + "\",\"version\":\"" + version + "\",\"previous_sha256\":\"" + sha +
           "\",\"phase\":\"" + phase + "\",\"sleep\":false" + extra + "}";
}

TEST(Journal, WritesCompactlyInKeyOrderAndReadsBack) {
    const Journal j{"00112233445566778899aabbccddeeff", "10.0.5.0", kSha, Phase::Prepared, false};
    EXPECT_EQ(serialize_journal(j), "{\"token\":\"00112233445566778899aabbccddeeff\",\"version\":\"10.0.5.0\","
                                    "\"previous_sha256\":\"" + kSha + "\",\"phase\":\"prepared\",\"sleep\":false}");
    for (Phase p : {Phase::Prepared, Phase::Replacing, Phase::Installed, Phase::Committed}) {
        Journal k = j;
        k.phase = p;
        // True differs from the default of the field, so a reader that lost the value would be
        // noticed.
        k.sleep = true;
        auto back = parse_journal(serialize_journal(k));
        ASSERT_TRUE(back.ok()) << back.error().text();
        EXPECT_EQ(back->phase, p);
        EXPECT_TRUE(back->sleep);
        EXPECT_EQ(back->token, k.token);
    }
}

TEST(Journal, ReadingRefusesEveryBadField) {
    const std::string base = journal();
    // White space after the closing brace is valid JSON, so this text of 8191 bytes parses, and
    // the one space added in the next case changes nothing but the size.
    const std::string just_short = base + std::string(8191 - base.size(), ' ');
    // An empty error means that the journal must parse. The case with only a token reports
    // "version", the next field in order.
    const struct {
        std::string name, bytes, error;
    } cases[] = {
        {"8191 bytes", just_short, ""},
        {"8192 bytes", just_short + " ", "Invalid transaction journal"},
        {"extra key", journal(kToken, "10.0.5.0", kSha, "prepared", ",\"x\":1"), "unknown JSON field \"x\""},
        {"missing key", "{\"token\":\"" + kToken + "\"}", "missing JSON field \"version\""},
        {"31-digit token", journal(kToken.substr(1)), "Invalid transaction ID"},
        {"token with g", journal(kTokenWithG), "Invalid transaction ID"},
        {"version 1.2.3", journal(kToken, "1.2.3"), "Release version must have four numeric parts"},
        {"63-digit digest", journal(kToken, "10.0.5.0", kSha.substr(1)), "Invalid transaction backup hash"},
        {"phase done", journal(kToken, "10.0.5.0", kSha, "done"), "Invalid transaction phase"},
        {"sleep as text", "{\"token\":\"" + kToken + "\",\"version\":\"10.0.5.0\",\"previous_sha256\":\"" + kSha +
                          "\",\"phase\":\"prepared\",\"sleep\":\"no\"}", "JSON field \"sleep\" is not a boolean"},
    };
    for (const auto& c : cases) {
        const auto result = parse_journal(c.bytes);
        if (c.error.empty()) {
            EXPECT_TRUE(result.ok()) << c.name;
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
        }
    }
}

TEST(Records, HealthAndFailureIgnoreExtraFieldsAndRefuseMissingOnes) {
    EXPECT_EQ(serialize_health({"ab", "10.0.5.0"}), "{\"token\":\"ab\",\"version\":\"10.0.5.0\"}");
    EXPECT_EQ(serialize_failure({"10.0.5.0", "ff"}), "{\"version\":\"10.0.5.0\",\"sha256\":\"ff\"}");
    // The keys are in reverse order with an array between them, and the version "1" passes because
    // parse_health does not check its format.
    auto health = parse_health("{\"version\":\"1\",\"x\":[1],\"token\":\"t\"}");
    ASSERT_TRUE(health.ok());
    EXPECT_EQ(health->token, "t");
    EXPECT_FALSE(parse_health("{\"token\":\"t\"}").ok());
    // JSON cut off in the middle, as a partly written file would leave it, must give an error.
    EXPECT_FALSE(parse_health("{\"token\":\"t\",\"version\":").ok());
    EXPECT_TRUE(parse_failure("{\"sha256\":\"s\",\"version\":\"v\",\"extra\":null}").ok());
    EXPECT_FALSE(parse_failure("{\"version\":\"v\"}").ok());
}

TEST(Records, AutostartBackupEscapesAndReadsNullPrevious) {
    // The commands contain quotes and backslashes, the characters JSON must escape. One backslash
    // in the command is two in the JSON text and four in the C++ literal below.
    const AutostartBackup backup{std::string("\"C:\\Users\\a b\\RUZUpdate.exe\" \"sleep\""), "\"C:\\s\\helper.exe\" \"--recover-self-update\" \"t\""};
    EXPECT_EQ(serialize_autostart_backup(backup),
              "{\"previous\":\"\\\"C:\\\\Users\\\\a b\\\\RUZUpdate.exe\\\" \\\"sleep\\\"\",\"recovery\":"
              "\"\\\"C:\\\\s\\\\helper.exe\\\" \\\"--recover-self-update\\\" \\\"t\\\"\"}");
    auto back = parse_autostart_backup(serialize_autostart_backup(backup));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->previous, backup.previous);
    EXPECT_EQ(back->recovery, backup.recovery);
    EXPECT_EQ(serialize_autostart_backup({std::nullopt, "r"}), "{\"previous\":null,\"recovery\":\"r\"}");
    // An absent "previous" reads like null, but the last line shows that "recovery" cannot be left
    // out.
    EXPECT_FALSE(parse_autostart_backup("{\"recovery\":\"r\"}")->previous.has_value());
    EXPECT_FALSE(parse_autostart_backup("{\"previous\":\"p\"}").ok());
}

TEST(Digest, Sha256HexIsLowerCaseAndStreamsAlike) {
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Feeding "a" and then "bc" must give the digest of "abc": where the input is split has no
    // influence.
    Sha256 parts;
    parts.update("a");
    parts.update("bc");
    EXPECT_EQ(parts.finish_hex(), sha256_hex("abc"));
    EXPECT_TRUE(digest_equals_ignoring_case("BA78", "ba78"));
    EXPECT_FALSE(digest_equals_ignoring_case("ba78", "ba79"));
}

}  // namespace
}  // namespace core::self_update
