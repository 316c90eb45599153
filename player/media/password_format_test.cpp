/*
 * Pins the on-disk bytes of both locked forms and checks that unlocking undoes locking exactly,
 * also when a write goes wrong. Literal golden bytes fix the format itself, round trips fix the
 * pairing of lock and unlock, and the fault test repeats each change once per counted operation,
 * failing or stopping it there. The files live in an in-memory store, whose operation count
 * supplies the fault positions.
 */
#include "player/media/password_format.h"

#include "test_support/memory_password_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using player_core::PasswordFileState;
using test_support::BytesOf;
using test_support::MemoryPasswordFiles;
using Bytes = MemoryPasswordFiles::Bytes;

const std::wstring kPath = L"C:\\film";
// The letters are 61, 62 and 63 in hex and invert to 9E, 9D and 9C; the five padding spaces (20)
// become DF.
const std::string kAbcP = "\x9E\x9D\x9C\xDF\xDF\xDF\xDF\xDF";

// "RIFF", a size field, "AVI LIST" and a body.
const std::string kAvi = std::string("RIFF\x24\x01\x00\x00", 8) + "AVI LIST" + "body of the film";
const std::string kPlain16 = "0123456789ABCDEF";
// The explicit length 8 keeps the zero bytes of the size field, where a plain C string would end.
// RIFF without "AVI LIST" must take the trailer form.
const std::string kWave = std::string("RIFF\x24\x00\x00\x00", 8) + "WAVEfmt " + "samples";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Views the value in memory order, the order in which it is copied into a file, so the expected
// strings hold on either byte order.
std::string EncodedBytes(const std::string& password) {
    const uint64_t encoded = player_core::EncodePassword(password);
    return std::string(reinterpret_cast<const char*>(&encoded), 8);
}

TEST(PasswordEncoding, PadsInvertsAndKeepsTheFirstEightBytes) {
    EXPECT_EQ(EncodedBytes("abc"), kAbcP);
    EXPECT_EQ(EncodedBytes(""), std::string(8, '\xDF'));
    EXPECT_EQ(EncodedBytes("abcdefghij"), EncodedBytes("abcdefgh"));
    EXPECT_EQ(EncodedBytes("ab "), EncodedBytes("ab"));
    EXPECT_EQ(player_core::DecodePassword(kAbcP.data()), "abc");
    EXPECT_EQ(player_core::DecodePassword(EncodedBytes("ab  cd").data()), "ab  cd");
    EXPECT_EQ(player_core::DecodePassword(EncodedBytes("").data()), "");
}

TEST(PasswordFormat, GoldenBytesOfBothForms) {
    MemoryPasswordFiles files;
    files.files[L"a"] = BytesOf(kAvi);
    files.files[L"t"] = BytesOf(kPlain16);
    ASSERT_TRUE(player_core::ProtectFile(files, L"a", "abc"));
    ASSERT_TRUE(player_core::ProtectFile(files, L"t", "abc"));
    EXPECT_EQ(Text(files.files[L"a"]), "RUZ1" + kAvi.substr(4, 4) + kAbcP + kAvi.substr(16));
    // The marker covers "01234567", "89ABCDEF" stays, and the trailer adds the password field and
    // the covered bytes: 16 + 16 = 32.
    EXPECT_EQ(Text(files.files[L"t"]), "RUZ2    89ABCDEF" + kAbcP + "01234567");
}

// `locked_size` is the original size in the AVI form and 16 more in the trailer form, so 5003
// bytes become 5019.
struct RoundTrip {
    const char* name;
    std::string original;
    bool avi_form;
    size_t locked_size;
};

TEST(PasswordFormat, RoundTripsRestoreEveryByte) {
    const RoundTrip cases[] = {
        {"avi", kAvi, true, kAvi.size()},
        {"sixteen bytes", kPlain16, false, 32},
        {"wave riff", kWave, false, kWave.size() + 16},
        {"larger", std::string(5000, 'x') + "end", false, 5019},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPasswordFiles files;
        files.files[kPath] = BytesOf(c.original);
        ASSERT_TRUE(player_core::ProtectFile(files, kPath, "tajne123456"));
        EXPECT_EQ(files.files[kPath].size(), c.locked_size);
        PasswordFileState state;
        ASSERT_TRUE(player_core::ReadPasswordState(files, kPath, &state));
        EXPECT_TRUE(state.locked);
        EXPECT_EQ(state.avi_form, c.avi_form);
        EXPECT_EQ(state.password, "tajne123");
        ASSERT_TRUE(player_core::UnprotectFile(files, kPath, state.avi_form));
        EXPECT_EQ(Text(files.files[kPath]), c.original);
        ASSERT_TRUE(player_core::ReadPasswordState(files, kPath, &state));
        EXPECT_FALSE(state.locked);
        EXPECT_TRUE(state.password.empty());
    }
}

TEST(PasswordFormat, ShortForeignAndLockedFiles) {
    MemoryPasswordFiles files;
    PasswordFileState state;
    files.files[L"15"] = BytesOf(std::string(15, 'x'));
    files.files[L"3"] = BytesOf("abc");
    files.files[L"4"] = BytesOf("abcd");
    files.files[L"ruz1short"] = BytesOf("RUZ1abcd");
    files.files[L"ruz2foreign"] = BytesOf("RUZ2xxxx" + std::string(30, 'y'));
    // One byte short of the minimum, so it is refused before any write.
    EXPECT_FALSE(player_core::ProtectFile(files, L"15", "abc"));
    EXPECT_EQ(Text(files.files[L"15"]), std::string(15, 'x'));
    EXPECT_FALSE(player_core::ReadPasswordState(files, L"3", &state));
    EXPECT_FALSE(player_core::ReadPasswordState(files, L"missing", &state));
    // The marker is there, but 8 bytes leave no room for the password field, so this is an error
    // and not an unlocked file.
    EXPECT_FALSE(player_core::ReadPasswordState(files, L"ruz1short", &state));
    EXPECT_FALSE(player_core::ReadPasswordState(files, L"missing", nullptr));
    ASSERT_TRUE(player_core::ReadPasswordState(files, L"4", &state));
    EXPECT_FALSE(state.locked);
    ASSERT_TRUE(player_core::ReadPasswordState(files, L"ruz2foreign", &state));
    // Reading the state compares 4 marker bytes, unlocking the trailer form compares 8. "RUZ2xxxx"
    // passes the first and fails the second, so the file is reported locked and then left
    // unchanged.
    EXPECT_TRUE(state.locked);
    EXPECT_FALSE(player_core::UnprotectFile(files, L"ruz2foreign", false));
    EXPECT_FALSE(player_core::UnprotectFile(files, L"ruz2foreign", true));
    EXPECT_EQ(Text(files.files[L"ruz2foreign"]), "RUZ2xxxx" + std::string(30, 'y'));

    // A locked file stays as it is, whatever password is given.
    files.files[kPath] = BytesOf(kPlain16);
    ASSERT_TRUE(player_core::ProtectFile(files, kPath, "abc"));
    const Bytes locked = files.files[kPath];
    const int writes = files.operations;
    EXPECT_TRUE(player_core::ProtectFile(files, kPath, "other"));
    EXPECT_EQ(files.files[kPath], locked);
    EXPECT_EQ(files.operations, writes);
}

// The original, the original with the trailer appended, or a locked form
// that unlocks exactly.
bool IsSafeState(const Bytes& bytes, const std::string& original, bool avi_form) {
    const std::string text = Text(bytes);
    if (text == original) return true;
    // A stop between the trailer write and the marker write leaves this state: 16 extra bytes
    // behind an intact original.
    if (!avi_form && text.size() == original.size() + 16 && text.compare(0, original.size(), original) == 0)
        return true;
    // The check unlocks its own copy, so the judged bytes stay as the crash left them.
    MemoryPasswordFiles check;
    check.files[kPath] = bytes;
    PasswordFileState state;
    return player_core::ReadPasswordState(check, kPath, &state) && state.locked && state.avi_form == avi_form &&
           state.password == "abc" && player_core::UnprotectFile(check, kPath, avi_form) &&
           Text(check.files[kPath]) == original;
}

struct FaultCase {
    const char* name;
    std::string original;
    bool avi_form;
    bool unprotect;
};

TEST(PasswordFormat, EveryFailureAndCrashKeepsTheOriginal) {
    const FaultCase cases[] = {
        {"protect avi", kAvi, true, false},
        {"protect trailer", kWave, false, false},
        {"unprotect avi", kAvi, true, true},
        {"unprotect trailer", kWave, false, true},
    };
    for (const FaultCase& c : cases) {
        MemoryPasswordFiles prepare;
        prepare.files[kPath] = BytesOf(c.original);
        ASSERT_TRUE(player_core::ProtectFile(prepare, kPath, "abc"));
        const Bytes locked = prepare.files[kPath];
        const Bytes start = c.unprotect ? locked : BytesOf(c.original);
        auto run = [&](MemoryPasswordFiles& files) {
            return c.unprotect ? player_core::UnprotectFile(files, kPath, c.avi_form)
                               : player_core::ProtectFile(files, kPath, "abc");
        };
        MemoryPasswordFiles clean;
        clean.files[kPath] = start;
        ASSERT_TRUE(run(clean));
        // A run without faults gives the range of k: 2 operations for the AVI form (write, flush)
        // and 4 for the trailer form, whose unlock runs write, flush, cut, flush.
        const int steps = clean.operations;
        EXPECT_GE(steps, 2);
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(k));
            MemoryPasswordFiles failing;
            failing.files[kPath] = start;
            // One operation fails and the undo after it succeeds, so the file must be back at
            // `start` exactly. For the last flush of a trailer unlock that means appending the
            // trailer again and rewriting the marker.
            failing.failing = {k};
            EXPECT_FALSE(run(failing));
            EXPECT_EQ(failing.files[kPath], start);
            MemoryPasswordFiles crashing;
            crashing.files[kPath] = start;
            crashing.crash_at = k;
            // The result is ignored, since after a crash the bytes left behind are what counts.
            run(crashing);
            EXPECT_TRUE(IsSafeState(crashing.files[kPath], c.original, c.avi_form)) << Text(crashing.files[kPath]);
        }
    }
}

TEST(PasswordFormat, AFailedRestoreLeavesTheTrailerWithTheFirstBytes) {
    MemoryPasswordFiles files;
    files.files[kPath] = BytesOf(kPlain16);
    // The marker write fails, then so does the write of the own bytes.
    files.failing = {3, 4};
    // Operations 1 and 2 write and flush the trailer, 3 is the marker and 4 the restore. With both
    // failing the trailer is not cut, so 32 bytes remain and the first 8 exist twice.
    EXPECT_FALSE(player_core::ProtectFile(files, kPath, "abc"));
    EXPECT_EQ(Text(files.files[kPath]), kPlain16 + kAbcP + "01234567");
}

}  // namespace
