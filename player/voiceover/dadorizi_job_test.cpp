/*
 * Exercises the job slot with real threads, and the thread-local platform with fakes. Promises,
 * atomics and Stop order the threads, so the results can be read after the worker has ended. The
 * cases follow a slot through refusal, restart, cancelling, failed creation and shutdown, then
 * look at the update queue and at nested platform scopes.
 */
#include "player/voiceover/dadorizi_job.h"

#include "test_support/voiceover/presenter_fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace player_core {
namespace {

using test_support::voiceover::FakeWorkerPlatform;

TEST(DadoriZIJobTest, StartWhileRunningIsRefusedAndALaterStartJoins) {
    DadoriZIJob job;
    // Holds the first body open, so the second Start is sure to meet a running job.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    ASSERT_TRUE(job.Start([&]() {
        released.wait();
        ++runs;
    }));
    EXPECT_TRUE(job.IsRunning());
    // Had this refused body run, the count would show an extra 100.
    EXPECT_FALSE(job.Start([&]() { runs += 100; }));
    release.set_value();
    while (job.IsRunning()) std::this_thread::yield();
    EXPECT_EQ(runs.load(), 1);
    // The earlier thread has finished but was never joined, so this Start has to join it. The
    // total becomes 1 + 10 = 11.
    ASSERT_TRUE(job.Start([&]() { runs += 10; }));
    job.Stop();
    EXPECT_EQ(runs.load(), 11);
}

TEST(DadoriZIJobTest, AnOldTokenStaysCancelledAcrossARestart) {
    DadoriZIJob job;
    const uint64_t old_token = job.Generation();
    EXPECT_FALSE(job.IsCancelled(old_token));
    job.Cancel();
    EXPECT_TRUE(job.IsCancelled(old_token));
    ASSERT_TRUE(job.Start([]() {}));
    job.Stop();
    // With the flag cleared, only the generation, raised by one in Cancel, still marks the old
    // token as stale.
    ASSERT_TRUE(job.Start([]() {}));  // clears cancelled again
    const uint64_t new_token = job.Generation();
    EXPECT_EQ(new_token, old_token + 1);
    EXPECT_TRUE(job.IsCancelled(old_token));
    EXPECT_FALSE(job.IsCancelled(new_token));
    job.Stop();
}

TEST(DadoriZIJobTest, StopWaitsForTheWorkerAndShutdownDropsUpdates) {
    DadoriZIJob job;
    std::atomic<bool> finished{false};
    // Token 0 is still current because nothing calls Cancel, so the cancelled flag set by Stop is
    // what ends the loop.
    ASSERT_TRUE(job.Start([&]() {
        while (!job.IsCancelled(0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The delay makes a Stop that returned without waiting fail the check on finished.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        job.PostUpdate(L"m", 0, DadoriZIUpdate{}, {});
        finished = true;
    }));
    job.Stop();
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(job.IsRunning());
    // Two updates are now pending, one from the worker and one from this thread; Shutdown has to
    // drop both.
    job.PostUpdate(L"m", 0, DadoriZIUpdate{}, {});
    job.Shutdown();
    EXPECT_TRUE(job.TakeUpdates().empty());
}

TEST(DadoriZIJobTest, AFailedThreadCreationLeavesTheSlotStartable) {
    DadoriZIJob job;
    // The switch is shared by all jobs and used up by the next Start, so it is set right before
    // the call it should hit.
    DadoriZIJob::FailNextThreadCreationForTesting();
    try {
        job.Start([]() {});
        FAIL() << "no exception";
    } catch (const std::system_error& error) {
        // rfind from position 0 is a prefix test; the library may add the error code's own text
        // after the prefix.
        EXPECT_EQ(std::string(error.what()).rfind("thread constructor failed", 0), 0u) << error.what();
    }
    EXPECT_FALSE(job.IsRunning());
    std::atomic<bool> ran{false};
    ASSERT_TRUE(job.Start([&]() { ran = true; }));
    job.Stop();
    EXPECT_TRUE(ran.load());
}

TEST(DadoriZIJobTest, ProgressIsClampedAndPostedAsValueThenText) {
    struct Case {
        int percent;
        double value;
        const wchar_t* text;
    };
    for (const Case& c : {Case{-5, 0, L"0%"}, Case{42, 42, L"42%"}, Case{250, 100, L"100%"}}) {
        DadoriZIJob job;
        // A plain int is enough, since notify runs on the posting thread.
        int notified = 0;
        job.PostProgress(L"C:\\film.mkv", 7, c.percent, [&]() { ++notified; });
        const std::vector<DadoriZIUpdate> updates = job.TakeUpdates();
        ASSERT_EQ(updates.size(), 2u) << c.percent;
        EXPECT_EQ(updates[0].kind, DadoriZIUpdateKind::SetValue);
        EXPECT_EQ(updates[0].control, "ProgressBarDadoriZI");
        EXPECT_EQ(updates[0].value, c.value);
        EXPECT_EQ(updates[1].kind, DadoriZIUpdateKind::SetText);
        EXPECT_EQ(updates[1].control, "LProgressAI");
        EXPECT_EQ(updates[1].text, c.text);
        for (const DadoriZIUpdate& update : updates) {
            EXPECT_EQ(update.movie_path, L"C:\\film.mkv");
            EXPECT_EQ(update.generation, 7u);
        }
        EXPECT_EQ(notified, 2);
    }
}

TEST(DadoriZIJobTest, ANotifyMayTakeTheUpdatesAtOnce) {
    DadoriZIJob job;
    std::vector<DadoriZIUpdate> seen;
    DadoriZIUpdate update;
    update.text = L"first";
    // Were the queue lock still held during notify, this TakeUpdates would lock the same mutex
    // twice and hang.
    job.PostUpdate(L"m", 1, update, [&]() {
        std::vector<DadoriZIUpdate> taken = job.TakeUpdates();
        seen.insert(seen.end(), taken.begin(), taken.end());
    });
    job.PostUpdate(L"m", 1, update, {});  // an empty notify is skipped
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, L"first");
    EXPECT_EQ(job.TakeUpdates().size(), 1u);
    EXPECT_TRUE(job.TakeUpdates().empty());
}

TEST(DadoriZIJobTest, WorkerPlatformIsPerThreadAndRestoredAfterNestedScopes) {
    DadoriZIJob job;
    FakeWorkerPlatform outer(&job, {});
    FakeWorkerPlatform inner(&job, {});
    // The inner catch checks the message, then rethrows so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                RequireWorkerPlatform();
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "DadoriZI worker platform is not installed");
                throw;
            }
        },
        std::logic_error);
    {
        ScopedWorkerPlatform first(&outer);
        try {
            ScopedWorkerPlatform second(&inner);
            EXPECT_EQ(&RequireWorkerPlatform(), &inner);
            // A new thread starts with no platform, whatever is installed here.
            std::thread([]() { EXPECT_EQ(CurrentWorkerPlatform(), nullptr); }).join();
            // Leaves the inner scope by unwinding, so its destructor has to put outer back.
            throw std::runtime_error("job failed");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(CurrentWorkerPlatform(), &outer);
    }
    EXPECT_EQ(CurrentWorkerPlatform(), nullptr);
}

}  // namespace
}  // namespace player_core
