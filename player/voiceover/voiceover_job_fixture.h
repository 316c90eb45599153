#pragma once

// Job tests on the Windows worker platform of a job slot, installed on the
// test's thread, with the fake voice-over service as the service's base and
// a small film in a fresh folder.

#include "player/subtitles/media_fingerprint.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/voiceover_endpoints.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/fake_voiceover_service.h"
#include "test_support/temp_dir.h"
#include "test_support/voiceover/job_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player_core {

inline std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The Windows worker platform on a job slot, installed on this thread, with
// the fake service as the voice-over's base.
class VoiceoverJobTest : public testing::Test {
protected:
    void SetUp() override {
        fake_vlc::Reset();
        ASSERT_TRUE(base_.ok());
        movie_ = dir_.Write(L"film.mkv", std::string(70000, 'f'));
        request_.email = L"jan@example.com";
        request_.code = L"K0D-42";
        request_.service_base_url = service_.BaseUrl();
        request_.voice_language_code = "en";
        request_.movie_path = movie_;
        request_.movie_length_ms = 3723000;
        request_.video_width = 1920;
        request_.video_height = 1080;
        request_.subtitle_stream_index = 3;
        request_.audio_track_index = 1;
        request_.generation = job_.Generation();
        const auto fingerprint = media_fingerprint::Get(movie_);
        ASSERT_NE(fingerprint, nullptr);
        movie_hash_ = fingerprint->movie_hash;
    }

    std::vector<DadoriZIUpdate> Updates() { return job_.TakeUpdates(); }
    // The status line's texts and colours as "colour:text".
    static std::vector<std::wstring> Statuses(const std::vector<DadoriZIUpdate>& updates) {
        std::vector<std::wstring> out;
        uint32_t colour = 0;
        for (const DadoriZIUpdate& u : updates) {
            if (u.control != "LDadoriZIStatus") continue;
            if (u.kind == DadoriZIUpdateKind::SetColour) colour = u.colour;
            if (u.kind == DadoriZIUpdateKind::SetText)
                out.push_back((colour == kStatusColourError     ? L"red:"
                               : colour == kStatusColourSuccess ? L"green:"
                                                                : L"info:") +
                              u.text);
        }
        return out;
    }

    test_support::TempDir dir_;
    test_support::FakeVoiceoverService service_;
    test_support::ScopedBaseUrl base_{VoiceoverServiceAddress(), service_.server().BaseUrl()};
    DadoriZIJob job_;
    test_support::voiceover::JobTestPlatform platform_{&job_, dir_.path().wstring()};
    ScopedWorkerPlatform scope_{&platform_};
    DadoriZIRequest request_;
    std::wstring movie_;
    std::string movie_hash_;
};

}  // namespace player_core
