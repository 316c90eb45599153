/*
 * Checks the two pure judging functions by table, and the worker against a scripted libVLC and a
 * platform that logs its calls. A typical worker test opens a media, requests a time, waits for
 * BeginFrameRequest, sets the fake player's time, fires a picture and reads the answer the
 * callback collected. The test thread plays both the UI thread and the video output thread, while
 * the worker runs its own real thread. Waits for that thread use real time, but the worker's time
 * limits run on a clock that moves only through Advance.
 */
#include "player/playback/preview_worker.h"

#include "player/playback/vlc_lib.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace player_core {
namespace {

using namespace std::chrono_literals;

// Real time, reached only when a wait fails, so its length does not slow a passing test.
constexpr auto kWaitLimit = 10s;

// Polls `done` until it holds or the limit passes.
bool WaitUntil(const std::function<bool()>& done) {
    // The condition is tested before the clock in each round, so one that already holds returns
    // without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Matches by prefix, so the opening bracket matters: "libvlc_media_player_new(" cannot match a
// longer function name, while a full call with its arguments counts only calls that begin with
// that text.
size_t CallCount(const std::string& prefix) {
    return fake_vlc::CallsStartingWith(prefix).size();
}

// Records the worker's calls; the clock moves only when the test says so.
class FakePlatform : public PreviewPlatform {
public:
    bool InitializeThread() override { return Record("InitializeThread"), true; }
    void UninitializeThread() override { Record("UninitializeThread"); }
    uint64_t NowMs() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    bool ToUtf8Path(const std::wstring& path, std::string* out) override {
        Record("ToUtf8Path");
        *out = vlc_lib::WideToUtf8(path);
        // An empty conversion is reported as failure, so an empty path gives false too.
        return !out->empty();
    }
    bool EnsureDevice() override {
        Record("EnsureDevice");
        // Record has already taken and released this mutex. It is not recursive, so locking before
        // Record would deadlock.
        std::lock_guard lock(mutex_);
        return device_ok_;
    }
    void AttachPlayer(libvlc_media_player_t*, std::function<void()> frame_arrived) override {
        std::lock_guard lock(mutex_);
        // The callback is stored and the call logged under one lock, so whoever sees the log entry
        // can also rely on the callback being there.
        frame_arrived_ = std::move(frame_arrived);
        RecordLocked("AttachPlayer");
    }
    void DetachPlayer() override {
        std::lock_guard lock(mutex_);
        // Fire reads the callback under the same mutex, so a Fire that starts after this finds
        // nothing to call.
        frame_arrived_ = nullptr;
        RecordLocked("DetachPlayer");
    }
    bool UseHardwareDecoding() override { return false; }
    void CancelFrameRequest() override { Record("CancelFrameRequest"); }
    void ResetForMedia() override { Record("ResetForMedia"); }
    void BeginFrameRequest() override { Record("BeginFrameRequest"); }
    void RejectFrame() override { Record("RejectFrame"); }
    bool AcceptFrame() override { return Record("AcceptFrame"), true; }
    void ConfigureMedia(libvlc_media_t*) override { Record("ConfigureMedia"); }
    void SetFrameSize(uint32_t width, uint32_t height) override {
        Record("SetFrameSize(" + std::to_string(width) + "x" + std::to_string(height) + ")");
    }
    PreviewPoll PollFrame() override {
        std::lock_guard lock(mutex_);
        // Polls are not logged, so Count cannot see them. The lock is needed because SetPoll may
        // change the value from another thread.
        return poll_;
    }
    bool GetSharedFrame(void** handle, int32_t* width, int32_t* height) override {
        // A marker that tests only compare. The size is fixed as well and does not follow SetPoll.
        if (handle) *handle = reinterpret_cast<void*>(0x1234);
        if (width) *width = 320;
        if (height) *height = 180;
        return true;
    }

    // Moves the clock without waking anybody: a time limit takes effect when the worker next reads
    // NowMs.
    void Advance(uint64_t ms) {
        std::lock_guard lock(mutex_);
        now_ += ms;
    }
    void SetDeviceOk(bool ok) {
        std::lock_guard lock(mutex_);
        device_ok_ = ok;
    }
    void SetPoll(PreviewPoll poll) {
        std::lock_guard lock(mutex_);
        poll_ = poll;
    }
    // The video output thread's report of a rendered picture.
    void Fire() {
        // Copied under the lock but called outside it, because the worker's handler calls back
        // into this platform, whose methods lock the same mutex. The handler runs on the calling
        // thread, so its judgement is done when Fire returns.
        std::function<void()> frame_arrived;
        {
            std::lock_guard lock(mutex_);
            frame_arrived = frame_arrived_;
        }
        if (frame_arrived) frame_arrived();
    }
    // Compares the whole entry, unlike CallCount, so SetFrameSize has to be asked for with its
    // numbers, as in "SetFrameSize(320x180)".
    size_t Count(const std::string& name) {
        std::lock_guard lock(mutex_);
        return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), name));
    }
    // Counts from the platform's creation, not from this call: to wait for a second seek, ask for
    // 2. Entries logged before the call count as well, so none can be missed.
    bool WaitCount(const std::string& name, size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] {
            return static_cast<size_t>(std::count(calls_.begin(), calls_.end(), name)) >= count;
        });
    }

private:
    void Record(const std::string& call) {
        std::lock_guard lock(mutex_);
        RecordLocked(call);
    }
    // The caller must hold mutex_. Methods that change state and log in one step use this
    // directly.
    void RecordLocked(const std::string& call) {
        calls_.push_back(call);
        changed_.notify_all();
    }

    // Guards the fields below, which both the worker thread and the test thread reach.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    uint64_t now_ = 100000;
    bool device_ok_ = true;
    // By default each poll reports a usable 320x180 picture, so a test calls SetPoll only for
    // other cases.
    PreviewPoll poll_{true, true, 320, 180};
    std::function<void()> frame_arrived_;
};

class Answers {
public:
    static void Callback(void* user_data, const PreviewFrame* frame) {
        auto* self = static_cast<Answers*>(user_data);
        std::lock_guard lock(self->mutex_);
        // Stores a copy, because the frame pointer is valid only during the callback.
        self->frames_.push_back(*frame);
        self->changed_.notify_all();
    }
    // `count` is the total since the start of the test, not the number of new answers.
    bool WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return frames_.size() >= count; });
    }
    // Returns a copy, so a test can go through it while the worker thread may still add answers.
    std::vector<PreviewFrame> Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PreviewFrame> frames_;
};

class PreviewWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears the script and the call log before anything is created. The tests name the first
        // player p1 and the first media m1, so nothing may carry over from an earlier test.
        fake_vlc::Reset();
        // 60 seconds in microseconds, so position 1 stands for a target of 60000 ms.
        fake_vlc::script().length_us = 60'000'000;
        instance_ = vlc_lib::CreateInstance();
        platform_ = std::make_shared<FakePlatform>();
        worker_ = PreviewWorker::Create(instance_, &Answers::Callback, &answers_, platform_);
    }
    void TearDown() override {
        // The worker goes before the instance its preview player lives on. Tests that destroy the
        // worker themselves set worker_ to null, which Destroy accepts.
        PreviewWorker::Destroy(worker_);
        vlc_lib::ReleaseInstance(instance_);
    }

    void Open() { PreviewWorker::SetMedia(worker_, L"C:\\media\\clip.mkv"); }

    // Requests and waits until the seek for it is issued.
    void RequestAndSeek(int64_t time_ms, int32_t id, double position = 0.0) {
        PreviewWorker::RequestFrame(worker_, time_ms, id, 320, 180, position);
        // The expected total grows by one per request, so each request must lead to a seek of its
        // own before the next is made. A failed ASSERT here leaves only this helper; the test
        // itself goes on.
        ASSERT_TRUE(platform_->WaitCount("BeginFrameRequest", ++seeks_));
    }

    // One picture showing `time_ms` reaches the worker.
    void Picture(int64_t time_ms) {
        // Milliseconds become microseconds, for example 5040 becomes 5040000. The time has to be
        // set before Fire, since the picture is judged by the player's time while Fire runs.
        fake_vlc::script().time_us = time_ms * 1000;
        platform_->Fire();
    }

    libvlc_instance_t* instance_ = nullptr;
    std::shared_ptr<FakePlatform> platform_;
    Answers answers_;
    PreviewWorker* worker_ = nullptr;
    // BeginFrameRequest calls expected so far. A test that requests without the helper but does
    // get a seek must raise it itself.
    size_t seeks_ = 0;
};

// --- Judging a picture --------------------------------------------------------

TEST(PreviewPictureMatchesTest, Table) {
    struct Case {
        const char* name;
        PreviewPictureFacts facts;
        bool matches;
    };
    // The facts are listed as target, current time, start and last accepted, each known flag
    // before its value. The row without a player time uses target 0: -1 is only 1 ms away, so the
    // distance rule alone would let it through.
    const Case cases[] = {
        {"1500 ms after the target", {true, 10000, 11500, false, 0, false, 0}, true},
        {"1501 ms after the target", {true, 10000, 11501, false, 0, false, 0}, false},
        {"1501 ms before the target", {true, 10000, 8499, false, 0, false, 0}, false},
        {"no player time", {true, 0, -1, false, 0, false, 0}, false},
        {"still the start time", {true, 10000, 9500, true, 9500, false, 0}, false},
        {"the start time is the target", {true, 9500, 9500, true, 9500, false, 0}, true},
        {"repeats the last accepted picture", {true, 10000, 9800, false, 0, true, 9800}, false},
        {"the last accepted picture is the target", {true, 9800, 9800, false, 0, true, 9800}, true},
        {"unknown target takes anything", {false, 0, -1, true, -1, true, -1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewPictureMatches(c.facts), c.matches);
    }
}

// One timing record goes through all the calls, so their order matters. The count rises at 401 ms
// and stays 1 at 900 and 1000 ms, because counted_late is set by then.
TEST(DecidePreviewOutcomeTest, LateMeansMoreThan400MsAndCountsOncePerRequest) {
    PreviewTiming timing;
    EXPECT_EQ(DecidePreviewOutcome(false, 400, false, &timing), PreviewOutcome::Wait);
    EXPECT_EQ(timing.late_requests, 0);
    EXPECT_EQ(DecidePreviewOutcome(false, 401, false, &timing), PreviewOutcome::Wait);
    EXPECT_EQ(DecidePreviewOutcome(false, 900, false, &timing), PreviewOutcome::Wait);
    EXPECT_EQ(timing.late_requests, 1);
    EXPECT_EQ(DecidePreviewOutcome(true, 1000, false, &timing), PreviewOutcome::Deliver);
    EXPECT_EQ(timing.late_requests, 1);  // a late picture does not reset the count

    timing.counted_late = false;  // the next request
    EXPECT_EQ(DecidePreviewOutcome(true, 100, false, &timing), PreviewOutcome::Deliver);
    EXPECT_EQ(timing.late_requests, 0);  // in time resets it
}

TEST(DecidePreviewOutcomeTest, NoPictureAndGivingUp) {
    struct Case {
        const char* name;
        bool accepted;
        uint64_t elapsed;
        bool failed;
        PreviewTiming timing;
        PreviewOutcome outcome;
        int32_t late_after;
    };
    // Timing starts as {late requests, already counted}. With {11, false}, 500 ms makes the
    // twelfth late request and gives up even though the picture was accepted; with {11, true} the
    // count stays 11 and 600 ms just waits. An accepted picture after 10 ms takes 12 back to 0 and
    // is delivered.
    const Case cases[] = {
        {"4799 ms without a picture waits", false, 4799, false, {0, false}, PreviewOutcome::Wait, 1},
        {"4800 ms without a picture ends it", false, 4800, false, {0, false}, PreviewOutcome::DeliverEmpty, 1},
        {"given up previews end it in time", false, 10, true, {0, false}, PreviewOutcome::DeliverEmpty, 0},
        {"the eleventh late request still delivers", true, 500, false, {10, false}, PreviewOutcome::Deliver, 11},
        {"the twelfth late request gives up", true, 500, false, {11, false}, PreviewOutcome::GiveUp, 12},
        {"counted once: no give-up on a later picture", false, 600, false, {11, true}, PreviewOutcome::Wait, 11},
        {"in time, not accepted, after twelve", false, 10, false, {12, false}, PreviewOutcome::GiveUp, 12},
        {"in time and accepted after twelve", true, 10, false, {12, false}, PreviewOutcome::Deliver, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The function writes to the timing, so each row works on a copy of its constant entry.
        PreviewTiming timing = c.timing;
        EXPECT_EQ(DecidePreviewOutcome(c.accepted, c.elapsed, c.failed, &timing), c.outcome);
        EXPECT_EQ(timing.late_requests, c.late_after);
    }
}

// --- The worker -----------------------------------------------------------------

TEST_F(PreviewWorkerTest, OpensTheMediaWithThePreviewOptions) {
    Open();
    // SetMedia does not wait for libVLC, so the log is read only once the player has been given
    // the media. The options have to be in it by then.
    ASSERT_TRUE(WaitUntil([] { return CallCount("libvlc_media_player_set_media(") == 1; }));
    const std::vector<std::string> options = fake_vlc::CallsStartingWith("libvlc_media_add_option(");
    const std::vector<std::string> expected = {
        "libvlc_media_add_option(m1, :no-audio)",
        "libvlc_media_add_option(m1, :no-sub-autodetect-file)",
        "libvlc_media_add_option(m1, :sub-autodetect-fuzzy=0)",
        "libvlc_media_add_option(m1, :no-input-fast-seek)",
        "libvlc_media_add_option(m1, :hw-dec=0)",
        "libvlc_media_add_option(m1, :video-title=0)",
    };
    // Compares the order as well as the content. The :hw-dec=0 entry goes with a platform that
    // answers false to UseHardwareDecoding.
    EXPECT_EQ(options, expected);
    EXPECT_EQ(CallCount("libvlc_video_set_key_input(p1, 0)"), 1u);
    EXPECT_EQ(CallCount("libvlc_video_set_mouse_input(p1, 0)"), 1u);
    EXPECT_EQ(platform_->Count("ConfigureMedia"), 1u);
    EXPECT_EQ(fake_vlc::LivePlayers(), 1);

    // Clearing releases the player and creates none.
    PreviewWorker::ClearMedia(worker_);
    ASSERT_TRUE(WaitUntil([] { return fake_vlc::LivePlayers() == 0; }));
    // The count runs from the start of the test, so it includes any detach made while opening.
    ASSERT_TRUE(platform_->WaitCount("DetachPlayer", 2));
    EXPECT_EQ(CallCount("libvlc_media_player_new("), 1u);
}

TEST_F(PreviewWorkerTest, AcceptedPictureIsDeliveredAndThePlayerPaused) {
    Open();
    RequestAndSeek(5000, 7);
    EXPECT_EQ(CallCount("libvlc_media_player_set_time(p1, 5000000, precise)"), 1u);
    EXPECT_EQ(platform_->Count("SetFrameSize(320x180)"), 1u);
    // 40 ms from the target, well inside the 1500 ms limit. The answer must carry this time, not
    // the requested 5000.
    Picture(5040);
    ASSERT_TRUE(answers_.WaitFor(1));
    const PreviewFrame frame = answers_.Frames()[0];
    EXPECT_EQ(frame.request_id, 7);
    EXPECT_EQ(frame.time_ms, 5040);
    EXPECT_EQ(frame.has_frame, 1);
    EXPECT_EQ(frame.cleared, 0);
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 180);
    // The pause comes from the worker thread, so it is waited for. Only the last pause call
    // matters, as earlier ones may have resumed the player.
    ASSERT_TRUE(WaitUntil([] {
        const auto pauses = fake_vlc::CallsStartingWith("libvlc_media_player_set_pause(p1");
        return !pauses.empty() && pauses.back() == "libvlc_media_player_set_pause(p1, 1)";
    }));

    void* handle = nullptr;
    int32_t width = 0;
    EXPECT_TRUE(PreviewWorker::GetFrame(worker_, &handle, &width, nullptr));
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(width, 320);
}

TEST_F(PreviewWorkerTest, RejectedPictureKeepsTheRequestWaiting) {
    Open();
    RequestAndSeek(20000, 1);
    Picture(3000);  // far from the target
    // No wait is needed, since the picture is judged on this thread before Picture returns.
    EXPECT_EQ(platform_->Count("RejectFrame"), 1u);
    platform_->SetPoll({true, false, 0, 0});  // no picture in the texture
    Picture(20000);
    platform_->SetPoll({false, false, 0, 0});  // not ok: not judged at all
    Picture(20000);
    EXPECT_EQ(platform_->Count("RejectFrame"), 1u);
    EXPECT_TRUE(answers_.Frames().empty());
    // The answer takes its size from this poll, not from the 320x180 that was requested.
    platform_->SetPoll({true, true, 160, 90});
    Picture(20010);
    ASSERT_TRUE(answers_.WaitFor(1));
    EXPECT_EQ(answers_.Frames()[0].width, 160);
}

TEST_F(PreviewWorkerTest, NegativeTimeSeeksTheClampedPosition) {
    Open();
    RequestAndSeek(-500, 2, 1.7);
    // The negative time selects the position, and 1.7 is clamped to 1 before the seek.
    EXPECT_EQ(CallCount("libvlc_media_player_set_position(p1, 1, precise)"), 1u);
    EXPECT_EQ(CallCount("libvlc_media_player_set_time("), 0u);
    Picture(59000);  // within 1500 ms of the end (60 s)
    ASSERT_TRUE(answers_.WaitFor(1));
    EXPECT_EQ(answers_.Frames()[0].has_frame, 1);
}

TEST_F(PreviewWorkerTest, NewerRequestReplacesAPendingOne) {
    Open();
    // Switched off first, so that both requests are made before the worker may start either. While
    // active it could seek for the first one.
    PreviewWorker::SetActive(worker_, false);
    PreviewWorker::SetActive(worker_, false);
    EXPECT_EQ(platform_->Count("CancelFrameRequest"), 1u);  // the second did nothing
    PreviewWorker::RequestFrame(worker_, 1000, 1, 320, 180, 0.0);
    PreviewWorker::RequestFrame(worker_, 2000, 2, 320, 180, 0.0);
    // Nothing signals that a seek did not happen, so the worker gets some real time in which a
    // wrong one would show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(platform_->Count("BeginFrameRequest"), 0u);  // held while inactive

    PreviewWorker::SetActive(worker_, true);
    ASSERT_TRUE(platform_->WaitCount("BeginFrameRequest", 1));
    Picture(2000);
    ASSERT_TRUE(answers_.WaitFor(1));
    EXPECT_EQ(answers_.Frames()[0].request_id, 2);
    // A single seek in total shows that the first request was dropped before it reached the
    // player.
    EXPECT_EQ(CallCount("libvlc_media_player_set_time("), 1u);
    EXPECT_EQ(CallCount("libvlc_media_player_set_time(p1, 2000000, precise)"), 1u);
}

TEST_F(PreviewWorkerTest, StalePicturesAreNeverDelivered) {
    Open();
    RequestAndSeek(1000, 1);
    // This time fits request 1 exactly but lies 7000 ms from request 2, so the picture fired below
    // may answer neither once request 2 has replaced the first.
    fake_vlc::script().time_us = 1000 * 1000;
    PreviewWorker::RequestFrame(worker_, 8000, 2, 320, 180, 0.0);
    platform_->Fire();  // shows the replaced request's time
    // Request 2 was made without the helper, so seeks_ is raised here to stay in step.
    ASSERT_TRUE(platform_->WaitCount("BeginFrameRequest", ++seeks_));
    Picture(8000);
    ASSERT_TRUE(answers_.WaitFor(1));

    // Switched off while a picture is awaited: the request is dropped.
    RequestAndSeek(1000, 3);
    RequestAndSeek(3000, 4);
    PreviewWorker::SetActive(worker_, false);
    // Exactly the time request 4 asked for, so only the switch-off can hold it back.
    Picture(3000);
    std::this_thread::sleep_for(50ms);
    const std::vector<PreviewFrame> frames = answers_.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].request_id, 2);
}

TEST_F(PreviewWorkerTest, WithoutMediaEveryRequestIsAnsweredAtOnce) {
    PreviewWorker::RequestFrame(worker_, 4000, 5, 320, 180, 0.0);
    ASSERT_TRUE(answers_.WaitFor(1));

    // Set before Open, because the worker thread may ask for the device as soon as it has the
    // media.
    platform_->SetDeviceOk(false);  // the media cannot be opened
    Open();
    PreviewWorker::RequestFrame(worker_, 6000, 6, 320, 180, 0.0);
    ASSERT_TRUE(answers_.WaitFor(2));
    for (const PreviewFrame& frame : answers_.Frames()) {
        EXPECT_EQ(frame.has_frame, 0);
        EXPECT_EQ(frame.cleared, 0);
        EXPECT_EQ(frame.width, 0);
        EXPECT_EQ(frame.height, 0);
    }
    // Without a picture the answer repeats the requested time.
    EXPECT_EQ(answers_.Frames()[1].time_ms, 6000);
    EXPECT_EQ(fake_vlc::LivePlayers(), 0);
}

TEST_F(PreviewWorkerTest, NoLengthWithinThreeSecondsAnswersWithoutAPicture) {
    fake_vlc::script().length_us = -1;
    Open();
    PreviewWorker::RequestFrame(worker_, 4000, 9, 320, 180, 0.0);
    // The clock may move only once the player has started. Moved earlier, the three seconds could
    // begin at the later time and the 3000 ms below would not complete them.
    ASSERT_TRUE(WaitUntil([] { return CallCount("libvlc_media_player_play(p1)") == 1; }));
    platform_->Advance(2999);
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(answers_.Frames().empty());
    platform_->Advance(1);
    ASSERT_TRUE(answers_.WaitFor(1));
    EXPECT_EQ(answers_.Frames()[0].request_id, 9);
    EXPECT_EQ(answers_.Frames()[0].has_frame, 0);
    EXPECT_EQ(CallCount("libvlc_media_player_set_time("), 0u);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_media_player_set_pause(p1").back(),
              "libvlc_media_player_set_pause(p1, 1)");
}

TEST_F(PreviewWorkerTest, NoSuitablePictureWithin4800MsEndsTheRequest) {
    Open();
    RequestAndSeek(30000, 3);
    // The picture at 100 ms is 29900 ms from the target and is refused. One millisecond short of
    // the limit the request still waits; the next step brings it to exactly 4800.
    platform_->Advance(4799);
    Picture(100);
    EXPECT_TRUE(answers_.Frames().empty());
    platform_->Advance(1);
    Picture(100);
    ASSERT_TRUE(answers_.WaitFor(1));
    const PreviewFrame frame = answers_.Frames()[0];
    EXPECT_EQ(frame.has_frame, 0);
    EXPECT_EQ(frame.cleared, 0);
    EXPECT_EQ(frame.time_ms, 30000);
    EXPECT_EQ(frame.width, 320);  // a usable, rejected picture still reports the polled size
}

TEST_F(PreviewWorkerTest, TwelveLateRequestsGiveUpUntilTheMediaIsSetAgain) {
    Open();
    for (int32_t id = 1; id <= 12; ++id) {
        RequestAndSeek(1000 * id, id);
        // One millisecond over the 400 ms limit, so each round counts as late and no picture in
        // time resets the count. Each picture shows its own target, so none is refused.
        platform_->Advance(401);
        Picture(1000 * id);
        ASSERT_TRUE(answers_.WaitFor(static_cast<size_t>(id)));
    }
    std::vector<PreviewFrame> frames = answers_.Frames();
    // Index 10 is the eleventh request, the last one that still delivers; the twelfth reaches the
    // limit.
    EXPECT_EQ(frames[10].has_frame, 1);  // late pictures still show
    EXPECT_EQ(frames[11].has_frame, 0);
    EXPECT_EQ(frames[11].cleared, 1);
    EXPECT_EQ(frames[11].width, 0);

    PreviewWorker::RequestFrame(worker_, 500, 13, 320, 180, 0.0);
    ASSERT_TRUE(answers_.WaitFor(13));
    EXPECT_EQ(answers_.Frames()[12].cleared, 1);
    // Request 13 was answered without a seek, so the total stays at 12 and seeks_ still agrees
    // with it.
    EXPECT_EQ(platform_->Count("BeginFrameRequest"), 12u);

    // Setting even the same path again makes previews available and starts the late count afresh.
    Open();
    RequestAndSeek(500, 14);
    Picture(500);
    ASSERT_TRUE(answers_.WaitFor(14));
    EXPECT_EQ(answers_.Frames()[13].has_frame, 1);
    EXPECT_EQ(answers_.Frames()[13].cleared, 0);
}

TEST_F(PreviewWorkerTest, DestroyWhileARequestIsInFlightGivesNoAnswer) {
    Open();
    RequestAndSeek(5000, 1);
    PreviewWorker::Destroy(worker_);
    worker_ = nullptr;
    // Destroy has joined the worker thread, so these checks need no waiting.
    EXPECT_TRUE(answers_.Frames().empty());
    EXPECT_EQ(fake_vlc::LivePlayers(), 0);
    EXPECT_EQ(platform_->Count("UninitializeThread"), 1u);
    platform_->Fire();  // detached: nothing to call
}

TEST_F(PreviewWorkerTest, DestroyDuringTheLengthWaitReturns) {
    fake_vlc::script().length_us = -1;
    Open();
    PreviewWorker::RequestFrame(worker_, 4000, 1, 320, 180, 0.0);
    ASSERT_TRUE(WaitUntil([] { return CallCount("libvlc_media_player_play(p1)") == 1; }));
    // The clock has not moved, so the three-second limit cannot end the wait; Destroy itself has
    // to break it.
    PreviewWorker::Destroy(worker_);
    worker_ = nullptr;
    EXPECT_TRUE(answers_.Frames().empty());
}

TEST(PreviewWorkerNullTest, NullWorkerIsANoOp) {
    PreviewWorker::SetMedia(nullptr, L"x");
    PreviewWorker::ClearMedia(nullptr);
    PreviewWorker::SetActive(nullptr, false);
    PreviewWorker::RequestFrame(nullptr, 1, 1, 1, 1, 0.5);
    EXPECT_FALSE(PreviewWorker::GetFrame(nullptr, nullptr, nullptr, nullptr));
    PreviewWorker::Destroy(nullptr);
}

}  // namespace
}  // namespace player_core
