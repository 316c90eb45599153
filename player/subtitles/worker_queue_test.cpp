/*
 * Runs the queue with real threads to check refusal while busy, fresh flags, cancelling, update
 * order, and recovery from a failed start or a throwing job. A Gate holds a job at a chosen point,
 * WaitIdle polls for its end, and Cancel joins its thread. Jobs write to locals of the test, so
 * the test reads those after one of these three has ordered the two threads. The thread-start hook
 * is static and must be cleared after use.
 */
#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/worker_queue.h"

#include "player/platform/http.h"
#include "test_support/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using namespace player::core::subtitle_services;
using namespace std::chrono_literals;

// A latch the test opens to let a job end.
class Gate {
public:
    // open_ stays true, so a WaitOpen that comes after Open returns at once instead of missing the
    // notification.
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False when the gate is still shut at the timeout, so a job that never gets there fails the
    // test instead of hanging it. The predicate also absorbs spurious wakeups.
    bool WaitOpen(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Polls up to 1000 times, 10 ms apart, so it gives up after roughly 10 seconds. RunJob clears
// busy_ after the job returns, so true means the job's writes can be read here, though its thread
// may not be joined yet.
bool WaitIdle(const WorkerQueueBase& queue) {
    for (int i = 0; i < 1000 && queue.IsBusy(); ++i) std::this_thread::sleep_for(10ms);
    return !queue.IsBusy();
}

TEST(WorkerQueue, RefusesASecondJobWhileOneRuns) {
    WorkerQueue<int> queue;
    Gate started, release;
    CancelFlag running_flag;
    ASSERT_TRUE(queue.Start([&](const CancelFlag& flag) {
        // Stored before the gate opens, so the gate's mutex makes the pointer readable to the test
        // thread after WaitOpen.
        running_flag = flag;
        started.Open();
        release.WaitOpen();
    }));
    ASSERT_TRUE(started.WaitOpen());
    EXPECT_TRUE(queue.IsBusy());
    bool second_ran = false;
    EXPECT_FALSE(queue.Start([&](const CancelFlag&) { second_ran = true; }));
    // A refused Start returns before it replaces or sets cancel_flag_, so the running job's flag
    // is still false.
    EXPECT_FALSE(running_flag->load());
    release.Open();
    ASSERT_TRUE(WaitIdle(queue));
    EXPECT_FALSE(second_ran);
}

TEST(WorkerQueue, EachJobGetsAFreshClearFlag) {
    WorkerQueue<int> queue;
    CancelFlag first;
    ASSERT_TRUE(queue.Start([&](const CancelFlag& flag) {
        first = flag;
        flag->store(true);  // as if cancelled late
    }));
    ASSERT_TRUE(WaitIdle(queue));
    // Starts true, so the check below also fails if the second job never wrote it.
    bool second_saw_set = true;
    CancelFlag second;
    ASSERT_TRUE(queue.Start([&](const CancelFlag& flag) {
        second = flag;
        second_saw_set = flag->load();
    }));
    ASSERT_TRUE(WaitIdle(queue));
    queue.Cancel();  // joins the finished thread
    EXPECT_FALSE(second_saw_set);
    // first still owns the old flag, so a new one cannot reuse its address.
    EXPECT_NE(first, second);
}

// The first Cancel finds neither flag nor thread; after the job, one Cancel joins the ended thread
// and the next finds nothing joinable.
TEST(WorkerQueue, CancelOfAnIdleOrFinishedQueueReturns) {
    WorkerQueue<int> queue;
    queue.Cancel();
    EXPECT_FALSE(queue.IsBusy());
    ASSERT_TRUE(queue.Start([](const CancelFlag&) {}));
    ASSERT_TRUE(WaitIdle(queue));
    queue.Cancel();
    queue.Cancel();
    EXPECT_FALSE(queue.IsBusy());
}

TEST(WorkerQueue, CancelEndsAJobWaitingOnAStalledService) {
    test_support::HttpScriptedResponse silent;
    silent.silent = true;
    test_support::HttpTestServer server([&](const test_support::HttpRecordedRequest&) { return silent; });
    ASSERT_TRUE(server.listening());
    const std::string url = server.Url("/xml-rpc");

    WorkerQueue<int> queue;
    player::platform::HttpResponse response;
    ASSERT_TRUE(queue.Start([&](const CancelFlag& flag) {
        player::platform::HttpRequestOptions options;
        options.url = url;
        options.method = "GET";
        options.is_cancelled = [flag] { return flag->load(); };
        response = player::platform::PerformHttpRequest(options);
    }));
    // Waits for a stalled request, so Cancel has to break off one under way rather than one not
    // yet made.
    ASSERT_TRUE(server.WaitForStalls(1, 10000));
    const auto start = std::chrono::steady_clock::now();
    queue.Cancel();
    // A safety net against a hang, not a timing check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_FALSE(queue.IsBusy());
    // Cancel has joined the worker, so response is no longer being written.
    EXPECT_TRUE(response.cancelled);
    server.Stop();
}

TEST(WorkerQueue, PopsOldestFirstAndRefusesNullOrEmpty) {
    WorkerQueue<std::string> queue;
    std::string out;
    EXPECT_FALSE(queue.TryPop(&out));
    queue.Push("one");
    queue.Push("two");
    queue.Push("three");
    // The null check comes before the list is touched, so all three updates are still there for
    // the loop.
    EXPECT_FALSE(queue.TryPop(nullptr));
    for (const char* expected : {"one", "two", "three"}) {
        ASSERT_TRUE(queue.TryPop(&out));
        EXPECT_EQ(out, expected);
    }
    EXPECT_FALSE(queue.TryPop(&out));
}

TEST(WorkerQueue, ServiceCancelDropsTheUpdatesPushedBeforeIt) {
    auto& queue = Napisy24Queue();
    ASSERT_TRUE(queue.Start([&](const CancelFlag&) {
        napisy24::Update update;
        update.type = napisy24::UpdateType::NotFound;
        update.media_path = L"C:\\Film.mkv";
        queue.Push(std::move(update));
    }));
    // Once the job is idle its push has happened, so an empty list after the cancel means the
    // update was dropped, not late. WorkerQueueBase::Cancel leaves pending_ alone, so the drop has
    // to come from the service's cancel.
    ASSERT_TRUE(WaitIdle(queue));
    CancelNapisy24();
    napisy24::Update out;
    EXPECT_FALSE(queue.TryPop(&out));
    EXPECT_FALSE(napisy24::IsBusy());

    // Push works from any thread, so no job is needed to fill these two lists.
    OpenSubtitlesQueue().Push(opensubtitles::Update{});
    NapiProjektQueue().Push(napiprojekt::Update{});
    CancelOpenSubtitles();
    CancelNapiProjekt();
    opensubtitles::Update os;
    napiprojekt::Update np;
    EXPECT_FALSE(OpenSubtitlesQueue().TryPop(&os));
    EXPECT_FALSE(NapiProjektQueue().TryPop(&np));
}

class ThreadStartHook : public ::testing::Test {
protected:
    // Runs even when an assertion ends the test early; a hook left behind would make later Start
    // calls throw.
    void TearDown() override { WorkerQueueBase::SetThreadStartHookForTesting({}); }
};

TEST_F(ThreadStartHook, AFailedThreadStartLeavesTheQueueIdle) {
    WorkerQueue<int> queue;
    WorkerQueueBase::SetThreadStartHookForTesting(
        [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); });
    bool ran = false;
    try {
        queue.Start([&](const CancelFlag&) { ran = true; });
        ADD_FAILURE() << "Start did not pass the error on";
    } catch (const std::system_error& error) {
        // system_error adds the code's own message to what(), so the text is searched for, not
        // compared whole.
        EXPECT_NE(std::string(error.what()).find("thread constructor failed"), std::string::npos);
    }
    EXPECT_FALSE(queue.IsBusy());
    WorkerQueueBase::SetThreadStartHookForTesting({});
    ASSERT_TRUE(queue.Start([&](const CancelFlag&) { ran = true; }));
    // RunJob calls the job without looking at the flag, so this job runs even if Cancel sets the
    // flag first; the join makes ran readable.
    queue.Cancel();
    EXPECT_TRUE(ran);
}

// RunJob swallows the exception, which would otherwise leave the thread function and terminate the
// process, and then still clears busy_.
TEST(WorkerQueue, AThrowingJobLeavesTheQueueTakingTheNextJob) {
    WorkerQueue<int> queue;
    ASSERT_TRUE(queue.Start([](const CancelFlag&) { throw std::runtime_error("job failed"); }));
    ASSERT_TRUE(WaitIdle(queue));
    bool ran = false;
    ASSERT_TRUE(queue.Start([&](const CancelFlag&) { ran = true; }));
    queue.Cancel();
    EXPECT_TRUE(ran);
}

}  // namespace
