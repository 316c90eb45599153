// libVLC's log lines over any bytes, which carry text of the media: each
// line is "module<TAB>message". The evidence they leave goes into the JSON
// summary, which must stay free of raw control bytes.

#include "player/playback/playback_diagnostics.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    PlaybackDiagnostics diagnostics;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() < rest.size() ? line.size() + 1 : line.size());
        const size_t tab = line.find('\t');
        const std::string_view module = line.substr(0, tab);
        const std::string_view message = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        diagnostics.AnalyzeLogLine(module.data(), module.size(), message.data(), message.size());
    }
    const PlaybackDiagnosticsSnapshot snapshot = diagnostics.Snapshot();
    PlaybackDiagnostics::ReportContext context;
    context.scope = snapshot.last_decoder_evidence;
    (void)PlaybackDiagnostics::IsHardwareVideoVerified(snapshot, 25, 25, false, true);
    (void)PlaybackDiagnostics::IsCpuVideoVerified(snapshot, 25, 0, true, false);
    (void)RenderPathName(snapshot);
    (void)AudioFailureMessage(diagnostics.TakeAudioFailure());
    for (const char c : PlaybackDiagnostics::ToJson(snapshot, context)) {
        if (static_cast<unsigned char>(c) < 0x20) std::abort();
    }
    return 0;
}
