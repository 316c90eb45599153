/*
 * Encodes fields for the voice-over service and turns its text answers into small result values.
 * An answer is either a bare word such as "nil" or "ver", or fields split at '|', which
 * AnswerField cuts out as views into the caller's text. The parsers keep no state and copy into
 * strings what must outlive the answer. Text they do not recognise still gets a defined result: no
 * value, Problem, NotReady or ConnectionError.
 */
#include "player/voiceover/voiceover_answers.h"

namespace player_core {
namespace {

bool AllDigits(std::string_view text) {
    // Empty text is not a number, so a missing field fails the digit test.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string ScrambleToHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The key index starts at 1, not 0. A value of 0x4F is written as "F4".
        const uint8_t value = static_cast<uint8_t>(static_cast<uint8_t>(bytes[i]) ^ ScrambleKey(i + 1));
        out.push_back(kHex[value & 0x0F]);
        out.push_back(kHex[value >> 4]);
    }
    return out;
}

// For "OWNED|17|2" and n = 1, start moves past the first bar to 6 and end is 8, which gives "17".
// The view is valid only as long as the answer's text.
std::string_view AnswerField(std::string_view answer, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const size_t bar = answer.find('|', start);
        if (bar == std::string_view::npos) return {};
        start = bar + 1;
    }
    const size_t end = answer.find('|', start);
    return answer.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// "OK-1|45" gives 45; the separator at index 4 is skipped without being checked.
int JobProgressValue(std::string_view answer) {
    if (answer.size() < 6) return 0;
    int value = 0;
    for (size_t i = 5; i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i) {
        value = value * 10 + (answer[i] - '0');
        // Stops a long run of digits before it can overflow int: value is at most 1000009 here.
        if (value > 100000) return 100000;
    }
    return value;
}

std::optional<OwnedMovieAnswer> ParseOwnedMovieAnswer(std::string_view answer) {
    OwnedMovieAnswer result;
    // "NONE" is a valid answer with found left false, while nullopt marks text that was not
    // understood.
    if (answer == "NONE") return result;
    const std::string_view id = AnswerField(answer, 1);
    const std::string_view track = AnswerField(answer, 2);
    if (AnswerField(answer, 0) != "OWNED" || !AllDigits(id)) return std::nullopt;
    if (track == "-1") {
        result.audio_track = -1;
    } else if (AllDigits(track) && track.size() <= 9) {
        // At most nine digits get here, so stoi stays within int and does not throw.
        result.audio_track = std::stoi(std::string(track));
    } else {
        return std::nullopt;
    }
    result.found = true;
    result.id = std::string(id);
    return result;
}

AccountAnswer ParseAccountAnswer(std::string_view answer) {
    AccountAnswer result;
    if (StartsWith(answer, "OK")) {
        result.kind = AccountAnswerKind::Accepted;
        // A missing field is empty and so differs from "0": a bare "OK" reads as owned.
        result.owned = AnswerField(answer, 3) != "0";
    } else if (StartsWith(answer, "nil")) {
        result.kind = AccountAnswerKind::EmailNotFound;
    } else {
        result.kind = AccountAnswerKind::Problem;
        result.problem = std::string(answer.size() >= 3 ? answer.substr(2) : answer);
    }
    return result;
}

JobAnswer ParseJobAnswer(std::string_view answer) {
    JobAnswer result;
    // "ver", "nil" and "OK-0" must match in full, whereas "OK-1" and "OK-2" may carry data after
    // the prefix. Other text stays NotReady.
    if (answer == "ver") {
        result.kind = JobAnswerKind::OutdatedVersion;
    } else if (answer == "nil") {
        result.kind = JobAnswerKind::LoginProblem;
    } else if (StartsWith(answer, "OK-1")) {
        result.kind = JobAnswerKind::Progress;
        result.progress = JobProgressValue(answer);
    } else if (StartsWith(answer, "OK-2")) {
        result.kind = JobAnswerKind::Ready;
    } else if (answer == "OK-0") {
        result.kind = JobAnswerKind::Upload;
    }
    return result;
}

std::vector<uint8_t> ReadyNarrationBytes(std::vector<uint8_t> body) {
    // The size test also guarantees the fifth byte that erase removes along with the prefix.
    if (body.size() > 4 && StartsWith(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), "OK-2")) body.erase(body.begin(), body.begin() + 5);
    return body;
}

UploadAnswer ParseUploadAnswer(int status, std::string_view answer) {
    // The status is checked before the text, so "OK" under status 500 is still a ConnectionError.
    if (status != 200) return UploadAnswer::ConnectionError;
    if (answer == "OK") return UploadAnswer::Accepted;
    if (answer == "nil") return UploadAnswer::LoginProblem;
    if (answer == "ver") return UploadAnswer::OutdatedVersion;
    return UploadAnswer::ConnectionError;
}

}  // namespace player_core
