// Times the voice-over's UI-thread work with the fake libVLC: its share of a
// status tick (1,500 translations, 20 audio and 20 subtitle tracks, a long
// film and an account) and 200 queued updates applied to the settings form.
// Prints: tick median and worst (ms), apply median and worst (ms).

#include "bench_clock.h"
#include "bench_figures.h"

#include "player/playback/vlc_lib.h"
#include "player/state/render_context.h"
#include "player/voiceover/dadorizi_presenter.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/fmx/fake_services.h"
#include "test_support/voiceover/presenter_fakes.h"
#include "ui/fmx/loader.h"
#include "ui/fmx/node_access.h"

#include "player/voiceover/file_macros.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using bench::Figures;
using bench::Summarise;

int wmain() {
    fake_vlc::Reset();
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    // Microseconds: 7,200,000,000 is a two-hour film, and the position is one second in.
    fake_vlc::script().length_us = 7200000000;
    fake_vlc::script().time_us = 1000000;

    test_support::fmx::FakeServices services;
    services.files[L"C:\\forms\\UnitSetup.fmx"] = test_support::voiceover::kVoiceoverTabForm;
    ui::fmx::ScenePtr scene = ui::fmx::load_scene(&services, L"C:\\forms\\UnitSetup.fmx", "frmSetup", 640, 480);
    if (scene == nullptr) {
        std::fprintf(stderr, "form did not load\n");
        return 1;
    }

    auto context = std::make_unique<render_context>();
    context->media_player = player;
    context->current_path = L"C:\\films\\Long Film (2024).mkv";
    context->tracks_known = 1;
    for (int i = 0; i < 1500; ++i)
        context->settings.translations["Key" + std::to_string(i)] = L"Przetłumaczony tekst numer " + std::to_wstring(i);
    for (int i = 0; i < 20; ++i) {
        vlc_lib::TrackInfo audio;
        audio.id = "audio/" + std::to_string(i);
        audio.name = L"Ścieżka " + std::to_wstring(i);
        audio.channels = 6;
        // Exactly one track of each kind is marked as selected: audio 3 and, below, subtitle 7.
        audio.selected = i == 3;
        context->audio_tracks.push_back(audio);
        // Starts as a copy of the audio entry, so the name and channel count carry over. The id
        // and the selected flag must both be set again, or audio 3's selection would show up among
        // the subtitles.
        vlc_lib::TrackInfo subtitle = audio;
        subtitle.id = "spu/" + std::to_string(i);
        subtitle.selected = i == 7;
        context->subtitle_tracks.push_back(subtitle);
    }
    ui::fmx::set_node_text(scene.get(), "eDadoriZIUserEmail", L"user@example.com");
    ui::fmx::set_node_text(scene.get(), "eDadoriZIUserCode", L"code");

    test_support::voiceover::FakePresenterHost host;
    // The fake host is told that the film exists, since there is no such file on disk.
    host.existing_files.insert(context->current_path);
    auto presenter = std::make_unique<player_core::DadoriZIPresenter>(&host);
    presenter->Attach(context.get(), scene.get(), nullptr);

    std::vector<double> ticks;
    for (int i = 0; i < 2000; ++i) {
        // The presenter's host clock is moved by hand, 250 ms a tick, so 2,000 ticks cover 500
        // simulated seconds without waiting. The measurement itself uses the real clock.
        host.now_ms += 250;
        const double start = bench::NowMs();
        // The argument is true for 20 ticks and then false for 20, so the figures mix both states
        // and the changes between them, over 50 full cycles.
        presenter->UpdateForMovie(i % 40 < 20);
        ticks.push_back(bench::NowMs() - start);
    }

    std::vector<double> batches;
    for (int run = 0; run < 50; ++run) {
        player_core::DadoriZIJob& job = presenter->GetJob();
        // Filling the queue is not timed. Updates alternate between bar and label, and i / 2 gives
        // each pair the same number: i = 84 sets the bar to 42 and i = 85 the text to "42%". A
        // batch runs from 0 to 99.
        for (int i = 0; i < 200; ++i) {
            player_core::DadoriZIUpdate update;
            if (i % 2 == 0) {
                update.kind = player_core::DadoriZIUpdateKind::SetValue;
                update.control = "ProgressBarDadoriZI";
                update.value = i / 2;
            } else {
                update.kind = player_core::DadoriZIUpdateKind::SetText;
                update.control = "LProgressAI";
                update.text = std::to_wstring(i / 2) + L"%";
            }
            // Each update is posted with the context's current path and the job's present
            // generation, the same film and run the presenter is attached to.
            job.PostUpdate(context->current_path, job.Generation(), std::move(update), {});
        }
        const double start = bench::NowMs();
        presenter->ApplyQueuedUpdates();
        batches.push_back(bench::NowMs() - start);
    }

    const Figures tick = Summarise(ticks);
    const Figures apply = Summarise(batches);
    std::printf("%.4f %.4f %.3f %.3f\n", tick.median, tick.worst, apply.median, apply.worst);
    // The presenter was attached through raw pointers to the context and the scene, so it is
    // destroyed while both still exist. The context then drops its player pointer before it goes,
    // and the player is released ahead of the instance it was created from.
    presenter.reset();
    context->media_player = nullptr;
    context.reset();
    vlc_lib::ReleasePlayer(player);
    vlc_lib::ReleaseInstance(instance);
    return 0;
}
