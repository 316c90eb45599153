// The player's own libVLC wrapper playing the generated clip through the
// stand-in's libvlc.dll under Wine.

#include "player/playback/core_functions.h"
#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Maps "/media/clip.mp4" to Z:\media\clip.mp4, where Wine shows the Linux root by default. Bytes
// are widened one by one, so only ASCII paths come out right.
std::wstring WindowsPath(const std::string& linux_path) {
    std::wstring out = L"Z:";
    for (char c : linux_path) out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    return out;
}

const std::string kMediaDir = DEVUROROV_VLC_MEDIA;

// Records the player's events in order of arrival. They are stored by value, so a test can look at
// them after the callback has returned.
struct Events {
    libvlc_media_player_t* player = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<vlc_lib::PlayerEvent> seen;
    std::vector<bool> current;

    static void Callback(void* user_data, const vlc_lib::PlayerEvent* event) {
        auto* self = static_cast<Events*>(user_data);
        std::lock_guard lock(self->mutex);
        self->seen.push_back(*event);
        self->cv.notify_all();
    }
    // Checks the recorded events from index from on, again at every wake-up, so one that came
    // before the call is found too. The match function runs with the mutex held and must not call
    // Size or WaitFor itself.
    bool WaitFor(const std::function<bool(const vlc_lib::PlayerEvent&)>& match, size_t from = 0,
                 std::chrono::milliseconds timeout = 15s) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, timeout, [&] {
            for (size_t i = from; i < seen.size(); ++i)
                if (match(seen[i])) return true;
            return false;
        });
    }
    // Gives a mark to pass to WaitFor as from, so that older events no longer count.
    size_t Size() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

class VlcLibStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        instance = vlc_lib::CreateInstance();
        ASSERT_NE(instance, nullptr);
        player = vlc_lib::CreatePlayer(instance);
        ASSERT_NE(player, nullptr);
        events.player = player;
        // Registered before any test opens a file, so the first state changes are recorded as
        // well.
        vlc_lib::SetEventCallback(player, &Events::Callback, &events);
    }
    void TearDown() override {
        // Undoes SetUp in reverse. The callback goes first because it points at events, a member
        // of this fixture, and the player goes before the instance it was made from.
        vlc_lib::SetEventCallback(player, nullptr, nullptr);
        vlc_lib::ReleasePlayer(player);
        vlc_lib::ReleaseInstance(instance);
    }
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    Events events;
};

using Type = vlc_lib::PlayerEventType;

TEST_F(VlcLibStandinTest, OpensPlaysSeeksAndEndsTheClip) {
    std::string location;
    ASSERT_TRUE(vlc_lib::OpenAndPlay(player, WindowsPath(kMediaDir + "/clip.mp4"), &location, nullptr, false, false,
                                     nullptr));
    ASSERT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::StateChanged && e.player_state == 2; }));
    ASSERT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::LengthChanged; }));
    ASSERT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::TimeChanged && e.time_ms >= 1000; }));
    {
        // The callback takes the same mutex, so the list can't grow while it is walked. Only one
        // file was opened, so each event so far has to count as current.
        std::lock_guard lock(events.mutex);
        for (auto& e : events.seen) {
            EXPECT_TRUE(vlc_lib::IsCurrentEvent(player, &e));
            if (e.type == Type::LengthChanged) {
                EXPECT_NEAR(double(e.time_ms), 5000, 200);
            }
        }
    }
    // The interpolated time moves between reports.
    vlc_lib::PlaybackTime a{}, b{};
    ASSERT_TRUE(vlc_lib::GetInterpolatedTime(player, &a));
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(vlc_lib::GetInterpolatedTime(player, &b));
    EXPECT_GT(b.time_ms, a.time_ms);
    // After a sleep of 150 ms the clock must have moved, but by less than 400 ms, which leaves
    // room for a slow machine and still catches a jump.
    EXPECT_LT(b.time_ms - a.time_ms, 400);

    vlc_lib::SetPause(player, true);
    ASSERT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::StateChanged && e.player_state == 3; }));
    // Taken once the pause is confirmed, so the waits below can be met only by events that follow
    // the seek.
    size_t mark = events.Size();
    vlc_lib::SeekToTime(player, 3000, vlc_lib::SeekMode::Precise);
    EXPECT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::Seeked && e.time_ms == 3000; }, mark));
    vlc_lib::SetPause(player, false);
    EXPECT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::TimeChanged && e.time_ms >= 3000; }, mark));
    // From 3 s about 2 s of the clip are left, well inside the 15 s that WaitFor allows.
    EXPECT_TRUE(events.WaitFor([](auto& e) { return e.type == Type::MediaEnded; }, mark));
    EXPECT_GE(vlc_lib::GetLengthMs(player), 4800);
}

TEST_F(VlcLibStandinTest, CoreCallsKeepTheTransformAndFixUris) {
    ASSERT_TRUE(vlc_lib::SetVideoTransform(player, "90"));
    ASSERT_TRUE(vlc_lib::SetVideoTransform(player, "hflip"));
    const auto& core = vlc_lib::GetCoreFunctions();
    ASSERT_NE(core.var_GetChecked, nullptr);
    vlc_lib::CoreValue value{};
    ASSERT_EQ(core.var_GetChecked(player, "video-filter", vlc_lib::kCoreVarString, &value), 0);
    // The second transform replaced the first: nothing of "90" is left in the chain. No file is
    // open here, so the value lives on the player itself.
    EXPECT_STREQ(value.psz_string, "transform{type=hflip}");
    // The string read from the variable belongs to the caller and has to be freed after each read.
    libvlc_free(value.psz_string);
    ASSERT_TRUE(vlc_lib::SetVideoTransform(player, nullptr));
    // Clearing the transform leaves the variable in place with an empty string, so the read still
    // succeeds.
    ASSERT_EQ(core.var_GetChecked(player, "video-filter", vlc_lib::kCoreVarString, &value), 0);
    EXPECT_STREQ(value.psz_string, "");
    libvlc_free(value.psz_string);

    std::wstring fixed;
    ASSERT_TRUE(vlc_lib::FixupUri(L"http://example.invalid/a b%20c", &fixed));
    // The bare space is escaped, while the %20 already there stays as it is and does not become
    // %2520.
    EXPECT_EQ(fixed, L"http://example.invalid/a%20b%20c");
}

TEST_F(VlcLibStandinTest, ListsThePlaylistItems) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so the name can follow directly.
    std::string list = std::string(temp) + "standin-" + std::to_string(GetCurrentProcessId()) + ".m3u";
    std::string clip = "Z:";
    for (char c : kMediaDir + "/clip.mp4") clip.push_back(c == '/' ? '\\' : c);
    // The stream is a temporary that closes at the end of this statement, so the list is complete
    // on disk before it is read. Both entries name the same clip, and only their titles tell them
    // apart.
    std::ofstream(list) << "#EXTM3U\n#EXTINF:5,First\n" << clip << "\n#EXTINF:5,Second\n" << clip << "\n";

    std::vector<vlc_lib::MediaItemInfo> items;
    // A file URL on drive C: (the prefix's, reached through Wine's lookup).
    std::string url = vlc_lib::PathToFileUri(std::wstring(list.begin(), list.end()));
    ASSERT_EQ(url.rfind("file:///C:/", 0), 0u) << url;
    ASSERT_TRUE(vlc_lib::ListSubitems(instance, std::wstring(url.begin(), url.end()), &items, 10000));
    ASSERT_EQ(items.size(), 2u);
    // Items are numbered from 1, although the vector counts from 0.
    EXPECT_EQ(items[0].index, 1);
    EXPECT_EQ(items[0].title, L"First");
    EXPECT_EQ(items[1].title, L"Second");
    DeleteFileA(list.c_str());
}

}  // namespace
