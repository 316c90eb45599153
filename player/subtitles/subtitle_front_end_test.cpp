/*
 * Tests drive the player_core subtitle functions through a scripted host that answers from plain
 * fields and queues and writes one log line for nearly every action asked of it. A test sets up a
 * PlayerState and the host, pushes service updates where it needs them, calls a front-end
 * function, and compares the whole log, so both the calls and their order are checked. What the
 * log can't show, such as the pending offer or the started flags, is read from
 * subtitle_service_state. State and log persist within a test, so the log has to be emptied
 * between steps, while the table tests build a new state and host for each case.
 */
#include "player/subtitles/subtitle_front_end.h"

#include "player/state/player_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using player_core::NapiProjektRequest;
using player_core::PlayerState;
using player_core::SubtitleOfferKind;

// UTF-8 of the log's texts (they are all in the BMP).
std::string Narrow(const std::wstring& text) {
    // Builds the bytes by hand, so log lines compare equal to the UTF-8 literals in the
    // expectations without any platform conversion.
    std::string out;
    for (wchar_t wc : text) {
        const auto c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the or. For U+0142, 0x142 >> 6 is 5, giving 0xC5, and
            // 0x142 & 0x3F is 2, giving 0x82, so the letter becomes C5 82.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // The last branch takes everything from 0x800 up and has room for 16 bits: 4 in the
            // lead byte and 6 in each of the two that follow. This is why the input must stay in
            // the BMP.
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Scripted answers and a log of every call that matters, one line each.
class FakeHost final : public player_core::SubtitleHost {
public:
    uint64_t now = 0;
    // 90 minutes, well above the 20-minute limit, so only the cases that set a shorter length are
    // stopped by it.
    int64_t length_ms = 5'400'000;
    bool polish = false;
    // These switches are the return values of the start calls. They default to success, so a test
    // names only the refusal it is about. os_busy is separate from os_starts because a refused
    // start gets a different text when the service is busy.
    bool os_starts = true, os_busy = false, napi_installed = false, napi_check_starts = true;
    bool napi_download_starts = true, napi_upload_starts = true, n24_starts = true, n24_upload_starts = true;
    bool save_ok = true, load_ok = true;
    std::deque<napisy24::Update> napisy24_updates;
    std::deque<napiprojekt::Update> napiprojekt_updates;
    std::deque<opensubtitles::Update> opensubtitles_updates;
    std::vector<std::string> log;

    uint64_t NowMs() override { return now; }
    int64_t MediaLengthMs() override {
        // Logging the question shows how far an automatic run got: a log of just "length" means
        // the earlier gates passed and the length or the options then stopped it, while an empty
        // log means it stopped before.
        log.push_back("length");
        return length_ms;
    }
    bool IsUrl(const std::wstring& path) override { return path.find(L"://") != std::wstring::npos; }
    // An exact comparison is enough here, because the paths that should match are spelled
    // identically.
    bool SamePath(const std::wstring& a, const std::wstring& b) override { return a == b; }
    bool PolishServicesEnabled() override { return polish; }
    std::wstring LocalizedText(const char* key, const wchar_t* fallback) override {
        // Key and fallback are joined with a bar, so an expectation checks both at once, as in
        // "NoInternet|Brak...". Widening the key char by char works because keys are ASCII.
        return std::wstring(key, key + std::char_traits<char>::length(key)) + L"|" + fallback;
    }
    void ShowOsdText(const std::wstring& text) override { log.push_back("osd " + Narrow(text)); }
    void ShowSubtitlesFoundNotice(bool show) override { log.push_back(show ? "notice show" : "notice hide"); }
    bool LoadSubtitleFile(const std::wstring& path) override {
        // The line is written before the result is returned, so a failed load appears in the log
        // too; the other scripted calls that can fail do the same.
        log.push_back("load " + Narrow(path));
        return load_ok;
    }
    void RefreshAfterSubtitleLoad() override { log.push_back("refresh"); }
    bool SaveDownloadedSubtitle(const std::wstring& media_path, const std::wstring& extension,
                                const std::vector<uint8_t>& data, std::wstring* saved_path) override {
        // The bytes are appended as text, which is why the tests use one-letter payloads such as
        // 'n': the log then proves which data was saved.
        log.push_back("save " + Narrow(media_path) + " " + Narrow(extension) + " " +
                      std::string(data.begin(), data.end()));
        // A failed save leaves saved_path untouched. Otherwise the movie's extension is swapped:
        // D:\Films\Movie.mkv with .srt gives D:\Films\Movie.srt, the path the later load is
        // expected to use.
        if (!save_ok) return false;
        *saved_path = media_path.substr(0, media_path.rfind(L'.')) + extension;
        return true;
    }
    bool StartOpenSubtitlesSearch(bool automatic, bool download_first) override {
        log.push_back(std::string("os search ") + (automatic ? "auto" : "menu") + (download_first ? " first" : ""));
        return os_starts;
    }
    bool StartOpenSubtitlesDownload(const opensubtitles::Result& result) override {
        log.push_back("os download " + Narrow(result.zip_link));
        // Search and download share os_starts, so a test that refuses one refuses the other until
        // it sets the flag back.
        return os_starts;
    }
    bool IsOpenSubtitlesBusy() override { return os_busy; }
    bool IsNapiProjektInstalled() override { return napi_installed; }
    bool StartNapiProjektCheck() override {
        log.push_back("napi check");
        return napi_check_starts;
    }
    bool StartNapiProjektDownload() override {
        log.push_back("napi program download");
        return napi_download_starts;
    }
    bool StartNapiProjektUpload() override {
        log.push_back("napi program upload");
        return napi_upload_starts;
    }
    bool StartNapisy24Download(bool automatic) override {
        log.push_back(std::string("n24 download ") + (automatic ? "auto" : "menu"));
        return n24_starts;
    }
    bool StartNapisy24Upload() override {
        log.push_back("n24 upload");
        return n24_upload_starts;
    }
    bool TakeNapisy24Update(napisy24::Update* out) override { return Take(napisy24_updates, out); }
    bool TakeNapiProjektUpdate(napiprojekt::Update* out) override { return Take(napiprojekt_updates, out); }
    bool TakeOpenSubtitlesUpdate(opensubtitles::Update* out) override { return Take(opensubtitles_updates, out); }

    // Returns the lines so far and leaves the log empty, so the next expectation sees only what
    // happened since. Reading log directly, as the table tests do, is enough when the host is used
    // for one step.
    std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

private:
    // One queue pop for all three services, keeping the host's contract: an empty queue gives
    // false and leaves out alone, which is what ends a caller's polling. Updates come out in the
    // order they were pushed.
    template <typename T>
    static bool Take(std::deque<T>& queue, T* out) {
        if (queue.empty()) return false;
        *out = std::move(queue.front());
        queue.pop_front();
        return true;
    }
};

using Log = std::vector<std::string>;

const std::wstring kMovie = L"D:\\Films\\Movie.mkv";

// Gives each test a local movie with its tracks read, opened exactly 3000 ms ago, so an automatic
// run is allowed from the first Tick. GoogleTest builds a new fixture per test, so nothing carries
// over.
class SubtitleFrontEnd : public ::testing::Test {
protected:
    SubtitleFrontEnd() {
        state.current_path = kMovie;
        state.tracks_known = 1;
        state.media_open_tick = 10'000;
        // 13'000 - 10'000 is 3000 ms, the first moment the automatic search may start; one
        // millisecond less is the 12'999 case below.
        host.now = 13'000;
    }
    void Tick() { player_core::RunAutomaticSubtitleServices(&state, host); }

    PlayerState state;
    FakeHost host;
};

TEST_F(SubtitleFrontEnd, AutomaticSearchGates) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture; they get the case's
        // state and host as arguments.
        void (*set)(PlayerState&, FakeHost&);
        Log expected;
    };
    const Log search = {"length", "os search auto"};
    // Each case changes one condition from a state that does search, so a failure points at a
    // single gate. The length limit is strict: 1'200'000 ms is refused and 1'200'001 is accepted.
    // The Polish services are off here, which leaves OpenSubtitles as the only one that can start.
    const Case cases[] = {
        {"long local film", [](PlayerState&, FakeHost&) {}, search},
        {"20 minutes exactly", [](PlayerState&, FakeHost& h) { h.length_ms = 1'200'000; }, {"length"}},
        {"20 minutes and 1 ms", [](PlayerState&, FakeHost& h) { h.length_ms = 1'200'001; }, search},
        {"2999 ms after opening", [](PlayerState&, FakeHost& h) { h.now = 12'999; }, {}},
        {"a URL", [](PlayerState& s, FakeHost&) { s.current_path = L"http://host/movie.mkv"; }, {}},
        {"audio only", [](PlayerState& s, FakeHost&) { s.audio_only = 1; }, {}},
        {"tracks not read", [](PlayerState& s, FakeHost&) { s.tracks_known = 0; }, {}},
        {"nothing open", [](PlayerState& s, FakeHost&) { s.current_path.clear(); }, {}},
        {"camera recording", [](PlayerState& s, FakeHost&) { s.current_path = L"D:\\DCIM\\GOPR1234.MP4"; }, {}},
        {"subtitle file", [](PlayerState& s, FakeHost&) { s.subtitle_file = L"D:\\Films\\Movie.srt"; }, {}},
        {"selected track",
         [](PlayerState& s, FakeHost&) {
             s.subtitle_tracks.resize(1);
             // The track has to be selected to block the search, which is why resizing the list
             // alone isn't the case.
             s.subtitle_tracks[0].selected = true;
         },
         {}},
        {"subtitles off",
         [](PlayerState& s, FakeHost&) {
             s.subtitle_file = L"D:\\Films\\Movie.srt";
             // With subtitles switched off, the file no longer counts as active, so the search
             // runs although subtitle_file is set.
             s.subtitles_off = 1;
         },
         search},
        {"CSubOS2 downloads first", [](PlayerState& s, FakeHost&) { s.settings.CSubOS2 = true; },
         {"length", "os search auto first"}},
        {"CSubOS off", [](PlayerState& s, FakeHost&) { s.settings.CSubOS = false; }, {"length"}},
    };
    for (const Case& c : cases) {
        PlayerState s;
        s.current_path = kMovie;
        s.tracks_known = 1;
        s.media_open_tick = 10'000;
        FakeHost h;
        h.now = 13'000;
        // Applied after the defaults, so a case can override any of them, including the clock and
        // the path.
        c.set(s, h);
        player_core::RunAutomaticSubtitleServices(&s, h);
        EXPECT_EQ(h.log, c.expected) << c.name;
    }
}

// With the default options the order is Napisy24, NapiProjekt, OpenSubtitles. The tick starts the
// first, and each failure that is applied starts the next one that hasn't run yet.
TEST_F(SubtitleFrontEnd, FallBackChainRunsEachServiceOnceAndStopsWithSubtitles) {
    host.polish = true;
    Tick();
    EXPECT_EQ(host.TakeLog(), (Log{"length", "n24 download auto"}));
    Tick();  // started: nothing again
    // Not even the length is asked again once a service has started.
    EXPECT_EQ(host.TakeLog(), Log{});

    // The fields are type, media, extension, saved path, data and the automatic flag. With the
    // flag true the failure shows no text and only moves the chain on; Napisy24Answers covers the
    // texts for false.
    host.napisy24_updates.push_back({napisy24::UpdateType::NotFound, kMovie, {}, {}, {}, true});
    player_core::ApplyNapisy24Updates(&state, host);
    EXPECT_EQ(host.TakeLog(), Log{"napi check"});

    // Failed moves the chain on just as NotFound does. NapiProjekt updates carry no automatic
    // flag.
    host.napiprojekt_updates.push_back({napiprojekt::UpdateType::Failed, kMovie, {}});
    player_core::ApplyNapiProjektUpdates(&state, host);
    EXPECT_EQ(host.TakeLog(), Log{"os search auto"});

    // A second failure of each service starts nothing more.
    host.napisy24_updates.push_back({napisy24::UpdateType::Failed, kMovie, {}, {}, {}, true});
    host.napiprojekt_updates.push_back({napiprojekt::UpdateType::NotFound, kMovie, {}});
    player_core::ApplyNapisy24Updates(&state, host);
    player_core::ApplyNapiProjektUpdates(&state, host);
    // The tick must stay quiet as well: the started flags outlive the failures, so the chain
    // doesn't begin again for this movie.
    Tick();
    EXPECT_EQ(host.TakeLog(), Log{});
}

TEST_F(SubtitleFrontEnd, FallBackFollowsTheOptions) {
    struct Case {
        const char* name;
        // The first three switch the services' options; subtitles says whether a file becomes
        // active before the answer is applied.
        bool napisy24, napi, os, subtitles;
        Log first;  // the tick
        Log after;  // after an automatic NotFound of the first service
    };
    // A disabled service is skipped, not waited for: with NapiProjekt off, a Napisy24 failure goes
    // straight to OpenSubtitles. In the last case every service is on, but the arrived subtitles
    // end the chain.
    const Case cases[] = {
        {"Napisy24 then OpenSubtitles", true, false, true, false, {"length", "n24 download auto"}, {"os search auto"}},
        {"NapiProjekt first", false, true, true, false, {"length", "napi check"}, {"os search auto"}},
        {"OpenSubtitles alone", false, false, true, false, {"length", "os search auto"}, {}},
        {"nothing on", false, false, false, false, {"length"}, {}},
        {"subtitles arrived", true, true, true, true, {"length", "n24 download auto"}, {}},
    };
    for (const Case& c : cases) {
        PlayerState s;
        s.current_path = kMovie;
        s.tracks_known = 1;
        s.settings.CSubNapisy24Check = c.napisy24;
        s.settings.CSubNapiCheck = c.napi;
        s.settings.CSubOS = c.os;
        FakeHost h;
        h.polish = true;
        // media_open_tick keeps its default, so a clock of 3000 is enough to pass the 3-second
        // gate.
        h.now = 3000;
        player_core::RunAutomaticSubtitleServices(&s, h);
        EXPECT_EQ(h.TakeLog(), c.first) << c.name;
        // Must come after the run and before the answer: set earlier, it would have blocked the
        // first search and the case would test another gate.
        if (c.subtitles) s.subtitle_file = L"D:\\Films\\Movie.srt";
        if (c.napisy24) {
            h.napisy24_updates.push_back({napisy24::UpdateType::NotFound, kMovie, {}, {}, {}, true});
            player_core::ApplyNapisy24Updates(&s, h);
        } else {
            // Also used for the two cases where NapiProjekt didn't start. Its failure must then
            // start nothing, because OpenSubtitles either has already run or is switched off.
            h.napiprojekt_updates.push_back({napiprojekt::UpdateType::NotFound, kMovie, {}});
            player_core::ApplyNapiProjektUpdates(&s, h);
        }
        EXPECT_EQ(h.TakeLog(), c.after) << c.name;
    }
}

TEST_F(SubtitleFrontEnd, ARefusedStartIsTriedAgainNextTick) {
    host.os_starts = false;
    Tick();
    // The flag records a successful start, not an attempt; setting it on a refusal would leave
    // this movie without a search.
    EXPECT_FALSE(state.subtitle_service_state.opensubtitles_search_started);
    host.os_starts = true;
    // Drops the lines of the refused attempt, which would otherwise be counted with those of the
    // second.
    host.TakeLog();
    Tick();
    EXPECT_EQ(host.TakeLog(), (Log{"length", "os search auto"}));
    EXPECT_TRUE(state.subtitle_service_state.opensubtitles_search_started);
}

TEST_F(SubtitleFrontEnd, UploadsAfterAMinuteAreExclusiveAndApplyToCameraNames) {
    // A camera name like this stops the automatic search, but uploads must still work for it.
    state.current_path = L"D:\\DCIM\\IMG_1234.MOV";
    state.subtitle_file = L"D:\\DCIM\\IMG_1234.srt";
    host.polish = true;
    // 69'999 - 10'000 is 59'999 ms, one short of the minute; 70'000 below reaches it exactly. The
    // active subtitle file keeps the search out of the log.
    host.now = 69'999;
    Tick();
    EXPECT_EQ(host.TakeLog(), Log{});
    host.now = 70'000;
    // Both uploads are now possible, since the Napisy24 one is on by default and the program is
    // installed. Only one may start.
    state.settings.CSubNapiUpl = true;
    host.napi_installed = true;
    Tick();
    EXPECT_EQ(host.TakeLog(), Log{"n24 upload"});  // Napisy24 wins
    // The loser isn't started on a later tick either.
    Tick();
    EXPECT_EQ(host.TakeLog(), Log{});

    // A new state is needed because the first one has already done its upload. With Napisy24's
    // upload off, the same conditions choose NapiProjekt.
    PlayerState s;
    s.current_path = L"D:\\DCIM\\IMG_1234.MOV";
    s.subtitle_file = L"D:\\DCIM\\IMG_1234.srt";
    s.tracks_known = 1;
    s.settings.CSubNapisy24Upl = false;
    s.settings.CSubNapiUpl = true;
    player_core::RunAutomaticSubtitleServices(&s, host);
    EXPECT_EQ(host.TakeLog(), Log{"napi program upload"});  // silent
    EXPECT_TRUE(s.subtitle_service_state.napiprojekt_upload_started);
    // The automatic upload records its request as the menu actions do.
    EXPECT_EQ(s.subtitle_service_state.napiprojekt_request, NapiProjektRequest::Upload);
}

TEST_F(SubtitleFrontEnd, UpdatesForAnotherMediaAreIgnored) {
    const std::wstring other = L"D:\\Films\\Other.mkv";
    host.napisy24_updates.push_back({napisy24::UpdateType::Offered, other, L".srt", {}, {'x'}, true});
    host.napiprojekt_updates.push_back({napiprojekt::UpdateType::Found, other, {'x'}});
    // The fields are type, media, results, link, extension, data, result index and the automatic
    // flag.
    opensubtitles::Update search{opensubtitles::UpdateType::SearchFinished, other, {{}}, {}, {}, {}, 0, false};
    host.opensubtitles_updates.push_back(search);
    // Switched on so that the foreign path is the only reason left to ignore these updates.
    host.polish = true;
    player_core::ApplyNapisy24Updates(&state, host);
    player_core::ApplyNapiProjektUpdates(&state, host);
    player_core::ApplyOpenSubtitlesUpdates(&state, host);
    // An empty log also proves that the updates were dropped without starting a fallback service.
    EXPECT_EQ(host.TakeLog(), Log{});
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::None);
    EXPECT_TRUE(state.subtitle_service_state.opensubtitles_results.empty());
}

TEST_F(SubtitleFrontEnd, OffersOfEachKindAndTheirAcceptance) {
    host.polish = true;
    // Carries .ass, so the .srt checked after the next update shows that the extension was
    // replaced along with the kind.
    host.napisy24_updates.push_back({napisy24::UpdateType::Offered, kMovie, L".ass", {}, {'a'}, true});
    player_core::ApplyNapisy24Updates(&state, host);
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::Napisy24);
    EXPECT_EQ(host.TakeLog(), Log{"notice show"});

    host.napiprojekt_updates.push_back({napiprojekt::UpdateType::Found, kMovie, {'n'}});
    player_core::ApplyNapiProjektUpdates(&state, host);  // replaces the earlier offer
    // A NapiProjekt update has no extension of its own; the front end supplies .srt.
    EXPECT_EQ(state.subtitle_service_state.offer_extension, L".srt");
    host.TakeLog();

    host.save_ok = false;  // a failed save keeps the offer
    player_core::AcceptFoundSubtitles(&state, host);
    // A failed save ends the acceptance before the load, so no load line follows and the notice
    // isn't hidden.
    EXPECT_EQ(host.TakeLog(), (Log{"save D:\\Films\\Movie.mkv .srt n", "osd FileWriteError|Błąd zapisu do pliku!"}));
    host.save_ok = true;
    host.load_ok = false;  // and so does a failed load
    player_core::AcceptFoundSubtitles(&state, host);
    // Index 2 because save and load are logged first. The error text takes the place of the
    // refresh.
    EXPECT_EQ(host.TakeLog()[2], "osd SubtitleLoadError|Nie udało się wczytać napisów");
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::NapiProjekt);
    host.load_ok = true;
    player_core::AcceptFoundSubtitles(&state, host);
    // The full order of an acceptance: save, load, refresh, and only then the notice is hidden and
    // success is shown. The bytes are still 'n', so the two failures left the offer data intact.
    EXPECT_EQ(host.TakeLog(), (Log{"save D:\\Films\\Movie.mkv .srt n", "load D:\\Films\\Movie.srt", "refresh",
                                   "notice hide", "osd NapiProjekt: SubtitleDownloaded|napisy pobrane"}));
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::None);
    EXPECT_TRUE(state.subtitle_service_state.offer_data.empty());
    player_core::AcceptFoundSubtitles(&state, host);  // nothing left
    // Accepting without an offer does nothing at all, so a repeated command can't save the file
    // twice.
    EXPECT_EQ(host.TakeLog(), Log{});
}

TEST_F(SubtitleFrontEnd, OpenSubtitlesOfferDownloadAndSource) {
    opensubtitles::Result result;
    result.zip_link = L"http://127.0.0.1/zip/1";
    // The search result has to be queued ahead of the offers, since an offer names its result only
    // by index into that list. One apply call drains all three updates in this order.
    host.opensubtitles_updates.push_back({opensubtitles::UpdateType::SearchFinished, kMovie, {result}, {}, {}, {}, 0, true});
    host.opensubtitles_updates.push_back({opensubtitles::UpdateType::ResultOffered, kMovie, {}, {}, {}, {}, 0, true});
    host.opensubtitles_updates.push_back({opensubtitles::UpdateType::ResultOffered, kMovie, {}, {}, {}, {}, 1, true});
    player_core::ApplyOpenSubtitlesUpdates(&state, host);
    EXPECT_EQ(host.TakeLog(), Log{"notice show"});  // automatic: silent; index 1 out of range
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::OpenSubtitlesResult);

    host.os_starts = false;
    // Refused because a download is running: the user is told so, and the offer and its notice
    // stay for the next try.
    host.os_busy = true;
    player_core::AcceptFoundSubtitles(&state, host);
    EXPECT_EQ(host.TakeLog(), (Log{"os download http://127.0.0.1/zip/1", "osd OpenSubSearching|OpenSubtitles: trwa pobieranie"}));
    host.os_starts = true;
    player_core::AcceptFoundSubtitles(&state, host);
    EXPECT_EQ(host.TakeLog(), (Log{"os download http://127.0.0.1/zip/1", "notice hide"}));
    // Unlike the other kinds, this offer holds no bytes yet. Accepting it only starts the
    // download, and the notice is hidden as soon as that start succeeds.
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::OpenSubtitlesResult);  // until Downloaded

    // Brings the bytes and the link they came from. It isn't automatic, so it is saved and loaded
    // at once instead of being offered.
    host.opensubtitles_updates.push_back(
        {opensubtitles::UpdateType::Downloaded, kMovie, {}, result.zip_link, L".srt", {'s'}, 0, false});
    player_core::ApplyOpenSubtitlesUpdates(&state, host);
    EXPECT_EQ(host.TakeLog(), (Log{"save D:\\Films\\Movie.mkv .srt s", "load D:\\Films\\Movie.srt", "refresh",
                                   "notice hide", "osd OpenSubDownloaded|OpenSubtitles: napisy pobrane!"}));
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::None);
    // The key is the saved file's path and the value the download link, so a loaded file can be
    // traced to its result.
    EXPECT_EQ(state.subtitle_service_state.downloaded_subtitle_sources.at(L"D:\\Films\\Movie.srt"), result.zip_link);
}

// An automatic find must not disturb someone who already has subtitles: none of the three services
// may raise a notice or store an offer.
TEST_F(SubtitleFrontEnd, OffersWhileSubtitlesAreActive) {
    state.subtitle_file = L"D:\\Films\\Movie.srt";
    host.polish = true;
    opensubtitles::Result result;
    result.zip_link = L"z";
    host.opensubtitles_updates.push_back({opensubtitles::UpdateType::SearchFinished, kMovie, {result}, {}, {}, {}, 0, true});
    host.opensubtitles_updates.push_back({opensubtitles::UpdateType::ResultOffered, kMovie, {}, {}, {}, {}, 0, true});
    player_core::ApplyOpenSubtitlesUpdates(&state, host);
    host.napisy24_updates.push_back({napisy24::UpdateType::Offered, kMovie, L".srt", {}, {'x'}, true});
    player_core::ApplyNapisy24Updates(&state, host);
    host.napiprojekt_updates.push_back({napiprojekt::UpdateType::Found, kMovie, {'x'}});
    player_core::ApplyNapiProjektUpdates(&state, host);
    EXPECT_EQ(host.TakeLog(), Log{});
    EXPECT_EQ(state.subtitle_service_state.offer_kind, SubtitleOfferKind::None);
    EXPECT_EQ(state.subtitle_service_state.opensubtitles_results.size(), 1u);  // still listed

    // A check from the menu is offered anyway, and ends the request.
    host.polish = false;
    // The program isn't installed, so the menu command falls back to the online check. The request
    // is remembered as coming from the menu, which is what lets its answer through despite the
    // active subtitles.
    EXPECT_TRUE(player_core::DownloadNapiProjektSubtitles(&state, host));
    host.napiprojekt_updates.push_back({napiprojekt::UpdateType::Found, kMovie, {'x'}});
    player_core::ApplyNapiProjektUpdates(&state, host);
    EXPECT_EQ(host.TakeLog(),
              (Log{"napi check", "osd OpenSubSearching|NapiProjekt: wyszukiwanie napisów...", "notice show"}));
    // Both fields must be cleared, or a later automatic answer would be treated as one the user
    // asked for.
    EXPECT_EQ(state.subtitle_service_state.napiprojekt_request, NapiProjektRequest::None);
    EXPECT_FALSE(state.subtitle_service_state.napiprojekt_from_menu);
}

// Answers to a download from the menu, where each outcome tells the user something. Saved already
// names a file and is only loaded, while Downloaded brings bytes that are saved first. A failed
// load skips the refresh.
TEST_F(SubtitleFrontEnd, Napisy24Answers) {
    struct Case {
        napisy24::Update update;
        bool load_ok;
        Log expected;
    };
    const Case cases[] = {
        {{napisy24::UpdateType::Saved, kMovie, {}, L"D:\\Films\\Movie.srt", {}, false}, true,
         {"load D:\\Films\\Movie.srt", "refresh", "osd SubtitleDownloaded|Napisy pobrane"}},
        {{napisy24::UpdateType::Saved, kMovie, {}, L"D:\\Films\\Movie.srt", {}, false}, false,
         {"load D:\\Films\\Movie.srt", "osd SubtitleLoadError|Nie udało się wczytać napisów"}},
        {{napisy24::UpdateType::Downloaded, kMovie, L".srt", {}, {'d'}, false}, true,
         {"save D:\\Films\\Movie.mkv .srt d", "load D:\\Films\\Movie.srt", "refresh",
          "osd SubtitleDownloaded|Napisy pobrane"}},
        {{napisy24::UpdateType::SaveFailed, kMovie, {}, {}, {}, false}, true, {"osd FileWriteError|Błąd zapisu do pliku!"}},
        {{napisy24::UpdateType::NotFound, kMovie, {}, {}, {}, false}, true, {"osd SubtitleNotFound|Nie znaleziono napisów"}},
        {{napisy24::UpdateType::Failed, kMovie, {}, {}, {}, false}, true, {"osd NoInternet|Brak połączenia z internetem!"}},
    };
    for (const Case& c : cases) {
        PlayerState s;
        s.current_path = kMovie;
        FakeHost h;
        h.load_ok = c.load_ok;
        h.napisy24_updates.push_back(c.update);
        player_core::ApplyNapisy24Updates(&s, h);
        // The enum's number labels the case, as the table has no names.
        EXPECT_EQ(h.log, c.expected) << static_cast<int>(c.update.type);
        EXPECT_EQ(s.subtitle_service_state.offer_kind, SubtitleOfferKind::None);
    }
}

TEST_F(SubtitleFrontEnd, MenuTexts) {
    struct Case {
        const char* name;
        void (*set)(PlayerState&, FakeHost&);
        // The lambdas below capture nothing, so they convert to this pointer. They also fix the
        // extra arguments, such as result index 0, to give all commands one signature.
        bool (*run)(PlayerState*, FakeHost&);
        Log expected;
    };
    const auto search = [](PlayerState* s, FakeHost& h) { return player_core::SearchOpenSubtitles(s, h); };
    const auto download = [](PlayerState* s, FakeHost& h) { return player_core::DownloadOpenSubtitlesResult(s, h, 0); };
    const auto napi = [](PlayerState* s, FakeHost& h) { return player_core::DownloadNapiProjektSubtitles(s, h); };
    const auto upload = [](PlayerState* s, FakeHost& h) { return player_core::UploadNapiProjektSubtitles(s, h, true); };
    const auto with_result = [](PlayerState& s, FakeHost&) {
        s.subtitle_service_state.opensubtitles_results.resize(1);
        s.subtitle_service_state.opensubtitles_results[0].zip_link = L"z";
        // A result can be downloaded only while its list belongs to the open movie, so the path
        // must be set with the list; the "another media" case shows that a mismatch does nothing.
        s.subtitle_service_state.opensubtitles_results_media_path = s.current_path;
    };
    // A refused start is explained by its cause: busy repeats a progress text, otherwise an error
    // is shown. The upload cases also fix an order: with neither subtitles nor the program
    // present, the missing subtitles are reported first.
    const Case cases[] = {
        {"search started", [](PlayerState&, FakeHost&) {}, search,
         {"os search menu", "osd OpenSubSearching|OpenSubtitles: wyszukiwanie..."}},
        {"search busy", [](PlayerState&, FakeHost& h) { h.os_starts = false, h.os_busy = true; }, search,
         {"os search menu", "osd OpenSubSearching|OpenSubtitles: wyszukiwanie..."}},
        {"search refused", [](PlayerState&, FakeHost& h) { h.os_starts = false; }, search,
         {"os search menu", "osd PlayVideoFirst|Najpierw uruchom film"}},
        {"result started", with_result, download, {"os download z", "osd OpenSubSearching|OpenSubtitles: wyszukiwanie..."}},
        {"result busy",
         [](PlayerState& s, FakeHost& h) {
             s.subtitle_service_state.opensubtitles_results.resize(1);
             s.subtitle_service_state.opensubtitles_results_media_path = s.current_path;
             // The result here has an empty link, so the expected log line ends with the space
             // after "download".
             h.os_starts = false, h.os_busy = true;
         },
         download, {"os download ", "osd OpenSubSearching|OpenSubtitles: trwa pobieranie"}},
        {"result refused",
         [](PlayerState& s, FakeHost& h) {
             s.subtitle_service_state.opensubtitles_results.resize(1);
             s.subtitle_service_state.opensubtitles_results_media_path = s.current_path;
             h.os_starts = false;
         },
         download, {"os download ", "osd ConnectionError|Problem z połączeniem, spróbuj ponownie później..."}},
        {"result of another media",
         [](PlayerState& s, FakeHost&) {
             s.subtitle_service_state.opensubtitles_results.resize(1);
             s.subtitle_service_state.opensubtitles_results_media_path = L"other";
         },
         download, {}},
        {"napi program", [](PlayerState&, FakeHost& h) { h.napi_installed = true; }, napi, {"napi program download"}},
        {"napi program refused", [](PlayerState&, FakeHost& h) { h.napi_installed = true, h.napi_download_starts = false; },
         napi, {"napi program download", "osd ProgramStartError|Nie udało się uruchomić programu pomocniczego"}},
        {"napi check refused", [](PlayerState&, FakeHost& h) { h.napi_check_starts = false; }, napi,
         {"napi check", "osd ConnectionError|Problem z połączeniem, spróbuj ponownie później..."}},
        {"napi without media", [](PlayerState& s, FakeHost&) { s.current_path.clear(); }, napi,
         {"osd NoMediaFile|Brak otwartego filmu"}},
        {"upload without subtitles", [](PlayerState&, FakeHost&) {}, upload,
         {"osd NoSubtitlesUpload|Brak napisów do wysłania"}},
        {"upload not installed", [](PlayerState& s, FakeHost&) { s.subtitle_file = L"s.srt"; }, upload,
         {"osd NapiNotFound|Nie znaleziono NapiProjektu"}},
        {"upload refused",
         [](PlayerState& s, FakeHost& h) {
             s.subtitle_file = L"s.srt";
             h.napi_installed = true, h.napi_upload_starts = false;
         },
         upload, {"napi program upload", "osd ProgramStartError|Nie udało się uruchomić programu pomocniczego"}},
    };
    for (const Case& c : cases) {
        PlayerState s;
        s.current_path = kMovie;
        FakeHost h;
        c.set(s, h);
        // The returned bool is dropped; the log alone decides these cases.
        c.run(&s, h);
        EXPECT_EQ(h.log, c.expected) << c.name;
    }
    FakeHost h;
    // A null state must give false before the host is used, which the empty log confirms.
    EXPECT_FALSE(player_core::SearchOpenSubtitles(nullptr, h));
    EXPECT_FALSE(player_core::UploadNapiProjektSubtitles(nullptr, h, true));
    EXPECT_TRUE(h.log.empty());
}

TEST_F(SubtitleFrontEnd, ResetKeepsTheNoticeTimeAndTrackChoice) {
    auto& service = state.subtitle_service_state;
    service.offer_kind = SubtitleOfferKind::Napisy24;
    service.offer_data = {'x'};
    // The one field set here that must survive the reset; everything else has to return to its
    // empty value.
    service.subtitles_notice_until = 99;
    service.opensubtitles_search_started = service.napisy24_search_started = true;
    service.napiprojekt_request = NapiProjektRequest::Download;
    service.napiprojekt_deadline = 5;
    service.opensubtitles_results.resize(2);
    service.downloaded_subtitle_sources[L"a"] = L"b";
    // Also hides the notice, since it would otherwise point to an offer that no longer exists.
    player_core::ResetSubtitleServiceState(&state, host);
    EXPECT_EQ(host.TakeLog(), Log{"notice hide"});
    EXPECT_EQ(service.offer_kind, SubtitleOfferKind::None);
    EXPECT_TRUE(service.offer_data.empty());
    EXPECT_EQ(service.subtitles_notice_until, 99u);
    EXPECT_FALSE(service.opensubtitles_search_started || service.napisy24_search_started);
    EXPECT_EQ(service.napiprojekt_request, NapiProjektRequest::None);
    EXPECT_EQ(service.napiprojekt_deadline, 0u);
    EXPECT_TRUE(service.opensubtitles_results.empty() && service.downloaded_subtitle_sources.empty());

    state.subtitle_file = L"x.srt";
    // "none" drops the file and the track name together and records that subtitles are off, the
    // flag that lets an automatic search run again.
    player_core::SetSubtitleTrackChoice(&state, "none");
    EXPECT_TRUE(state.subtitle_file.empty() && state.subtitle_track_name.empty() && state.subtitles_off);
    // Choosing a track by name must clear the off flag, or the choice would have no effect on the
    // gates above.
    player_core::SetSubtitleTrackChoice(&state, "spu/2");
    EXPECT_EQ(state.subtitle_track_name, "spu/2");
    EXPECT_FALSE(state.subtitles_off);
    // A null state has to be accepted; the test passes if this call returns.
    player_core::SetSubtitleTrackChoice(nullptr, "none");
}

}  // namespace
