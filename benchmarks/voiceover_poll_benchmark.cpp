// Times the voice-over tab's status poll against a loopback links page (from
// the tick that starts it to the tick that shows its result, wall time) and a
// settings tick between polls on the UI thread, with the fake libVLC.
// Prints: poll median and worst (ms), tick median and worst (ms).

#include "bench_clock.h"
#include "bench_figures.h"

#include "player/playback/vlc_lib.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_presenter.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/fmx/fake_services.h"
#include "test_support/http_server.h"
#include "test_support/voiceover/presenter_fakes.h"
#include "ui/fmx/loader.h"

#include "player/voiceover/file_macros.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using bench::Figures;
using bench::Summarise;

int wmain() {
    fake_vlc::Reset();
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);

    test_support::fmx::FakeServices services;
    services.files[L"C:\\forms\\UnitSetup.fmx"] = test_support::voiceover::kVoiceoverTabForm;
    ui::fmx::ScenePtr scene = ui::fmx::load_scene(&services, L"C:\\forms\\UnitSetup.fmx", "frmSetup", 640, 480);
    test_support::HttpTestServer server;
    if (scene == nullptr || !server.listening() ||
        !player_core::VoiceoverStatusAddress().SetBaseUrlForTesting(server.Url(""))) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, "OK links"));

    render_context context;
    context.vlc_instance = instance;
    context.media_player = player;
    context.settings.language_folder = L"C:\\app\\Lang\\";
    test_support::voiceover::FakePresenterHost host;
    {
        player_core::DadoriZIPresenter presenter(&host);
        presenter.Attach(&context, scene.get(), nullptr);

        std::vector<double> polls;
        std::vector<double> ticks;
        for (int round = 0; round < 21; ++round) {
            presenter.TickSettings(false);  // hidden: the next show polls at once
            const double start = bench::NowMs();
            presenter.TickSettings(true);
            while (presenter.StatusJob().IsRunning()) std::this_thread::yield();
            presenter.TickSettings(true);
            polls.push_back(bench::NowMs() - start);
            for (int i = 0; i < 200; ++i) {
                const double tick_start = bench::NowMs();
                presenter.TickSettings(true);
                ticks.push_back(bench::NowMs() - tick_start);
            }
        }
        const Figures poll = Summarise(polls);
        const Figures tick = Summarise(ticks);
        std::printf("%.2f %.2f %.4f %.4f\n", poll.median, poll.worst, tick.median, tick.worst);
        presenter.Shutdown();
    }
    player_core::VoiceoverStatusAddress().SetBaseUrlForTesting("");
    context.media_player = nullptr;
    context.vlc_instance = nullptr;
    vlc_lib::ReleasePlayer(player);
    vlc_lib::ReleaseInstance(instance);
    return 0;
}
