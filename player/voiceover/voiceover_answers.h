#pragma once

// The voice-over service's scrambled fields and the readers of its answers.
// Pure: any thread.

#include "player/voiceover/voiceover_scramble.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player_core {

// Each byte XOR its key as two upper-case hex digits, low nibble first.
std::string ScrambleToHex(std::string_view bytes);

// Field n of an answer split at '|'; empty beyond the last one.
std::string_view AnswerField(std::string_view answer, size_t n);
// The decimal value at index 5 and on of an "OK-1" answer; 0 without
// digits, saturating far above 100.
int JobProgressValue(std::string_view answer);

struct OwnedMovieAnswer {
    bool found = false;
    std::string id;
    int32_t audio_track = -1;
};
// A check answer of "OwnedMovie.php"; nothing for an invalid one.
std::optional<OwnedMovieAnswer> ParseOwnedMovieAnswer(std::string_view answer);

enum class AccountAnswerKind { Accepted, EmailNotFound, Problem };
struct AccountAnswer {
    AccountAnswerKind kind = AccountAnswerKind::Problem;
    bool owned = false;       // Accepted: field 3 is not exactly "0"
    std::string problem;      // Problem: the answer without its first two characters
};
// A status-200 answer of the account form.
AccountAnswer ParseAccountAnswer(std::string_view answer);

enum class JobAnswerKind { OutdatedVersion, LoginProblem, Upload, Progress, Ready, NotReady };
struct JobAnswer {
    JobAnswerKind kind = JobAnswerKind::NotReady;
    int progress = 0;  // Progress
};
// A status-200 answer of the job form.
JobAnswer ParseJobAnswer(std::string_view answer);
// The narration bytes of a ready answer: after "OK-2" and one separator
// byte when the body is longer than 4 bytes and begins with "OK-2", else
// the whole body.
std::vector<uint8_t> ReadyNarrationBytes(std::vector<uint8_t> body);

enum class UploadAnswer { Accepted, LoginProblem, OutdatedVersion, ConnectionError };
UploadAnswer ParseUploadAnswer(int status, std::string_view answer);

}  // namespace player_core
