// Narration creation in the real player: the get button on the voice-over
// tab with a subtitle file beside the film, the confirmation answered Yes,
// and the voice-over service's fake on loopback accepting the job and
// answering with the narration. Without insert-audio-track the narrator
// plays it from a temporary file; with it the rebuilt film opens. A long
// film the account owns a narration of shows the voice-over notice.

#include "player/app/program_e2e.h"

#include "test_support/fake_voiceover_service.h"
#include "test_support/temp_dir.h"

#include <windows.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace player_client;
using test_support::ReadAll;
using test_support::TempDir;

namespace {

const char kCues[] = "1\r\n00:00:00,500 --> 00:00:02,000\r\nDzien dobry\r\n\r\n"
                     "2\r\n00:00:02,500 --> 00:00:04,000\r\nDo widzenia\r\n\r\n";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class VoiceoverJobsProgram : public PlayerProgramTest {
protected:
    void TearDown() override {
        player_.reset();  // ended if still running, before the settings go
        PlayerProgramTest::TearDown();
    }

    // The film (a copy of `source` named `name`) with the cues beside it,
    // and the fake scripted to accept the job and answer with the
    // stand-in's narration.
    void Prepare(const fs::path& source, const std::wstring& name) {
        movie_ = dir_.path() / name;
        fs::copy_file(source, movie_);
        dir_.Write(movie_.stem().wstring() + L".srt", kCues);
        narration_ = ReadAll(StandinMedia() / L"narration.mp3");
        ASSERT_FALSE(narration_.empty());
        service_.Script("CheckAI.php", "user", std::vector<std::string>{"OK|1|2|0"});
        service_.Script("CheckAI.php", "TrackAI", std::vector<std::string>{"OK-0", "OK-2|" + narration_});
        service_.Script("CheckAI_Send.php", "", std::vector<std::string>{"OK"});
    }

    void Start() {
        player_ = std::make_unique<Player>(VariantPlayer(), movie_,
                                           Environment{{L"DEVUROROV_E2E_VOICEOVER_BASE", Wide(service_.server().BaseUrl())}});
        ASSERT_TRUE(player_->started());
        window_ = player_->WaitForMainWindow();
        ASSERT_NE(window_, nullptr);
        const std::string srt = movie_.stem().string() + ".srt";
        ASSERT_TRUE(WaitForReport([&](const nlohmann::json& now) {
            return now.value("playing", false) && EndsWith(now.value("subtitle_file", std::string()), "\\" + srt);
        })) << report_.dump();
    }

    bool WaitForReport(const std::function<bool(const nlohmann::json&)>& done, DWORD ms = 20000) {
        return WaitFor([&] {
            report_ = controller_.Report(window_);
            return done(report_);
        }, ms);
    }

    // Opens the voice-over tab, presses the get button and answers the
    // confirmation Yes.
    void RequestNarration() {
        ASSERT_TRUE(RunMenuCommand(window_, "MNarrator"));
        HWND settings = player_->WaitForWindow(L"DEVUrorovSettingsWindow", nullptr, 10000);
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(WaitForReport([](const nlohmann::json& now) {
            return now.value("settings_tab", std::string()) == "TabDadoriZI" &&
                   now["settings_nodes"].contains("btnDadoriZIGet");
        }, 10000)) << report_.dump();
        const nlohmann::json& b = report_["settings_nodes"]["btnDadoriZIGet"];
        Click(settings, POINT{std::lround((b[0].get<double>() + b[2].get<double>()) / 2),
                              std::lround((b[1].get<double>() + b[3].get<double>()) / 2)});
        HWND box = player_->WaitForWindow(L"#32770", L"DEVUrorov", 20000);
        ASSERT_NE(box, nullptr) << "no confirmation; forms: " << FormNames() << "\n" << controller_.Report(window_).dump();
        PostMessageW(box, WM_COMMAND, IDYES, 0);
    }

    std::string FormNames() const {
        std::string names;
        for (const test_support::VoiceoverForm& form : service_.Forms())
            names += form.script + ":" + form.Field("w").value_or("") + " ";
        return names;
    }

    void Close() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        EXPECT_TRUE(player_->Exited(10000));
    }

    TempDir dir_;
    fs::path movie_;
    std::string narration_;
    test_support::FakeVoiceoverService service_;
    std::unique_ptr<Player> player_;
    HWND window_ = nullptr;
    Controller controller_;
    nlohmann::json report_;
};

TEST_F(VoiceoverJobsProgram, TheDownloadedNarrationPlaysBesideTheFilm) {
    // A film long enough to outlast the job under load (the sample ends in 12 s).
    ASSERT_NO_FATAL_FAILURE(Prepare(LongClip(), L"Film.mp4"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(RequestNarration());

    EXPECT_TRUE(WaitForReport([](const nlohmann::json& now) { return now.value("narrator_active", false); }))
        << report_.dump() << "\nforms: " << FormNames();
    EXPECT_EQ(report_.value("voiceover_status", std::string()), "Dadoriz AI file downloaded");
    const std::vector<test_support::VoiceoverForm> forms = service_.Forms();
    ASSERT_GE(forms.size(), 3u) << FormNames();
    EXPECT_EQ(forms[2].script, "CheckAI_Send.php") << FormNames();
    EXPECT_EQ(forms[2].Field("sf"), std::string(kCues)) << "the uploaded subtitles";
    // Only played: nothing written beside the film but its subtitles.
    EXPECT_FALSE(fs::exists(dir_.path() / L"Film_DEVUrorovAIVoice.mp3"));
    EXPECT_EQ(player_->WaitForWindow(L"#32770", L"DEVUrorov", 0), nullptr) << "a second box";
    Close();
}

TEST_F(VoiceoverJobsProgram, WithInsertAudioTrackTheRebuiltFilmOpens) {
    Seed("[Vorizu]\r\ncVorizuInsertAudioTrack=1\r\n");
    ASSERT_NO_FATAL_FAILURE(Prepare(StandinMedia() / L"film.mkv", L"Film.mkv"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(RequestNarration());

    EXPECT_TRUE(WaitForReport([](const nlohmann::json& now) {
        return EndsWith(now.value("path", std::string()), "\\Film_TTS.mkv") && now.value("playing", false);
    }, 60000)) << report_.dump() << "\nforms: " << FormNames();
    EXPECT_TRUE(fs::exists(dir_.path() / L"Film_TTS.mkv"));
    EXPECT_FALSE(report_.value("narrator_active", true)) << "the narration is in the film";
    Close();
}

TEST_F(VoiceoverJobsProgram, AnOwnedNarrationIsAnnouncedOnTheFilm) {
    constexpr size_t kVoiceoverFoundLayer = 13;
    Seed("[Vorizu]\r\neDadoriZIUserEmail=viewer@example.com\r\neDadoriZIUserCode=1234\r\n");
    movie_ = dir_.path() / L"Film.mp4";
    fs::copy_file(LongClip(), movie_);
    service_.Script("OwnedMovie.php", "", std::vector<std::string>{"OWNED|123|-1"});
    player_ = std::make_unique<Player>(
        VariantPlayer(), movie_, Environment{{L"DEVUROROV_E2E_VOICEOVER_BASE", Wide(service_.server().BaseUrl())}});
    ASSERT_TRUE(player_->started());
    window_ = player_->WaitForMainWindow();
    ASSERT_NE(window_, nullptr);

    EXPECT_TRUE(WaitForReport([&](const nlohmann::json& now) {
        return now.contains("layers") && now["layers"][kVoiceoverFoundLayer].get<bool>();
    })) << report_.dump() << "\nforms: " << FormNames();
    const std::vector<test_support::VoiceoverForm> forms = service_.Forms();
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms[0].script, "OwnedMovie.php");
    EXPECT_EQ(forms[0].Field("u"), "viewer@example.com") << forms[0].Names();
    Close();
}

}  // namespace
