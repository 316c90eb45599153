/*
 * Checks the life of the player's state object against a fake libVLC: what a new context holds,
 * what a media change clears and keeps, and in which order destruction frees things. The teardown
 * tests end the context inside an inner scope and then ask witnesses that outlive it: a shader
 * that counts its releases, a weak pointer to the level meter and the fake's call log. The last
 * test needs no context and checks how a password buffer is wiped.
 */
#include "player/state/render_context.h"

#include "player/playback/pcm_level_meter.h"
#include "player/playback/vlc_lib.h"
#include "test_support/fake_vlc/fake_vlc.h"

#include <gtest/gtest.h>

#include <d3d11.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A Direct3D object that counts its releases and can run a check on the
// last one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // COM interfaces have no virtual destructor
class FakeVertexShader final : public ID3D11VertexShader {
public:
    // Nulls the out pointer before failing, as COM requires, so a caller that ignores the result
    // does not use a stale pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // The object lives on the test's stack, so reaching zero runs the hook and deletes nothing.
    // Tests compare releases, not references: one call gives releases 1 and references 0, while a
    // second would give releases 2 and wrap the unsigned references, without running the hook
    // again.
    ULONG STDMETHODCALLTYPE Release() override {
        ++releases;
        --references;
        if (references == 0 && on_last_release) {
            on_last_release();
        }
        return references;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override { *device = nullptr; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, UINT*, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, UINT, const void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

    // Starts at 1, like a newly created COM object. A test stores the pointer without AddRef, so
    // the context takes over this one reference and must release it exactly once.
    ULONG references = 1;
    int releases = 0;
    // Empty unless a test sets it. Release checks for that first, because calling an empty
    // std::function throws.
    std::function<void()> on_last_release;
};
#pragma GCC diagnostic pop

// Gives a track a distinct id and a fixed name; the reset test only looks at how many tracks a
// list holds.
vlc_lib::TrackInfo Track(const char* id) {
    vlc_lib::TrackInfo track;
    track.id = id;
    track.name = L"track";
    return track;
}

class RenderContextTest : public ::testing::Test {
protected:
    // The teardown test compares exact counts of live objects and logged calls, so nothing may
    // carry over from an earlier test.
    void SetUp() override { fake_vlc::Reset(); }
};

// The constructors' own work: the platform-free part at the same address
// and a level meter that reads silence.
TEST_F(RenderContextTest, StartsWithItsLevelMeterAndThePlatformFreePartFirst) {
    auto context = std::make_unique<render_context>();
    player_core::PlayerState& state = *context;
    // Both sides are cast to void* on purpose. Comparing the typed pointers would convert the
    // derived one to its base first, and the check would then hold at any offset.
    EXPECT_EQ(static_cast<void*>(&state), static_cast<void*>(context.get()));

    ASSERT_NE(context->level_meter, nullptr);
    const player_core::PcmLevelMeter::Snapshot levels = context->level_meter->GetSnapshot();
    // The meter has been fed no samples here, so it reports -120 dB with valid false, which tells
    // this state from measured silence.
    EXPECT_EQ(levels.long_term_db, -120.0);
    EXPECT_EQ(levels.smoothed_db, -120.0);
    EXPECT_FALSE(levels.valid);
}

// The panels are stored bottom menu first; every layer must still find its
// own panel, and only the two menu panels start visible.
TEST_F(RenderContextTest, EachLayerReachesItsOwnPanel) {
    auto context = std::make_unique<render_context>();
    const struct {
        OverlayLayerId id;
        // Position in overlay_panels, which is not the layer's number for the menus: the bottom
        // menu is stored at 0 and the top menu at 1. The later layers are stored in the order of
        // their numbers.
        size_t panel_index;
    } cases[] = {
        {OverlayLayerId::TopMenu, 1},       {OverlayLayerId::BottomMenu, 0},
        {OverlayLayerId::PositionHint, 2},  {OverlayLayerId::ColorControl, 3},
        {OverlayLayerId::Logo, 6},          {OverlayLayerId::OsdText, 7},
        {OverlayLayerId::Playlist, 11},     {OverlayLayerId::VoiceoverFound, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.id));
        const OverlayLayer& layer = context->overlay_layers[static_cast<size_t>(c.id)];
        // The layer points into this context's own array. A copied or moved context would keep
        // pointers to the old object's panels, which is one reason why a context must stay where
        // it was built.
        EXPECT_EQ(layer.panel, &context->overlay_panels[c.panel_index]);
        // The index function and the pointers set up at construction state the same mapping
        // separately, so a change to one must be made in the other.
        EXPECT_EQ(OverlayPanelIndex(c.id), c.panel_index);
    }
    // Covers the layers that the table above leaves out as well.
    for (size_t id = 0; id < kOverlayLayerCount; ++id) {
        SCOPED_TRACE(id);
        const OverlayLayer& layer = context->overlay_layers[id];
        const bool menu = id == static_cast<size_t>(OverlayLayerId::TopMenu) ||
                          id == static_cast<size_t>(OverlayLayerId::BottomMenu);
        EXPECT_EQ(layer.panel->visible, menu ? 1 : 0);
        // No two layers share a panel.
        for (size_t other = id + 1; other < kOverlayLayerCount; ++other) {
            // Comparing only with later layers visits each pair once, 91 pairs for 14 layers.
            EXPECT_NE(layer.panel, context->overlay_layers[other].panel);
        }
    }
}

// Gives the fields values that differ from their cleared ones, so that a forgotten clear shows in
// the first group and one clear too many in the second. Members guarded by a lock are written
// without it, because no other thread knows this context.
TEST_F(RenderContextTest, ResetMediaStateClearsExactlyThePerMediaState) {
    auto context = std::make_unique<render_context>();
    render_context& c = *context;

    // Per-media state.
    c.seek_accel = {1, -1, 42000};
    c.video_output_seen = 1;
    c.tracks_known = 1;
    c.previous_media_had_video = 1;
    c.full_screen_start_pending = 1;
    c.video_frame_available = 1;
    c.video_aspect = 1.78f;
    c.video_width = 1920;
    c.video_height = 1080;
    c.window_fit_tick = 10;
    c.window_fit_hold_until = 20;
    c.video_output_width = 1280;
    c.video_output_height = 720;
    c.video_tracks = {Track("v1"), Track("v2")};
    c.audio_tracks = {Track("a1")};
    c.subtitle_tracks = {Track("s1"), Track("s2"), Track("s3")};
    c.local_subtitles = {{L"C:\\m\\film.srt", L"film.srt"}};
    c.subtitle_file_pending = 1;
    c.tracks_auto_selected = 1;
    // Read after the lists are filled, to prove later that the reset empties them but keeps their
    // memory for the next media. Replacing a list with a new vector would fail the comparison.
    const size_t video_capacity = c.video_tracks.capacity();
    const size_t subtitle_capacity = c.subtitle_tracks.capacity();

    // State that belongs to the player, not to the media.
    c.current_path = L"C:\\m\\film.mkv";
    c.current_path_utf8 = "C:\\m\\film.mkv";
    c.app_title = L"film.mkv";
    c.playlist = {{L"", L"film", L"C:\\m\\film.mkv", 0, 0, 0, 1}};
    c.playlist_playing = 0;
    c.playback_time_ms = 61000;
    c.playback_length_ms = 5400000;
    c.repeat_a_ms = 1000;
    c.repeat_b_ms = 2000;
    // Only the pending flag set above is per-media state; the path it refers to must survive the
    // reset.
    c.subtitle_file = L"C:\\m\\film.srt";
    c.audio_only = 1;
    c.media_open_tick = 77;
    c.client_width = 800;
    c.client_height = 450;
    c.settings.Volume = 90;
    c.video_zoom_rect[0] = 5;
    // Remembered rather than assumed, so the check does not depend on the number a new context
    // starts with.
    const uint32_t generation = c.media_generation;

    ResetMediaState(&c);

    EXPECT_EQ(c.media_generation, generation + 1);
    EXPECT_EQ(c.seek_accel.active, 0);
    EXPECT_EQ(c.seek_accel.direction, 0);
    // No target is -1 and not 0, because 0 ms is itself a position, the start of the media.
    EXPECT_EQ(c.seek_accel.target_ms, -1);
    EXPECT_EQ(c.video_output_seen, 0);
    EXPECT_EQ(c.tracks_known, 0);
    EXPECT_EQ(c.previous_media_had_video, 0);
    EXPECT_EQ(c.full_screen_start_pending, 0);
    EXPECT_EQ(c.video_frame_available, 0);
    EXPECT_EQ(c.video_aspect, 0.0f);
    EXPECT_EQ(c.video_width, 0u);
    EXPECT_EQ(c.video_height, 0u);
    EXPECT_EQ(c.window_fit_tick, 0u);
    EXPECT_EQ(c.window_fit_hold_until, 0u);
    EXPECT_EQ(c.video_output_width, 0u);
    EXPECT_EQ(c.video_output_height, 0u);
    EXPECT_TRUE(c.video_tracks.empty());
    EXPECT_TRUE(c.audio_tracks.empty());
    EXPECT_TRUE(c.subtitle_tracks.empty());
    EXPECT_TRUE(c.local_subtitles.empty());
    EXPECT_EQ(c.video_tracks.capacity(), video_capacity);
    EXPECT_EQ(c.subtitle_tracks.capacity(), subtitle_capacity);
    EXPECT_EQ(c.subtitle_file_pending, 0);
    EXPECT_EQ(c.tracks_auto_selected, 0);

    EXPECT_EQ(c.current_path, L"C:\\m\\film.mkv");
    EXPECT_EQ(c.current_path_utf8, "C:\\m\\film.mkv");
    EXPECT_EQ(c.app_title, L"film.mkv");
    ASSERT_EQ(c.playlist.size(), 1u);
    EXPECT_EQ(c.playlist[0].path, L"C:\\m\\film.mkv");
    EXPECT_EQ(c.playlist_playing, 0);
    EXPECT_EQ(c.playback_time_ms, 61000);
    EXPECT_EQ(c.playback_length_ms, 5400000);
    EXPECT_EQ(c.repeat_a_ms, 1000);
    EXPECT_EQ(c.repeat_b_ms, 2000);
    EXPECT_EQ(c.subtitle_file, L"C:\\m\\film.srt");
    EXPECT_EQ(c.audio_only, 1);
    EXPECT_EQ(c.media_open_tick, 77u);
    EXPECT_EQ(c.client_width, 800u);
    EXPECT_EQ(c.client_height, 450u);
    EXPECT_EQ(c.settings.Volume, 90);
    EXPECT_EQ(c.video_zoom_rect[0], 5);

    // Passes by returning at all: a null context must not be dereferenced.
    ResetMediaState(nullptr);
}

// A start-up that fails early destroys the Windows part first, then the
// platform-free part, once; libVLC objects stay for RunPlayer to release.
TEST_F(RenderContextTest, EarlyFailureTearsDownWindowsPartFirstAndOnce) {
    // The instance and the player are made outside the inner scope, since they must outlive the
    // context that stores their addresses.
    libvlc_instance_t* instance = vlc_lib::CreateInstance();
    ASSERT_NE(instance, nullptr);
    libvlc_media_player_t* player = vlc_lib::CreatePlayer(instance);
    ASSERT_NE(player, nullptr);

    FakeVertexShader shader;
    std::weak_ptr<player_core::PcmLevelMeter> meter;
    {
        auto context = std::make_unique<render_context>();
        context->vlc_instance = instance;
        context->media_player = player;
        context->current_path = L"C:\\m\\film.mkv";
        // A weak pointer adds no owner, so it can count the meter's owners and tell when the last
        // one has gone.
        meter = context->level_meter;
        // Passes a copy of the shared pointer: the context keeps its share and the tap holds a
        // second, hence the count of 2 below.
        ASSERT_TRUE(context->audio_tap.Attach(player, std::shared_ptr(context->level_meter)));
        EXPECT_EQ(meter.use_count(), 2);
        // Hands over the shader's only reference, so a second release pass that did not see a
        // nulled pointer would raise the count to 2.
        context->visualization_renderer.vertex_shader = &shader;
        context->visualization_renderer.vertices.resize(100);
        context->overlay_panels[3].pixels.resize(4096);
        context->windowed_media_path = L"C:\\m\\film.mkv";
        context->unlocked_file_password = "secret";

        // An explicit release first: the destructor's own pass must find
        // nothing left to release.
        ReleaseWindowState(context.get());
        EXPECT_EQ(shader.releases, 1);
        EXPECT_EQ(context->visualization_renderer.vertex_shader, nullptr);
        EXPECT_TRUE(context->visualization_renderer.vertices.empty());
        // Capacity 0 shows that the memory was given back; clear() alone would leave room for the
        // 4096 elements.
        EXPECT_EQ(context->overlay_panels[3].pixels.capacity(), 0u);
        // A string's inline buffer gives it some capacity even when it owns no heap memory, so a
        // new string is the measure here instead of 0.
        EXPECT_EQ(context->windowed_media_path.capacity(), std::wstring().capacity());
        EXPECT_EQ(meter.use_count(), 1);  // the tap let go of its share
        ReleaseWindowState(nullptr);
    }
    // Still 1 after the destructor's own pass, which found the pointer already null.
    EXPECT_EQ(shader.releases, 1);
    EXPECT_TRUE(meter.expired());
    // One unregister call for two release passes: the second finds the tap already detached.
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_audio_visualization_set_callback(p1, null)").size(), 1u);

    // The destructors never touch libVLC objects.
    EXPECT_EQ(fake_vlc::LivePlayers(), 1);
    EXPECT_EQ(fake_vlc::LiveInstances(), 1);
    // The player goes before the instance it was created from.
    vlc_lib::ReleasePlayer(player);
    vlc_lib::ReleaseInstance(instance);
    EXPECT_EQ(fake_vlc::LivePlayers(), 0);
    EXPECT_EQ(fake_vlc::LiveInstances(), 0);
}

// Makes no explicit release, so what is seen here is the destructor's work alone.
TEST_F(RenderContextTest, DestructorReleasesTheWindowsPartWhileThePlatformFreePartStands) {
    FakeVertexShader shader;
    std::weak_ptr<player_core::PcmLevelMeter> meter;
    // Starts false, so the test also fails if the hook never runs.
    bool platform_part_alive_at_release = false;
    {
        // Declared after the shader and inside the inner scope: the closing brace destroys the
        // context while the shader and the flag still exist.
        render_context context;
        meter = context.level_meter;
        context.current_path = L"C:\\m\\film.mkv";
        context.visualization_renderer.vertex_shader = &shader;
        // Runs in the middle of the context's destructor. Reading current_path there is valid only
        // because the base part is destroyed after the Windows part; in the opposite order the
        // meter would have expired.
        shader.on_last_release = [&] {
            platform_part_alive_at_release = !meter.expired() && context.current_path == L"C:\\m\\film.mkv";
        };
    }
    EXPECT_EQ(shader.releases, 1);
    EXPECT_TRUE(platform_part_alive_at_release);
    EXPECT_TRUE(meter.expired());
}

TEST(SecureClearTest, ZeroesTheWholeBufferAndEmptiesTheString) {
    std::string password(40, 'x');
    // Overwrites indexes 0 to 5, the five letters and the terminator, and leaves 34 x characters
    // at 6 to 39. A wipe limited to the string's current size would miss them.
    password = "short";  // the longer text still lies in the buffer
    const char* buffer = password.data();
    const size_t capacity = password.capacity();
    // Makes sure that the shorter assignment kept the large buffer; otherwise the loop below would
    // prove little.
    ASSERT_GE(capacity, 40u);

    player_core::SecureClear(&password);

    EXPECT_TRUE(password.empty());
    // Must hold before the loop reads through buffer: had the string moved to other memory, the
    // pointer would dangle.
    ASSERT_EQ(password.data(), buffer);
    for (size_t i = 0; i < capacity; ++i) {
        ASSERT_EQ(buffer[i], '\0') << i;
    }
    player_core::SecureClear(nullptr);
}

}  // namespace
