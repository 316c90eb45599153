/*
 * Exercises the message link between two processes, the field encoding, the shared-memory audio
 * ring and the serial task queue, all inside one test process. PeerPair joins two Peers over a
 * local socket: calls go from client to server and are matched to replies by id, while posts and
 * events expect no answer. Results from other threads reach the tests through atomics, which are
 * polled where no reply marks the moment. The ring test maps one file twice, as writer and reader.
 */
#include "standins/vlc/wire/layout.h"
#include "standins/vlc/wire/peer.h"
#include "standins/vlc/wire/serial_queue.h"
#include "standins/vlc/wire/shared_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace vlc_standin::wire {
namespace {

using namespace std::chrono_literals;

// Two connected peers; the server answers op 1 with its argument doubled
// (after a delay it is told), fails op 2 and never answers op 3.
struct PeerPair {
    PeerPair() {
        // One thread can do all three steps because the system completes a connection to a
        // listening socket before it is accepted.
        auto listener = Socket::Listen();
        auto client = Socket::Connect(listener->LocalPort());
        auto accepted = listener->Accept(5000);
        server = std::make_unique<Peer>(std::move(*accepted));
        this->client = std::make_unique<Peer>(std::move(*client));
        server->Start(
            [this](uint32_t id, uint16_t op, Reader& r) {
                // Both fields are read for each op before branching, so requests carry two numbers
                // even when the delay is unused. Args writes them in this order.
                uint32_t v = r.U32();
                uint32_t delay_ms = r.U32();
                if (op == 1) {
                    // Answering from another thread keeps a delayed reply from holding up the
                    // requests behind it, so replies can leave out of order.
                    std::thread([this, id, v, delay_ms] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                        Writer w;
                        w.U32(v * 2);
                        server->Reply(id, w);
                    }).detach();
                } else if (op == 2) {
                    server->Fail(id);
                } else if (op == 4 && id == 0) {
                    // Posts arrive with id 0, since nobody waits for an answer. Op 3 matches no
                    // branch and so stays unanswered.
                    posts.fetch_add(v);
                }
            },
            nullptr, nullptr);
        this->client->Start(nullptr,
                            [this](uint16_t op, Reader& r) {
                                if (op == 9) events.fetch_add(r.U32());
                            },
                            [this] { closed = true; });
    }
    // Closing comes first, while the counters that the callbacks write still exist: members are
    // destroyed in reverse order, counters before peers. The pause is for the detached reply
    // threads, which hold a bare this; the tests delay them by 4 ms at most.
    ~PeerPair() {
        client->Close();
        server->Close();
        std::this_thread::sleep_for(50ms);  // replies still in flight
    }
    std::unique_ptr<Peer> server, client;
    std::atomic<uint32_t> posts{0}, events{0};
    std::atomic<bool> closed{false};
};

Writer Args(uint32_t v, uint32_t delay_ms = 0) {
    Writer w;
    w.U32(v).U32(delay_ms);
    return w;
}

TEST(Wire, ConcurrentCallsGetTheirOwnReplies) {
    PeerPair p;
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (uint32_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 50; ++i) {
                // Values are unique across threads, so a reply handed to the wrong caller shows.
                // Thread 3 at i = 7 sends 3007 with a 2 ms delay and must get 6014.
                uint32_t v = t * 1000 + i;
                // Later calls overtake earlier slow ones.
                auto reply = p.client->Call(1, Args(v, (i % 3) * 2), 5s);
                if (reply && Reader(*reply).U32() == v * 2) right.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 400);
}

TEST(Wire, FailuresTimeOutsPostsAndEvents) {
    PeerPair p;
    EXPECT_FALSE(p.client->Call(2, Args(1), 5s));
    auto start = std::chrono::steady_clock::now();
    // Op 3 is never answered, so this call ends by its timeout. A timeout fails that call only;
    // the connection has to stay alive.
    EXPECT_FALSE(p.client->Call(3, Args(1), 200ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(p.client->alive());

    EXPECT_TRUE(p.client->Post(4, Args(5)));
    EXPECT_TRUE(p.client->Post(4, Args(6)));
    Writer e;
    e.U32(7);
    EXPECT_TRUE(p.server->Notify(9, e));
    // A call after the posts is answered after them.
    ASSERT_TRUE(p.client->Call(1, Args(1), 5s));
    // 5 + 6. No polling is needed, because the answered call shows that the earlier posts were
    // handled.
    EXPECT_EQ(p.posts.load(), 11u);
    // Events come in through the client's own callback, so the test polls for up to about a
    // second.
    for (int i = 0; i < 100 && p.events.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(p.events.load(), 7u);
}

TEST(Wire, LostConnectionFailsWaitingAndLaterCalls) {
    PeerPair p;
    std::thread waiting([&] {
        auto start = std::chrono::steady_clock::now();
        // With no answer to come, only the lost connection can end this wait before the 30 s are
        // over.
        EXPECT_FALSE(p.client->Call(3, Args(1), 30s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    });
    // Gives the call time to be sent and start waiting before the server closes.
    std::this_thread::sleep_for(100ms);
    p.server->Close();
    waiting.join();
    for (int i = 0; i < 100 && !p.closed.load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(p.closed.load());
    EXPECT_FALSE(p.client->alive());
    EXPECT_FALSE(p.client->Call(1, Args(1), 30s));
    EXPECT_FALSE(p.client->Post(4, Args(1)));
}

TEST(Wire, CorruptLengthEndsTheConnection) {
    auto listener = Socket::Listen();
    auto raw = Socket::Connect(listener->LocalPort());
    Peer peer(std::move(*listener->Accept(5000)));
    std::atomic<bool> closed{false};
    peer.Start(nullptr, nullptr, [&] { closed = true; });
    // Announces one byte more than allowed and sends no payload, so the peer has to act on the
    // header alone.
    Header h{kMaxPayload + 1, 0, 1, static_cast<uint8_t>(Kind::Event), 0};
    ASSERT_TRUE(raw->SendAll(&h, sizeof h));
    for (int i = 0; i < 200 && !closed.load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(closed.load());
}

TEST(Wire, FieldsRoundTripAndShortPayloadsAreNoticed) {
    Writer w;
    w.U8(7).Bool(true).I32(-5).U64(1ull << 40).I64(-9).F32(1.5f).F64(2.25).Str("ż").OptStr(nullptr).OptStr("");
    Reader r(w.bytes());
    EXPECT_EQ(r.U8(), 7);
    EXPECT_TRUE(r.Bool());
    EXPECT_EQ(r.I32(), -5);
    EXPECT_EQ(r.U64(), 1ull << 40);
    EXPECT_EQ(r.I64(), -9);
    EXPECT_EQ(r.F32(), 1.5f);
    EXPECT_EQ(r.F64(), 2.25);
    EXPECT_EQ(r.Str(), "ż");
    // A null text and an empty one are different values on the wire and must come back as such.
    EXPECT_EQ(r.OptStr(), std::nullopt);
    EXPECT_EQ(r.OptStr(), std::string());
    EXPECT_TRUE(r.ok());
    // Reading past the end yields zero instead of failing loudly, so callers have to check ok()
    // after their reads.
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_FALSE(r.ok());

    Writer bad;
    bad.U32(1000);  // a text longer than what follows
    Reader br(bad.bytes());
    // A broken text looks the same as a null one here; only ok() tells them apart.
    EXPECT_EQ(br.OptStr(), std::nullopt);
    EXPECT_FALSE(br.ok());
}

TEST(Wire, AudioRingWrapsDropsWhenFullAndKeepsOrder) {
    auto path = "/dev/shm/devurorov-vlc-test-" + std::to_string(getpid());
    constexpr uint64_t kCapacity = 1024;
    auto writer = SharedFile::Create(path, AudioFileSize(kCapacity));
    ASSERT_TRUE(writer);
    auto reader = SharedFile::Open(path, AudioFileSize(kCapacity));
    ASSERT_TRUE(reader);
    // Removes the name once both sides have it open. The mappings stay valid, and nothing is left
    // behind in /dev/shm.
    writer->Unlink();
    // Needed before the first write, because the ring takes positions modulo the capacity.
    static_cast<AudioHeader*>(writer->data())->capacity = kCapacity;

    // Blocks of 2 channels x 20 frames = 160 bytes + 32 header = 192 bytes.
    std::vector<float> samples(40);
    // The block number goes into both the time stamp and the samples, block 7 starting with 700,
    // so lost, repeated or mixed-up blocks are noticed.
    auto block = [&](int n) {
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(n * 100 + static_cast<int>(i));
        AudioRecord meta{0, 20, 2, 48000, n, kAudioF32, 0};  // sample_bytes is set by the write
        return AudioRingWrite(writer->data(), meta, samples.data(), samples.size() * 4);
    };
    AudioRecord meta{};
    std::vector<uint8_t> got;
    int next_read = 0;
    // Five blocks fill 960 of the 1024 bytes. The sixth doesn't fit in the last 64, so the writer
    // puts a filler record there and starts again at offset 0; the reader skips the filler unseen.
    for (int n = 0; n < 40; ++n) {
        ASSERT_TRUE(block(n)) << n;
        if (n % 3 == 2) {
            // The reader lags; it drains two and leaves the newest.
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(AudioRingRead(reader->data(), meta, got));
                EXPECT_EQ(meta.pts_us, next_read);
                EXPECT_EQ(meta.frames, 20u);
                ASSERT_EQ(got.size(), 160u);
                float first;
                std::memcpy(&first, got.data(), 4);
                EXPECT_EQ(first, static_cast<float>(next_read * 100));
                ++next_read;
            }
        }
        // Keeps at most 512 bytes unread after these rounds. The next write then needs at most 512
        // + 160 padding + 192 = 864 bytes, so it can't fail.
        while (n % 3 != 2 && static_cast<AudioHeader*>(writer->data())->write_pos -
                                     static_cast<AudioHeader*>(writer->data())->read_pos >
                                 kCapacity / 2) {
            ASSERT_TRUE(AudioRingRead(reader->data(), meta, got));
            EXPECT_EQ(meta.pts_us, next_read++);
        }
    }
    while (AudioRingRead(reader->data(), meta, got)) EXPECT_EQ(meta.pts_us, next_read++);
    EXPECT_EQ(next_read, 40);

    // Full: a writer that gets ahead drops blocks and counts them.
    int written = 0;
    // The ring is empty but stands at offset 960, so the first block costs 64 + 192 bytes and four
    // more bring it to 1024. Five are written and five dropped.
    for (int n = 0; n < 10; ++n) written += block(100 + n) ? 1 : 0;
    EXPECT_LT(written, 10);
    EXPECT_EQ(static_cast<AudioHeader*>(writer->data())->dropped, static_cast<uint64_t>(10 - written));
    // New blocks are refused when the ring is full and old ones never overwritten, so the next one
    // read is still block 100.
    EXPECT_FALSE(AudioRingRead(reader->data(), meta, got) && meta.pts_us != 100);
}

TEST(SerialQueue, RunsInOrderDrainsAndStartsNothingAfterStop) {
    SerialQueue queue;
    std::vector<int> order;
    std::atomic<int> running{0};
    for (int i = 0; i < 100; ++i)
        queue.Push([&, i] {
            // The vector needs no lock: tasks run one at a time, and the test reads it only after
            // Drain.
            order.push_back(i);
            if (i == 50) {
                queue.Drain();  // from its own thread: returns at once
                queue.Push([&] { order.push_back(1000); });
            }
        });
    queue.Drain();
    // 100 tasks plus the one pushed by task 50, so Drain also has to wait for work queued by a
    // running task.
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(order.back(), 1000);

    std::atomic<bool> started_late{false};
    std::atomic<bool> stopped{false};
    queue.Push([&] {
        running = 1;
        std::this_thread::sleep_for(100ms);
        running = 0;
    });
    // These wait behind the sleeping task. One that ran after Stop had returned would see stopped
    // set and raise the flag.
    for (int i = 0; i < 100; ++i)
        queue.Push([&] {
            if (stopped.load()) started_late = true;
        });
    while (running.load() == 0) std::this_thread::yield();
    queue.Stop();  // waits for the running task, drops the rest
    stopped = true;
    // Reads 0 only if Stop waited for the sleeping task to finish.
    EXPECT_EQ(running.load(), 0);
    queue.Push([&] { started_late = true; });
    // Leaves time for a wrongly accepted task to run and be noticed.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(started_late.load());
}

}  // namespace
}  // namespace vlc_standin::wire
