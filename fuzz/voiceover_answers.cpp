// The voice-over service's answers over any bytes: every reader gives a
// result that lies inside the answer, and the scrambled text undoes.

#include "player/voiceover/voiceover_answers.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace player_core;

namespace {

// An empty part passes before its pointer is looked at, since an empty view may point nowhere. The
// end may equal the end of the whole.
bool Inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// Takes only 0-9 and A-F and checks nothing: '7' gives 7, 'B' gives 11.
int Hex(char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);

    if (const auto owned = ParseOwnedMovieAnswer(answer)) {
        if (owned->found && (owned->id.empty() || owned->audio_track < -1 ||
                             answer.find(owned->id) == std::string_view::npos))
            std::abort();
        // Not found is a parsed result too, but only for exactly this text.
        if (!owned->found && answer != "NONE") std::abort();
    }
    const AccountAnswer account = ParseAccountAnswer(answer);
    if (account.problem.size() > size) std::abort();
    const JobAnswer job = ParseJobAnswer(answer);
    if (job.progress < 0 || job.progress > 100000) std::abort();
    if (JobProgressValue(answer) < 0) std::abort();
    const std::vector<uint8_t> narration = ReadyNarrationBytes(std::vector<uint8_t>(data, data + size));
    // The narration comes back either whole or exactly five bytes shorter.
    if (narration.size() != size && narration.size() + 5 != size) std::abort();
    ParseUploadAnswer(200, answer);
    for (size_t n = 0; n < 6; ++n)
        if (!Inside(AnswerField(answer, n), answer)) std::abort();

    const std::string scrambled = ScrambleToHex(answer);
    if (scrambled.size() != 2 * size) std::abort();
    for (size_t i = 0; i < size; ++i) {
        // The low half of each byte is written first: "3A" reads as 3 | 10 << 4, which is 0xA3.
        const int value = Hex(scrambled[2 * i]) | (Hex(scrambled[2 * i + 1]) << 4);
        // Key positions count from 1, so byte 0 is undone with ScrambleKey(1).
        if ((value ^ ScrambleKey(i + 1)) != data[i]) std::abort();
    }
    return 0;
}
