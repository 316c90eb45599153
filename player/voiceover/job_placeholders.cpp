// Job bodies of the voice-over service and of narration creation.

#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/narration_job.h"
#include "player/voiceover/voiceover_service.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

namespace player_core {

// Placeholder: the voice-over service protocol replaces this; the check
// finds nothing and a download fails as a connection problem.
void RunOwnedMovieRequest(const DadoriZIRequest& request, bool download, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    if (download) throw std::runtime_error("no voice-over service");
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::OwnedNarrationFound;
    platform.QueueUpdate(request, std::move(update));
}

// Placeholder: the voice-over service protocol replaces this; the check
// ends without an answer and re-enables its button.
void RunDadoriZIUserJob(const DadoriZIRequest& request, bool /*quiet*/, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::SetEnabled;
    update.control = "btnDadoriZICheck";
    update.flag = true;
    platform.QueueUpdate(request, std::move(update));
}

// Placeholder: narration creation replaces this; the job ends at once and
// re-enables its button.
void RunDadoriZIGetJob(DadoriZIRequest request, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    DadoriZIUpdate update;
    update.kind = DadoriZIUpdateKind::SetEnabled;
    update.control = "btnDadoriZIGet";
    update.flag = true;
    platform.QueueUpdate(request, std::move(update));
}

// Placeholder: the voice-over service protocol replaces this.
std::string ComputeFileHash(const std::wstring& path) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    std::unique_ptr<DadoriZIFileReader> reader = platform.OpenFileReader(path);
    int64_t size = 0;
    if (!reader || !reader->GetSize(&size)) return {};
    uint64_t sum = static_cast<uint64_t>(size);
    uint8_t word[8] = {};
    int filled = 0;
    uint8_t buffer[65536];
    int read = 0;
    while (reader->Read(buffer, sizeof buffer, &read) && read > 0) {
        for (int i = 0; i < read; ++i) {
            word[filled++] = buffer[i];
            if (filled == 8) {
                uint64_t value = 0;
                for (int k = 7; k >= 0; --k) value = (value << 8) | word[k];
                sum += value;
                filled = 0;
            }
        }
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
    return text;
}

// Placeholder: the voice-over service protocol replaces this.
void PostStatus(const DadoriZIRequest& request, const wchar_t* text, uint32_t colour) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    DadoriZIUpdate colour_update;
    colour_update.kind = DadoriZIUpdateKind::SetColour;
    colour_update.control = "LDadoriZIStatus";
    colour_update.colour = colour;
    platform.QueueUpdate(request, std::move(colour_update));
    DadoriZIUpdate text_update;
    text_update.kind = DadoriZIUpdateKind::SetText;
    text_update.control = "LDadoriZIStatus";
    text_update.text = text != nullptr ? text : L"";
    platform.QueueUpdate(request, std::move(text_update));
}

// Placeholder: the voice-over service protocol replaces this.
void PostControlFlag(const DadoriZIRequest& request, DadoriZIUpdateKind kind, const char* control, bool flag) {
    DadoriZIUpdate update;
    update.kind = kind;
    update.control = control;
    update.flag = flag;
    RequireWorkerPlatform().QueueUpdate(request, std::move(update));
}

// Placeholder: the voice-over service protocol replaces this.
void FailWithKey(const DadoriZIRequest& request, const char* key, const wchar_t* default_text) {
    throw std::runtime_error(RequireWorkerPlatform().WideToUtf8(LocalizedText(request.translations, key, default_text)));
}

}  // namespace player_core
