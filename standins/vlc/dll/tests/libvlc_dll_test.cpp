// The stand-in's libvlc.dll under Wine, playing the generated clip through
// the native helper: the player's view of libVLC 4.

#include "player/platform/md5.h"
#include "player/playback/core_functions.h"
#include "player/playback/libvlc4.h"
#include "standins/vlc/wire/shared_file.h"

#include <windows.h>
#include <d3d11.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Wine shows the Linux root as drive Z:, so "/a/b.mp4" becomes "Z:\a\b.mp4" and names the same
// file.
std::string WindowsPath(const std::string& linux_path) {
    std::string out = "Z:";
    for (char c : linux_path) out.push_back(c == '/' ? '\\' : c);
    return out;
}

// The build passes the directory in as a Linux path. The constants below are made from this one,
// and within one source file they are initialised from top to bottom, so it has to stay first.
const std::string kMediaDir = DEVUROROV_VLC_MEDIA;
const std::string kClip = WindowsPath(kMediaDir + "/clip.mp4");
// URIs keep forward slashes. The exact text matters: the tests hash it to get the start of a track
// id and compare it with the URI the DLL gives back.
const std::string kSubtitleUri = "file:///Z:" + kMediaDir + "/subtitle.srt";
const std::string kCuesUri = "file:///Z:" + kMediaDir + "/cues.srt";
// Grey whose level tells the time: 40 a second.
const std::string kRamp = WindowsPath(kMediaDir + "/ramp.mp4");

// The digest as 32 lower-case hex digits, high half of each byte first: the byte 0x4F gives "4f".
// The tests expect the ids of an added subtitle file's tracks to start with the digest of its URI
// and a slash.
std::string Md5Hex(const std::string& text) {
    auto md5 = player::platform::CreateMd5();
    uint8_t digest[16];
    if (!md5 || !md5->Update(text.data(), text.size()) || !md5->Finish(digest)) return {};
    std::string out;
    for (uint8_t b : digest) {
        out.push_back("0123456789abcdef"[b >> 4]);
        out.push_back("0123456789abcdef"[b & 15]);
    }
    return out;
}

// Everything the player's callbacks saw, in order.
struct Seen {
    // The kind decides what the other fields mean. For Position and Update `a` is a time in
    // microseconds and `b` the position, for State `a` is the state, for Buffering only `b` is
    // used, and for TrackList `a` is the action, `b` the track type and `text` the id.
    enum Kind { MediaChanged, Stopping, State, Buffering, Position, Length, TrackList, Selection, Device, Update, Paused, Seek };
    Kind kind;
    int64_t a = 0;
    double b = 0;
    const void* media = nullptr;
    std::string text;
    // The thread the callback ran on, so that a test can tell the DLL's threads from its own.
    DWORD thread = 0;
};

// Callbacks append here from the DLL's threads while a test waits. Entries are never removed or
// reordered, so a size read earlier stays good as a mark: everything from that index on came
// later.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Seen> seen;
    void Add(Seen::Kind kind, int64_t a = 0, double b = 0, const void* media = nullptr, std::string text = {}) {
        Seen s{kind, a, b, media, std::move(text), GetCurrentThreadId()};
        std::lock_guard lock(mutex);
        seen.push_back(std::move(s));
        cv.notify_all();
    }
    // Entries already there count as well, so an event that arrives between an action and the wait
    // for it is not missed. A test that wants only later events takes Size() before the action and
    // passes it as `from`. `match` runs with the mutex held and must not call back into the
    // recorder, which would lock it a second time.
    bool WaitFor(const std::function<bool(const Seen&)>& match, std::chrono::milliseconds timeout = 15s,
                 size_t from = 0) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, timeout, [&] {
            for (size_t i = from; i < seen.size(); ++i)
                if (match(seen[i])) return true;
            return false;
        });
    }
    // Tests look through a copy, so the callbacks are not held up during the checks.
    std::vector<Seen> Copy() {
        std::lock_guard lock(mutex);
        return seen;
    }
    size_t Size() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

Recorder* R(void* opaque) { return static_cast<Recorder*>(opaque); }

// The struct starts out zeroed, so a callback that is not assigned here stays null. The lambdas
// capture nothing, as they have to turn into plain function pointers; they find their recorder
// through the opaque pointer. The table is a constant of the whole program and outlives every
// player made with it.
const libvlc_media_player_cbs kCallbacks = [] {
    libvlc_media_player_cbs c{};
    c.on_media_changed = [](void* o, libvlc_media_t* m) { R(o)->Add(Seen::MediaChanged, 0, 0, m); };
    c.on_media_stopping = [](void* o, libvlc_media_t* m, libvlc_media_player_stopping_reason_t reason) {
        R(o)->Add(Seen::Stopping, reason, 0, m);
    };
    c.on_state_changed = [](void* o, libvlc_state_t s) { R(o)->Add(Seen::State, s); };
    c.on_buffering_changed = [](void* o, float f) { R(o)->Add(Seen::Buffering, 0, f); };
    c.on_position_changed = [](void* o, libvlc_time_t t, double p) { R(o)->Add(Seen::Position, t, p); };
    c.on_length_changed = [](void* o, libvlc_time_t l) { R(o)->Add(Seen::Length, l); };
    c.on_track_list_changed = [](void* o, libvlc_list_action_t a, libvlc_track_type_t t, const char* id) {
        // The id may be null, and a std::string must not be built from a null pointer.
        R(o)->Add(Seen::TrackList, a, double(t), nullptr, id ? id : "");
    };
    c.on_track_selection_changed = [](void* o, libvlc_track_type_t t, const char*, const char* selected) {
        R(o)->Add(Seen::Selection, t, 0, nullptr, selected ? selected : "");
    };
    c.on_audio_device_changed = [](void* o, const char* id) { R(o)->Add(Seen::Device, 0, 0, nullptr, id ? id : ""); };
    return c;
}();

const libvlc_media_player_watch_time_cbs kWatch = [] {
    libvlc_media_player_watch_time_cbs w{};
    w.on_update = [](void* o, const libvlc_media_player_time_point_t* p) {
        // The date travels as text because both number fields are taken, and `b`, a double, could
        // not hold every 64-bit date exactly. One test compares a date with INT64_MAX.
        R(o)->Add(Seen::Update, p->ts_us, p->position, nullptr, std::to_string(p->system_date_us));
    };
    w.on_paused = [](void* o, libvlc_time_t date) { R(o)->Add(Seen::Paused, date); };
    w.on_seek = [](void* o, const libvlc_media_player_time_point_t* p) {
        // A call without a point leaves no entry.
        if (p) R(o)->Add(Seen::Seek, p->ts_us, p->position, nullptr, std::to_string(p->system_date_us));
    };
    return w;
}();

// Gives each test its own instance, player and clip. The player holds a pointer to the recorder,
// so the player has to be gone before the fixture's members are destroyed; TearDown sees to that.
class StandinTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves this function at once. The pointers start as null, so TearDown then
    // frees only what was made.
    void SetUp() override {
        // The options include ones for Windows audio output, which the DLL has to accept although
        // the helper runs on Linux. The count passed below must match the list.
        const char* args[] = {"--ignore-config", "--quiet", "--no-volume-save", "--mmdevice-passthrough=0",
                              "--spdif", "--subsdec-encoding=system"};
        instance = libvlc_new(6, args);
        ASSERT_NE(instance, nullptr) << "the helper did not start";
        player = libvlc_media_player_new(instance, &kCallbacks, &recorder);
        ASSERT_NE(player, nullptr);
        ASSERT_EQ(libvlc_media_player_watch_time(player, 0, &kWatch, &recorder), 0);
        media = libvlc_media_new_path(kClip.c_str());
        ASSERT_NE(media, nullptr);
        libvlc_media_player_set_media(player, media);
    }
    // Releases in the reverse order of creation, the time watch before the player it belongs to. A
    // test that releases the player itself sets `player` to null, which skips the first part.
    void TearDown() override {
        if (player) {
            libvlc_media_player_unwatch_time(player);
            libvlc_media_player_release(player);
        }
        if (media) libvlc_media_release(media);
        if (instance) libvlc_release(instance);
    }
    bool WaitState(int state, size_t from = 0) {
        return recorder.WaitFor([&](const Seen& s) { return s.kind == Seen::State && s.a == state; }, 15s, from);
    }
    // Accepts any time at or past the wanted one, since reports come at intervals and need not hit
    // it exactly.
    bool WaitTime(int64_t us, size_t from = 0) {
        return recorder.WaitFor([&](const Seen& s) { return s.kind == Seen::Position && s.a >= us; }, 15s, from);
    }

    Recorder recorder;
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    libvlc_media_t* media = nullptr;
};

// Plays the clip to its end with one pause and one seek on the way, checking each step as it
// happens. The order of the whole run is checked afterwards on a copy of the recording, because
// events can arrive faster than a test could wait for them one by one.
TEST_F(StandinTest, PlaysWithEventsInOrderPausesSeeksAndEnds) {
    DWORD test_thread = GetCurrentThreadId();
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    ASSERT_TRUE(WaitTime(1'000'000));

    // Time between reports from the DLL's own clock.
    libvlc_media_player_time_point_t point{};
    // Each update overwrites the one before, so the point ends up as the latest. The recorder
    // keeps neither rate nor length, so they are filled in by hand: normal speed and the clip's
    // five seconds.
    for (auto& s : recorder.Copy())
        if (s.kind == Seen::Update) {
            point.ts_us = s.a;
            point.position = s.b;
            point.rate = 1.0;
            point.length_us = 5'000'000;
            point.system_date_us = std::stoll(s.text);
        }
    libvlc_time_t t1 = 0, t2 = 0;
    double pos = 0;
    ASSERT_EQ(libvlc_media_player_time_point_interpolate(&point, libvlc_clock(), &t1, &pos), 0);
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(libvlc_media_player_time_point_interpolate(&point, libvlc_clock(), &t2, &pos), 0);
    // At a rate of 1.0, 200 ms of sleep should move the time by 200'000 microseconds. The margin
    // of 60'000 allows for a sleep that ends late.
    EXPECT_NEAR(double(t2 - t1), 200'000, 60'000);

    libvlc_media_player_set_pause(player, 1);
    ASSERT_TRUE(WaitState(libvlc_Paused));
    EXPECT_TRUE(recorder.WaitFor([](const Seen& s) { return s.kind == Seen::Paused && s.a > 0; }));
    EXPECT_EQ(libvlc_media_player_get_state(player), libvlc_Paused);

    // Taken before the seek, so an event from earlier playback cannot satisfy the waits that
    // follow.
    size_t mark = recorder.Size();
    ASSERT_EQ(libvlc_media_player_set_time(player, 3'000'000, false), 0);
    // The player is still paused, so its time does not run on from the new point. The expected
    // date is therefore the largest possible value and not a real moment; it is compared as text,
    // the form the recorder keeps.
    EXPECT_TRUE(recorder.WaitFor(
        [](const Seen& s) { return s.kind == Seen::Seek && s.a == 3'000'000 && s.text == std::to_string(INT64_MAX); },
        5s, mark));
    libvlc_media_player_set_pause(player, 0);
    EXPECT_TRUE(WaitTime(3'000'000, mark));
    ASSERT_TRUE(recorder.WaitFor([](const Seen& s) { return s.kind == Seen::Stopping; }, 15s));
    ASSERT_TRUE(WaitState(libvlc_Stopped));

    auto all = recorder.Copy();
    // The size of the list stands for "not seen yet", since no entry has that index. MediaChanged,
    // Opening, Playing and Length keep their first occurrence, as a state may be reported again
    // after the pause; Stopping and Stopped keep their last.
    size_t changed = all.size(), opening = all.size(), playing = all.size(), length = all.size(),
           stopping = all.size(), stopped = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& s = all[i];
        // A callback on the test's own thread would mean that it ran inside one of the test's
        // calls.
        EXPECT_NE(s.thread, test_thread) << "callbacks run on the DLL's threads";
        if (s.kind == Seen::MediaChanged && changed == all.size()) {
            changed = i;
            EXPECT_EQ(s.media, media) << "the player's own media object";
        }
        if (s.kind == Seen::State && s.a == libvlc_Opening && opening == all.size()) opening = i;
        if (s.kind == Seen::State && s.a == libvlc_Playing && playing == all.size()) playing = i;
        if (s.kind == Seen::Length && length == all.size()) {
            length = i;
            EXPECT_NEAR(double(s.a), 5'000'000, 200'000);
        }
        if (s.kind == Seen::Stopping) {
            stopping = i;
            EXPECT_EQ(s.a, libvlc_stopping_reason_eos);
            EXPECT_EQ(s.media, media);
        }
        if (s.kind == Seen::State && s.a == libvlc_Stopped) stopped = i;
    }
    // Only these pairs are compared. Where the length falls between the opening and the end is
    // left open.
    EXPECT_LT(changed, opening);
    EXPECT_LT(opening, playing);
    EXPECT_LT(length, stopping);
    EXPECT_LT(stopping, stopped);
}

// Reads the clip's own tracks first, then adds a subtitle file during playback and follows its
// track from the list event to the selection.
TEST_F(StandinTest, TracksHaveStringIdsAndTheSlaveIsSelectable) {
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    ASSERT_TRUE(WaitTime(200'000));

    auto* audio = libvlc_media_player_get_tracklist(player, libvlc_track_audio, false);
    ASSERT_EQ(libvlc_media_tracklist_count(audio), 1u);
    auto* a = libvlc_media_tracklist_at(audio, 0);
    // rfind with position 0 looks at the start only, so this asks whether the id begins with
    // "audio/".
    EXPECT_EQ(std::string(a->psz_id).rfind("audio/", 0), 0u);
    ASSERT_NE(a->psz_language, nullptr);
    EXPECT_STREQ(a->psz_language, "eng");
    EXPECT_EQ(a->audio->i_channels, 2u);
    EXPECT_EQ(a->audio->i_rate, 48000u);
    EXPECT_TRUE(a->selected);
    // `a` points into the list, so it is not used after this.
    libvlc_media_tracklist_delete(audio);

    auto* video = libvlc_media_player_get_selected_track(player, libvlc_track_video);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->video->i_width, 320u);
    EXPECT_EQ(video->video->i_height, 240u);
    libvlc_media_track_release(video);

    // The last argument asks for the new track to be selected too; the loop below waits for that.
    ASSERT_EQ(libvlc_media_player_add_slave(player, libvlc_media_slave_type_subtitle, kSubtitleUri.c_str(), true), 0);
    const std::string prefix = Md5Hex(kSubtitleUri) + "/";
    ASSERT_TRUE(recorder.WaitFor(
        [&](const Seen& s) { return s.kind == Seen::TrackList && s.a == 0 && s.text.rfind(prefix, 0) == 0; }, 5s));
    libvlc_media_track_t* selected = nullptr;
    // The selection may follow the list event with a delay, so it is polled up to 50 times, 50 ms
    // apart, about 2.5 seconds in all.
    for (int i = 0; i < 50 && !selected; ++i) {
        selected = libvlc_media_player_get_selected_track(player, libvlc_track_text);
        if (!selected) std::this_thread::sleep_for(50ms);
    }
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(std::string(selected->psz_id).rfind(prefix, 0), 0u) << selected->psz_id;
    // Selecting again works from the track object obtained earlier, so it is released only after
    // the call.
    libvlc_media_player_unselect_track_type(player, libvlc_track_text);
    libvlc_media_player_select_track(player, selected);
    libvlc_media_track_release(selected);

    libvlc_media_slave_t** slaves = nullptr;
    unsigned n = libvlc_media_slaves_get(media, &slaves);
    ASSERT_GE(n, 1u);
    EXPECT_EQ(std::string(slaves[0]->psz_uri), kSubtitleUri) << "the player's own URI";
    libvlc_media_slaves_release(slaves, n);
}

// The player's side of the output: a render target of the reported size,
// read back at every swap.
struct Output {
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11Texture2D* target = nullptr;
    ID3D11RenderTargetView* view = nullptr;
    ID3D11Texture2D* staging = nullptr;
    unsigned width = 0, height = 0;
    // Guards `calls`, `last`, `composing` and `shown`, which the output callbacks write while a
    // test reads them. The two counters are atomic, so tests can poll them without the lock.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<uint8_t> last;  // RGBA of the last swapped picture
    std::atomic<int> swaps{0};
    // Raised by make_current(true) and lowered by make_current(false), so it is 1 exactly while
    // the output may draw.
    std::atomic<int> inside{0};
    unsigned report_width = 0, report_height = 0;  // 0: no size report
    // Subtitle regions as the composition callback left them: of the
    // picture being drawn, and of the last swapped one.
    std::optional<libvlc_video_composition_region_t> composing, shown;
    // Called after each swap with the picture's red level at its centre.
    std::function<void(int red)> on_swap;

    // A name is added only if it differs from the one before. A callback repeated back to back
    // thus appears once, and the tests can compare the order without knowing how often it ran.
    void Call(const char* name) {
        std::lock_guard lock(mutex);
        if (calls.empty() || calls.back() != name) calls.push_back(name);
    }
};

Output* O(void* opaque) { return static_cast<Output*>(opaque); }

// A Direct3D 11 device of the player's and its output callbacks on `player`.
::testing::AssertionResult Attach(libvlc_media_player_t* player, Output& out) {
    // `out` owns the device and its context from here on. They must outlive the player's output,
    // so a test calls Release(out) after it has released the player.
    if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                 &out.device, nullptr, &out.context)))
        return ::testing::AssertionFailure() << "no Direct3D 11 device";
    // The callbacks capture nothing and reach the test's data through the opaque pointer. This one
    // gets the pointer's address and leaves the pointer as it is.
    auto setup = [](void** opaque, const libvlc_video_setup_device_cfg_t*, libvlc_video_setup_device_info_t* info) {
        auto* o = O(*opaque);
        o->Call("setup");
        // The extra reference belongs to the output and is given back in the cleanup callback.
        o->context->AddRef();
        info->d3d11.device_context = o->context;
        info->d3d11.context_mutex = nullptr;
        return true;
    };
    auto cleanup = [](void* opaque) {
        O(opaque)->Call("cleanup");
        O(opaque)->context->Release();
    };
    auto window = [](void* opaque, libvlc_video_output_resize_cb report, libvlc_video_output_mouse_move_cb,
                     libvlc_video_output_mouse_press_cb, libvlc_video_output_mouse_release_cb, void* report_opaque) {
        auto* o = O(opaque);
        // A call without a report function marks the end of the window's use and is logged under
        // its own name, so the tests can check that it comes last.
        o->Call(report ? "window" : "window off");
        // The size is reported from within the call, before any picture is drawn. With a width of
        // 0 nothing is reported, which is the case of a target in the picture's own size.
        if (report && o->report_width) report(report_opaque, o->report_width, o->report_height);
    };
    auto update = [](void* opaque, const libvlc_video_render_cfg_t* cfg, libvlc_video_output_cfg_t* output) {
        auto* o = O(opaque);
        o->Call("update_output");
        if (o->view) o->view->Release(), o->target->Release(), o->staging->Release();
        D3D11_TEXTURE2D_DESC d{};
        d.Width = cfg->width;
        d.Height = cfg->height;
        d.MipLevels = d.ArraySize = 1;
        d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        d.SampleDesc.Count = 1;
        d.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        if (FAILED(o->device->CreateTexture2D(&d, nullptr, &o->target))) return false;
        o->device->CreateRenderTargetView(o->target, nullptr, &o->view);
        // The processor cannot read a render target directly, so a second texture serves for
        // reading back. CopyResource needs the same size and format on both sides; only the use
        // and the access flags change.
        d.BindFlags = 0;
        d.Usage = D3D11_USAGE_STAGING;
        d.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        o->device->CreateTexture2D(&d, nullptr, &o->staging);
        o->width = cfg->width;
        o->height = cfg->height;
        // These values describe the texture made above. With full range, black is 0 and white 255,
        // so the tests can compare bytes with plain RGB levels.
        output->dxgi_format = libvlc_video_dxgi_format_R8G8B8A8_UNORM;
        output->full_range = true;
        output->colorspace = libvlc_video_colorspace_BT709;
        output->primaries = libvlc_video_primaries_BT709;
        output->transfer = libvlc_video_transfer_func_SRGB;
        output->orientation = libvlc_video_orient_top_left;
        return true;
    };
    auto make_current = [](void* opaque, bool enter) {
        O(opaque)->Call(enter ? "enter" : "leave");
        O(opaque)->inside += enter ? 1 : -1;
        return true;
    };
    auto select_plane = [](void* opaque, size_t plane, void* output) {
        auto* o = O(opaque);
        // The format has one plane. Asking for another one, or asking outside the make_current
        // bracket, is refused, which would show up as missing pictures.
        if (plane != 0 || o->inside.load() != 1) return false;
        o->Call("select_plane");
        *static_cast<ID3D11RenderTargetView**>(output) = o->view;
        return true;
    };
    auto swap = [](void* opaque) {
        auto* o = O(opaque);
        o->Call("swap");
        // The copy is only queued on the graphics device. Mapping the staging texture without
        // flags waits for it, so the bytes read next belong to this picture.
        o->context->CopyResource(o->staging, o->target);
        D3D11_MAPPED_SUBRESOURCE m{};
        if (SUCCEEDED(o->context->Map(o->staging, 0, D3D11_MAP_READ, 0, &m))) {
            std::lock_guard lock(o->mutex);
            o->last.resize(size_t{o->width} * o->height * 4);
            // Copied row by row, since a mapped row may be longer than width * 4 bytes.
            for (unsigned y = 0; y < o->height; ++y)
                std::memcpy(o->last.data() + y * o->width * 4, static_cast<uint8_t*>(m.pData) + y * m.RowPitch,
                            o->width * 4);
            o->context->Unmap(o->staging, 0);
        }
        // -1 means that no picture has been read back yet. For 320x240 the centre pixel starts at
        // (120 * 320 + 160) * 4 = 154'240, and its first byte is red.
        int red = -1;
        {
            std::lock_guard lock(o->mutex);
            // The region moves over together with the picture it was drawn into, and the slot is
            // emptied. A next picture without a subtitle then has no region, instead of keeping
            // the old one.
            o->shown = o->composing;
            o->composing.reset();
            if (!o->last.empty()) red = o->last[(size_t{o->height} / 2 * o->width + o->width / 2) * 4];
        }
        // Called without the lock, as the function may call into the DLL or take a lock of the
        // test's.
        if (o->on_swap) o->on_swap(red);
        // Counted last: whoever sees the new number finds the pixels and the region already
        // stored.
        ++o->swaps;
    };
    if (!libvlc_video_set_output_callbacks(player, libvlc_video_engine_d3d11, setup, cleanup, window, update, swap,
                                           make_current, nullptr, nullptr, select_plane, &out))
        return ::testing::AssertionFailure() << "output callbacks refused";
    return ::testing::AssertionSuccess();
}

// Drops the player's output resources once the player is gone.
void Release(Output& out) {
    // The pointers are set to null on the way, so a second call does nothing.
    if (out.view) out.view->Release(), out.target->Release(), out.staging->Release();
    out.view = nullptr;
    if (out.context) out.context->Release();
    if (out.device) out.device->Release();
    out.context = nullptr;
    out.device = nullptr;
}

// Drawn fitted into a reported size, or (without a report) copied into a
// target of the picture's own size.
struct PictureCase {
    const char* name;
    unsigned report_width, report_height;  // 0: no size report
    const char* aspect;                     // forced aspect ratio, or null
    unsigned x, y, w, h;                    // where the picture lands in the target
    const char* transform = nullptr;        // the player's video filter chain, or null
    bool mirrored = false;                  // left and right swapped
    bool turned = false;                    // turned a quarter clockwise
};
// Lets the test framework show a case by its name in messages; otherwise it would print the
// struct's bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PicturesTest : public StandinTest, public ::testing::WithParamInterface<PictureCase> {};

// Plays the clip into one target per case and checks where known colours land, what fills the
// space around the picture, and in which order the callbacks run from the first picture to the
// end.
TEST_P(PicturesTest, ReachThePlayersRenderTarget) {
    const PictureCase c = GetParam();
    Output out;
    out.report_width = c.report_width;
    out.report_height = c.report_height;
    const unsigned width = c.report_width ? c.report_width : 320;
    const unsigned height = c.report_height ? c.report_height : 240;
    if (c.aspect) libvlc_video_set_aspect_ratio(player, c.aspect);
    if (c.transform) {
        // The way the player's wrapper sets it: a core variable of the player.
        HMODULE core = GetModuleHandleW(L"libvlccore.dll");
        // GetModuleHandleW loads nothing, so this holds only because the library is already in the
        // process by now.
        ASSERT_NE(core, nullptr);
        using Create = int (*)(void*, const char*, int);
        using Set = int (*)(void*, const char*, int, vlc_lib::CoreValue);
        auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(core, "var_Create")));
        auto set = reinterpret_cast<Set>(reinterpret_cast<void*>(GetProcAddress(core, "var_SetChecked")));
        ASSERT_TRUE(create && set);
        // The variable has to exist before a value can be set. Both happen before the output is
        // attached and playback starts, so the very first picture is already transformed.
        ASSERT_EQ(create(player, "video-filter", vlc_lib::kCoreVarString | vlc_lib::kCoreVarDoInherit), 0);
        vlc_lib::CoreValue value{};
        value.psz_string = const_cast<char*>(c.transform);
        ASSERT_EQ(set(player, "video-filter", vlc_lib::kCoreVarString, value), 0);
    }
    ASSERT_TRUE(Attach(player, out));
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    // Waits at most 300 * 20 ms = 6 seconds for ten pictures.
    for (int i = 0; i < 300 && out.swaps.load() < 10; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_GE(out.swaps.load(), 10);
    EXPECT_EQ(out.width, width);
    EXPECT_EQ(out.height, height);
    {
        // Playback goes on during the checks, so the lock keeps the swap callback from replacing
        // the picture halfway through.
        std::lock_guard lock(out.mutex);
        // The margin of 30 levels takes in the losses of video compression, colour conversion and
        // scaling, and still tells the bars apart.
        auto colour = [&](unsigned x, unsigned y, int r, int g, int b) {
            const uint8_t* p = out.last.data() + (y * out.width + x) * 4;
            EXPECT_NEAR(p[0], r, 30) << x << "," << y;
            EXPECT_NEAR(p[1], g, 30) << x << "," << y;
            EXPECT_NEAR(p[2], b, 30) << x << "," << y;
        };
        // Bars of the 320x240 pattern: grey, red (sixth), blue (seventh).
        auto at = [&](unsigned x, unsigned y) {
            // Maps a point of the source picture to the target. In the pillarboxed case (20, 40)
            // lands at 80 + 20 * 480 / 320 = 110 and 40 * 360 / 240 = 60. Mirrored, x becomes 319
            // - 20 = 299. Turned, the same point goes to 70 + 199 * 180 / 240 = 219 and 20 * 240 /
            // 320 = 15.
            if (c.mirrored) x = 319 - x;
            if (c.turned) return std::pair{c.x + (239 - y) * c.w / 240, c.y + x * c.h / 320};
            return std::pair{c.x + x * c.w / 320, c.y + y * c.h / 240};
        };
        auto [gx, gy] = at(20, 40);
        colour(gx, gy, 192, 192, 192);
        auto [rx, ry] = at(250, 40);
        colour(rx, ry, 192, 0, 0);
        auto [bx, by] = at(300, 40);
        colour(bx, by, 0, 0, 192);
        // Bars around a fitted picture are black.
        if (c.x > 4) colour(c.x / 2, height / 2, 0, 0, 0);
        // Cases without bars have an offset of 0, where half the offset would be a point of the
        // picture itself.
        if (c.y > 4) colour(width / 2, c.y / 2, 0, 0, 0);
        // The order of one output's calls.
        std::vector<std::string> head(out.calls.begin(), out.calls.begin() + std::min<size_t>(out.calls.size(), 8));
        // One complete picture runs from "enter" to "swap"; the second "enter" starts the next
        // one. The window comes first, because the size it reports decides the target that
        // update_output makes.
        std::vector<std::string> expected{"window", "setup", "update_output", "enter", "select_plane", "leave", "swap", "enter"};
        EXPECT_EQ(head, expected);
    }
    libvlc_media_player_stop_async(player);
    ASSERT_TRUE(WaitState(libvlc_Stopped));
    // The output is taken down on its own thread and may still be busy when the Stopped state
    // arrives, so its last call is polled for up to two seconds.
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard lock(out.mutex);
            if (!out.calls.empty() && out.calls.back() == "window off") break;
        }
        std::this_thread::sleep_for(20ms);
    }
    {
        std::lock_guard lock(out.mutex);
        ASSERT_GE(out.calls.size(), 2u);
        // The device context is handed back before the window is.
        EXPECT_EQ(out.calls[out.calls.size() - 2], "cleanup");
        EXPECT_EQ(out.calls.back(), "window off");
    }
    // `out` is local to this test while the player would live until TearDown, so the player is
    // released here, and the null pointer keeps TearDown from doing it again.
    libvlc_media_player_release(player);
    player = nullptr;
    Release(out);
}

// The expected rectangles follow from the sizes. 320x240 in 640x360 scales by 1.5 to 480x360 and
// leaves (640 - 480) / 2 = 80 on each side. Forced to 16:9 at 640 wide it is 360 high, leaving 60
// above and below. Turned, it is 240x320, which scales by 0.75 to 180x240 in a 320x240 target and
// leaves 70.
INSTANTIATE_TEST_SUITE_P(Sizes, PicturesTest,
                         ::testing::Values(PictureCase{"Scaled", 640, 480, nullptr, 0, 0, 640, 480},
                                           PictureCase{"Copied", 0, 0, nullptr, 0, 0, 320, 240},
                                           PictureCase{"Pillarboxed", 640, 360, nullptr, 80, 0, 480, 360},
                                           PictureCase{"Stretched", 640, 360, "fill", 0, 0, 640, 360},
                                           PictureCase{"Letterboxed", 640, 480, "16:9", 0, 60, 640, 360},
                                           PictureCase{"Mirrored", 0, 0, nullptr, 0, 0, 320, 240,
                                                       "adjust:transform{type=hflip}", true},
                                           PictureCase{"Turned", 0, 0, nullptr, 70, 0, 180, 240,
                                                       "transform{type=90}", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A precise seek from A to B of a player being paused, then play: until
// the seek is taken in, the time stays A and no picture shows; the first
// picture is of B, and the time read when it arrives is B's.
TEST_F(StandinTest, PreciseSeekKeepsTheOldTimeUntilPicturesOfTheNewPositionArrive) {
    // The ramp replaces the fixture's clip because its grey level tells which moment a picture
    // shows, independent of the time the player reports.
    libvlc_media_t* ramp = libvlc_media_new_path(kRamp.c_str());
    ASSERT_NE(ramp, nullptr);
    libvlc_media_player_set_media(player, ramp);
    libvlc_media_release(ramp);
    Output out;
    std::mutex mutex;
    // `armed` and `pictures` are shared with the swap callback and guarded by `mutex`. Pictures
    // count only while armed, so those of normal playback are left out.
    bool armed = false;
    std::vector<std::pair<int64_t, int>> pictures;  // time read at the picture, red level
    out.on_swap = [&](int red) {
        {
            std::lock_guard lock(mutex);
            if (!armed) return;
        }
        // The time is read with the lock released, so a slow answer from the player does not block
        // the test's thread at that lock.
        int64_t time = libvlc_media_player_get_time(player);
        std::lock_guard lock(mutex);
        pictures.emplace_back(time, red);
    };
    ASSERT_TRUE(Attach(player, out));
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    for (int i = 0; i < 300 && out.swaps.load() < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(out.swaps.load(), 3);

    constexpr int64_t kA = 1'000'000, kB = 4'000'000;
    // As the preview worker asks: pause, seek, play; the pause may not have
    // landed yet, so pictures of the old position are still on their way.
    auto seek = [&](int64_t to) {
        // The steps keep this order: recording is armed only after the pause was asked for, and
        // before the seek, so no picture that follows the seek is missed.
        libvlc_media_player_set_pause(player, 1);
        {
            std::lock_guard lock(mutex);
            armed = true;
            pictures.clear();
        }
        // Read after the pause was requested, as the old time that later readings have to keep
        // until the seek has been taken in.
        int64_t before = libvlc_media_player_get_time(player);
        EXPECT_EQ(libvlc_media_player_set_time(player, to, false), 0);
        libvlc_media_player_set_pause(player, 0);
        std::vector<int64_t> read;
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                // Two pictures are enough, since at most one of the old position may come first.
                // Disarming at once keeps the list short. Without them the loop gives up after 500
                // rounds of 2 ms, plus the time the calls take.
                if (pictures.size() >= 2) {
                    armed = false;
                    break;
                }
            }
            read.push_back(libvlc_media_player_get_time(player));
            std::this_thread::sleep_for(2ms);
        }
        return std::pair{before, read};
    };
    seek(kA);
    std::this_thread::sleep_for(1000ms);  // playing on from A, settled
    // The first seek only brought the player to A; the readings of this second one are what is
    // checked.
    auto [a, read] = seek(kB);
    // After one second of playing on, the time is near 2 s. The accepted span goes from 0.9 s to
    // 2.6 s, for seeks that land a little early and for slow starts.
    EXPECT_TRUE(a >= kA - 100'000 && a < kA + 1'600'000) << a;  // A, played on for about a second
    std::vector<std::pair<int64_t, int>> seen;
    {
        // Not held past here: the swap callback takes it while the player goes.
        std::lock_guard lock(mutex);
        seen = pictures;
    }
    libvlc_media_player_release(player);  // before the output's device goes
    player = nullptr;
    Release(out);
    ASSERT_FALSE(seen.empty()) << "no picture after the seek";
    // libVLC 3 now and then still shows one picture decoded before the seek
    // after it has taken the seek in; never more than that.
    const int b_grey = static_cast<int>(40 * kB / 1'000'000);
    // Four seconds in, the grey level is 40 * 4 = 160. The margin of 16 levels equals 0.4 s, so
    // 144 to 176 pass, while A with up to 2.6 s on the clock reaches 104 at most.
    size_t first_b = 0;
    while (first_b < seen.size() && std::abs(seen[first_b].second - b_grey) > 16) ++first_b;
    ASSERT_LT(first_b, seen.size()) << "no picture of the new position; the first shows " << seen.front().second;
    EXPECT_LE(first_b, 1u) << "pictures of another position came first";
    EXPECT_LT(std::llabs(seen[first_b].first - kB), 300'000) << seen[first_b].first;
    // Read before the pictures: A until the seek is taken in, then B's time.
    bool moved = false;
    // The flag stays set once a reading differs from the old time. After that each reading has to
    // be near B, so a jump back to A would fail as well.
    for (int64_t t : read) {
        moved = moved || t != a;
        if (moved) {
            EXPECT_LT(std::llabs(t - kB), 300'000) << t;
        }
    }
}

// The player's composition callback: it records each region and moves it
// up by `shift` pixels.
struct Composer {
    // The callbacks run on the output's thread while the test changes `shift` and reads the
    // counters, hence the atomics. The mistakes are only counted there and judged later by the
    // test.
    Output* out = nullptr;
    std::atomic<float> shift{0};
    std::atomic<int> calls{0}, outside_bracket{0}, region_calls{0}, other_record{0};
    std::atomic<const void*> record{nullptr};
};

void Compose(void* opaque, libvlc_video_composition_region_t* region) {
    auto* c = static_cast<Composer*>(opaque);
    // The composition has to happen while the output may draw, between make_current(true) and
    // make_current(false).
    if (c->out->inside.load() != 1) ++c->outside_bracket;
    // The region is changed in place; this is how the callback tells the DLL where to draw.
    region->y -= c->shift.load();
    c->record.store(region);
    std::lock_guard lock(c->out->mutex);
    // Stored after the move, so the tests see the place where the subtitle is really drawn. The
    // swap callback passes it on with the finished picture.
    c->out->composing = *region;
    ++c->calls;
}

void SeeRegion(void* opaque, void* region) {
    auto* c = static_cast<Composer*>(opaque);
    ++c->region_calls;
    // Only the addresses are compared. The pointer is untyped here, and the test wants to know
    // whether both callbacks are given the same record.
    if (region != c->record.load()) ++c->other_record;
}

struct Frame {
    std::vector<uint8_t> pixels;  // RGBA
    std::optional<libvlc_video_composition_region_t> region;
};

// The first picture swapped after the call that `wanted` accepts.
std::optional<Frame> NextFrame(Output& out, const std::function<bool(const Frame&)>& wanted,
                               std::chrono::milliseconds timeout = 5s) {
    // A picture already swapped at the time of the call is never returned, so a change made just
    // before is not judged by an old one.
    int after = out.swaps.load();
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (out.swaps.load() > after) {
            Frame f;
            {
                std::lock_guard lock(out.mutex);
                // Pixels and region are copied under one lock and therefore belong to the same
                // swap.
                f.pixels = out.last;
                f.region = out.shown;
            }
            // Just the newest picture is kept, so those that come during one round are skipped.
            // `wanted` should describe something that lasts for more than one picture.
            after = out.swaps.load();
            if (wanted(f)) return f;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// Pixels of `rect` (x, y, width, height, clipped to the picture) that differ
// clearly between two pictures, and those of them that are near white.
struct Changes {
    int changed = 0;
    int white = 0;
};
Changes Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, unsigned width, unsigned height,
                float x, float y, float w, float h) {
    Changes c;
    // Clipping lets a caller pass a region that reaches past the picture. A rectangle that is
    // wholly outside leaves the loops empty and gives zero for both counts.
    int x0 = std::max(0, int(x)), y0 = std::max(0, int(y));
    int x1 = std::min(int(width), int(x + w)), y1 = std::min(int(height), int(y + h));
    for (int py = y0; py < y1; ++py)
        for (int px = x0; px < x1; ++px) {
            const uint8_t* p = a.data() + (size_t(py) * width + px) * 4;
            const uint8_t* q = b.data() + (size_t(py) * width + px) * 4;
            // The channel that differs most decides. More than 60 levels is well above the noise
            // between two decoded pictures of the same scene.
            int d = std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
            if (d > 60) ++c.changed;
            // White is judged on the second picture, so the one with the subtitle has to be passed
            // as `b`.
            if (d > 60 && q[0] > 230 && q[1] > 230 && q[2] > 230) ++c.white;
        }
    return c;
}

// A 640x480 output with the composition callback set.
class ComposedTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        // An ASSERT that fails in the base SetUp only leaves that function, so this one has to
        // stop by itself before it uses the player.
        if (HasFatalFailure()) return;
        out.report_width = 640;
        out.report_height = 480;
        composer.out = &out;
        // Set before the output is attached, so the callback is in place from the first picture
        // on.
        ASSERT_EQ(libvlc_video_set_composition_callback(player, Compose, &composer), 0);
        ASSERT_TRUE(Attach(player, out));
    }
    void TearDown() override {
        // The order matters: the output still uses the device until the player is gone. The base
        // class then finds a null player and releases just the media and the instance.
        if (player) libvlc_media_player_release(player);  // before the output's device goes
        player = nullptr;
        Release(out);
        StandinTest::TearDown();
    }
    Output out;
    Composer composer;
};

// Compares pictures with a reference taken before there was any subtitle, so every clear
// difference comes from the subtitle. It goes through showing, moving, unselecting, selecting
// again and removing the callback.
TEST_F(ComposedTest, SubtitleFileCuesAreComposedAndDrawnWhereTheCallbackMovesThem) {
    ASSERT_EQ(libvlc_video_set_subtitle_region_callback(player, SeeRegion, &composer), 0);
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    auto reference = NextFrame(out, [](const Frame& f) { return !f.region; });
    ASSERT_TRUE(reference) << "no picture";

    ASSERT_EQ(libvlc_media_player_add_slave(player, libvlc_media_slave_type_subtitle, kCuesUri.c_str(), true), 0);
    auto shown = NextFrame(out, [](const Frame& f) { return f.region.has_value(); });
    ASSERT_TRUE(shown) << "no region composed";
    const auto r = *shown->region;
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.picture_width, 640u);
    EXPECT_EQ(r.picture_height, 480u);
    EXPECT_GT(r.width, 20);
    EXPECT_LT(r.width, 640);
    EXPECT_GT(r.height, 10);
    EXPECT_LT(r.height, 160);
    // Centred: a region 200 wide would start at (640 - 200) / 2 = 220. One pixel is allowed for
    // rounding.
    EXPECT_NEAR(r.x, (640 - r.width) / 2, 1);
    EXPECT_GT(r.y, 240) << "near the bottom";
    EXPECT_LE(r.y + r.height, 480);
    EXPECT_FLOAT_EQ(r.current_offset, r.y);
    EXPECT_GE(r.bottom_margin, r.height);
    EXPECT_EQ(composer.outside_bracket.load(), 0) << "between make_current(true) and (false)";
    EXPECT_GT(composer.region_calls.load(), 0);
    EXPECT_EQ(composer.other_record.load(), 0) << "the region callback sees the same record";
    auto text = Compare(reference->pixels, shown->pixels, 640, 480, r.x, r.y, r.width, r.height);
    EXPECT_GT(text.white, 30) << "white glyphs";
    // The outline changes pixels without making them white, so there must be more changed pixels
    // than white ones.
    EXPECT_GT(text.changed, text.white) << "with an outline";
    EXPECT_EQ(Compare(reference->pixels, shown->pixels, 640, 480, 0, 0, 640, r.y - 2).changed, 0)
        << "nothing drawn above the region";

    composer.shift.store(150);
    // The new place is 150 pixels higher. Asking for more than 100 tells it from the old place
    // without requiring an exact value.
    auto moved = NextFrame(out, [&](const Frame& f) { return f.region && f.region->y < r.y - 100; });
    ASSERT_TRUE(moved) << "the region did not move";
    const auto m = *moved->region;
    EXPECT_GT(Compare(reference->pixels, moved->pixels, 640, 480, m.x, m.y, m.width, m.height).white, 30);
    // Adding the 150 back gives the old place, which must look like the reference again.
    EXPECT_EQ(Compare(reference->pixels, moved->pixels, 640, 480, m.x, m.y + 150, m.width, m.height).changed, 0)
        << "nothing left at the unmoved place";

    // Unselected: no region and nothing drawn.
    libvlc_media_player_unselect_track_type(player, libvlc_track_text);
    auto plain = NextFrame(out, [](const Frame& f) { return !f.region; });
    ASSERT_TRUE(plain);
    int calls = composer.calls.load();
    // The first picture without a region may still belong to the change. The count is read after
    // it, and a later picture must come without the callback having run again: it is not called
    // when there is nothing to show.
    plain = NextFrame(out, [&](const Frame& f) { return !f.region && composer.calls.load() == calls; });
    ASSERT_TRUE(plain);
    EXPECT_EQ(Compare(reference->pixels, plain->pixels, 640, 480, 0, 0, 640, 480).changed, 0);
    EXPECT_EQ(libvlc_media_player_get_selected_track(player, libvlc_track_text), nullptr);

    // Selected again, and seen selected although libVLC 3 does not draw it.
    auto* list = libvlc_media_player_get_tracklist(player, libvlc_track_text, false);
    ASSERT_EQ(libvlc_media_tracklist_count(list), 1u);
    libvlc_media_player_select_track(player, libvlc_media_tracklist_at(list, 0));
    // The entry belongs to the list, so the list is deleted only after the selection.
    libvlc_media_tracklist_delete(list);
    EXPECT_TRUE(NextFrame(out, [](const Frame& f) { return f.region.has_value(); }));
    auto* selected = libvlc_media_player_get_selected_track(player, libvlc_track_text);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(std::string(selected->psz_id).rfind(Md5Hex(kCuesUri) + "/", 0), 0u);
    libvlc_media_track_release(selected);

    ASSERT_EQ(libvlc_video_set_composition_callback(player, nullptr, nullptr), 0);
    // Read after the removing call has returned. One more picture then has to pass without raising
    // the count.
    calls = composer.calls.load();
    EXPECT_TRUE(NextFrame(out, [](const Frame&) { return true; }));
    EXPECT_EQ(composer.calls.load(), calls) << "none after the call that removes it";
}

// A cue is looked up at the playing time minus the delay, which is why a negative delay brings
// later cues forward. The cues are told apart by the width of their regions.
TEST_F(ComposedTest, SubtitleDelayShiftsWhichCueShows) {
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    ASSERT_TRUE(WaitState(libvlc_Playing));
    ASSERT_EQ(libvlc_media_player_add_slave(player, libvlc_media_slave_type_subtitle, kCuesUri.c_str(), true), 0);
    auto first = NextFrame(out, [](const Frame& f) { return f.region.has_value(); });
    ASSERT_TRUE(first);
    // Past this time the first cue could be over, and the comparison of widths below would mean
    // nothing.
    ASSERT_LT(libvlc_media_player_get_time(player), 3'900'000) << "too slow to see the first cue";
    const float short_width = first->region->width;

    // 4 s earlier: the second, longer cue is due.
    ASSERT_EQ(libvlc_video_set_spu_delay(player, -4'000'000), 0);
    EXPECT_EQ(libvlc_video_get_spu_delay(player), -4'000'000);
    // More than twice the first cue's width can only be the longer text.
    auto second = NextFrame(out, [&](const Frame& f) { return f.region && f.region->width > short_width * 2; });
    EXPECT_TRUE(second) << "the second cue did not show";
    // 10 s later: nothing is due yet.
    ASSERT_EQ(libvlc_video_set_spu_delay(player, 10'000'000), 0);
    EXPECT_TRUE(NextFrame(out, [](const Frame& f) { return !f.region; }));
}

// Uses the core functions the way the player's wrapper does: from the player object to its
// outputs, and from an output to its filter variable. The filter is set while pictures are
// running, unlike in the picture cases above.
TEST_F(StandinTest, PlayerObjectHoldsTheLiveOutputWhoseFilterApplies) {
    HMODULE core = GetModuleHandleW(L"libvlccore.dll");
    ASSERT_NE(core, nullptr);
    auto hold_all = reinterpret_cast<void** (*)(vlc_player_t*, size_t*)>(
        reinterpret_cast<void*>(GetProcAddress(core, "vlc_player_vout_HoldAll")));
    auto release = reinterpret_cast<void (*)(void*)>(reinterpret_cast<void*>(GetProcAddress(core, "vout_Release")));
    auto get = reinterpret_cast<int (*)(void*, const char*, int, vlc_lib::CoreValue*)>(
        reinterpret_cast<void*>(GetProcAddress(core, "var_GetChecked")));
    auto set = reinterpret_cast<int (*)(void*, const char*, int, vlc_lib::CoreValue)>(
        reinterpret_cast<void*>(GetProcAddress(core, "var_SetChecked")));
    ASSERT_TRUE(hold_all && release && get && set);

    EXPECT_EQ(libvlc_devurorov_get_player_object(nullptr), nullptr);
    vlc_player_t* object = libvlc_devurorov_get_player_object(player);
    ASSERT_NE(object, nullptr);
    // Starts with a value that would be wrong, so the zero below must have been written by the
    // call.
    size_t count = 5;
    EXPECT_EQ(hold_all(object, &count), nullptr) << "no output yet";
    EXPECT_EQ(count, 0u);

    Output out;
    ASSERT_TRUE(Attach(player, out));
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    ASSERT_TRUE(NextFrame(out, [](const Frame&) { return true; }));
    void** vouts = hold_all(object, &count);
    ASSERT_EQ(count, 1u);
    ASSERT_NE(vouts, nullptr);
    vlc_lib::CoreValue value{};
    ASSERT_EQ(get(vouts[0], "video-filter", vlc_lib::kCoreVarString, &value), 0) << "the output has the variable";
    EXPECT_STREQ(value.psz_string, "");
    // The string was allocated by the library and goes back through its own free function.
    libvlc_free(value.psz_string);
    value.psz_string = const_cast<char*>("transform{type=hflip}");
    ASSERT_EQ(set(vouts[0], "video-filter", vlc_lib::kCoreVarString, value), 0);
    // Holding gives a reference to each output and an array around them. They are separate, so the
    // output is released and the array freed.
    release(vouts[0]);
    libvlc_free(vouts);

    // The grey bar on the left now stands on the right, the red one left.
    auto frame = NextFrame(out, [](const Frame& f) {
        const uint8_t* grey = f.pixels.data() + (40 * 320 + 299) * 4;
        // The size is tested first, so the pixels are read only from a full picture. The blue
        // channel is checked as well because red alone would also accept the red bar. Column 299
        // is 319 - 20, the mirror of the grey bar's point.
        return f.pixels.size() == 320 * 240 * 4 && std::abs(grey[0] - 192) < 30 && std::abs(grey[2] - 192) < 30;
    });
    ASSERT_TRUE(frame) << "the output's transform was not applied";
    // Column 69 is 319 - 250, where the red bar's point ends up.
    const uint8_t* red = frame->pixels.data() + (40 * 320 + 69) * 4;
    EXPECT_NEAR(red[0], 192, 30);
    EXPECT_NEAR(red[1], 0, 30);
    EXPECT_NEAR(red[2], 0, 30);

    libvlc_media_player_stop_async(player);
    ASSERT_TRUE(WaitState(libvlc_Stopped));
    for (int i = 0; i < 100; ++i) {
        void** left = hold_all(object, &count);
        // What each round was given is released again, so the polling itself does not keep an
        // output alive.
        for (size_t k = 0; k < count; ++k) release(left[k]);
        libvlc_free(left);
        if (count == 0) break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(count, 0u) << "the output is gone after it ends";
    libvlc_media_player_release(player);
    player = nullptr;
    Release(out);
}

struct Pcm {
    std::mutex mutex;
    std::vector<int16_t> left;
    unsigned channels = 0, rate = 0;
    int format = 0;
};

// Collects one channel of the decoded sound and finds its pitch by counting how often the wave
// rises through zero.
TEST_F(StandinTest, PcmTapSeesTheTone) {
    Pcm pcm;
    auto cb = [](void* opaque, const void* samples, uint64_t count, unsigned channels, unsigned rate, int format) {
        auto* p = static_cast<Pcm*>(opaque);
        std::lock_guard lock(p->mutex);
        p->channels = channels;
        p->rate = rate;
        p->format = format;
        const auto* s = static_cast<const int16_t*>(samples);
        // The samples of the channels alternate and `count` covers all of them, so a step of
        // `channels` picks the first channel. The bound leaves out an incomplete group at the end.
        for (uint64_t i = 0; i + channels <= count; i += channels) p->left.push_back(s[i]);
    };
    ASSERT_EQ(libvlc_audio_visualization_set_callback(player, cb, &pcm), 0);
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard lock(pcm.mutex);
            // 48'000 samples are one second of sound; the loop waits up to six seconds for them.
            if (pcm.left.size() >= 48000) break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // `pcm` is a local variable, so the callback is removed before the results are read and before
    // the function can end.
    ASSERT_EQ(libvlc_audio_visualization_set_callback(player, nullptr, nullptr), 0);
    std::lock_guard lock(pcm.mutex);
    size_t kept = pcm.left.size();
    ASSERT_GE(kept, 24000u);
    EXPECT_EQ(pcm.channels, 2u);
    EXPECT_EQ(pcm.rate, 48000u);
    EXPECT_EQ(pcm.format, libvlc_audio_visualization_s16);
    int crossings = 0;
    // A rise from below zero to zero or above happens once per period. The first tenth of a second
    // is skipped, so the start of playback has no influence.
    for (size_t i = 4801; i < kept; ++i)
        if (pcm.left[i - 1] < 0 && pcm.left[i] >= 0) ++crossings;
    // Crossings divided by seconds give the frequency: 900 crossings in 43'200 samples, or 0.9 s,
    // are 1000 Hz.
    EXPECT_NEAR(crossings / (double(kept - 4801) / 48000), 1000, 30);
}

// Six threads question two players for one second. Both play the same media object, so the test
// also shows that events and answers are not mixed up between them.
TEST_F(StandinTest, TwoPlayersServeCallersOnManyThreads) {
    Recorder second_events;
    auto* second = libvlc_media_player_new(instance, &kCallbacks, &second_events);
    ASSERT_NE(second, nullptr);
    libvlc_media_player_set_media(second, media);  // one media on two players
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    ASSERT_EQ(libvlc_media_player_play(second), 0);
    ASSERT_TRUE(WaitTime(300'000));
    ASSERT_TRUE(second_events.WaitFor([](const Seen& s) { return s.kind == Seen::Position && s.a >= 300'000; }));

    std::atomic<int> wrong{0}, calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            // Even threads take the first player and odd ones the second, so three threads share
            // each.
            auto* p = t % 2 ? second : player;
            auto until = std::chrono::steady_clock::now() + 1s;
            while (std::chrono::steady_clock::now() < until) {
                libvlc_time_t time = libvlc_media_player_get_time(p);
                // The clip lasts five seconds; the extra 100 ms allow for a time slightly past the
                // end.
                if (time < 0 || time > 5'100'000) ++wrong;
                if (libvlc_media_player_get_state(p) != libvlc_Playing) ++wrong;
                auto* list = libvlc_media_player_get_tracklist(p, libvlc_track_audio, false);
                if (libvlc_media_tracklist_count(list) != 1) ++wrong;
                libvlc_media_tracklist_delete(list);
                calls += 3;
            }
        });
    }
    // The threads use local variables of this test by reference, so all must have ended before the
    // counts are judged.
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(calls.load(), 100);
    // Each player's events name the shared media and stay with their player.
    for (auto& s : second_events.Copy())
        if (s.kind == Seen::MediaChanged) {
            EXPECT_EQ(s.media, media);
        }
    libvlc_media_player_release(second);
}

struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;  // "module: text"
};

TEST_F(StandinTest, LogLinesReachTheCallbackWithTheirContext) {
    LogLines log;
    auto cb = [](void* data, int, const libvlc_log_t* ctx, const char* fmt, va_list args) {
        char text[1024];
        // The argument list is valid only during the call, so the line is formatted here. A text
        // longer than the buffer is cut, not overrun.
        std::vsnprintf(text, sizeof text, fmt, args);
        const char* module = nullptr;
        const char* file = nullptr;
        unsigned line = 0;
        libvlc_log_get_context(ctx, &module, &file, &line);
        auto* l = static_cast<LogLines*>(data);
        std::lock_guard lock(l->mutex);
        // The module may be null. The names are copied into the entry, so nothing kept here points
        // into the log context.
        l->lines.push_back(std::string(module ? module : "") + ": " + text);
    };
    libvlc_log_set(instance, cb, &log);
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    ASSERT_TRUE(WaitState(libvlc_Playing));
    // Unset before the lines are counted, as the count serves below to show that nothing arrives
    // afterwards.
    libvlc_log_set(instance, nullptr, nullptr);
    size_t count;
    {
        std::lock_guard lock(log.mutex);
        count = log.lines.size();
        bool decoder = false, windows_uri = false, linux_uri = false;
        for (auto& l : log.lines) {
            decoder = decoder || l.rfind("main: ", 0) == 0;
            windows_uri = windows_uri || l.find("file:///Z:" + kMediaDir + "/clip.mp4") != std::string::npos;
            // The same file in its Linux form must not appear anywhere: paths in the log have to
            // be translated before they reach the player.
            linux_uri = linux_uri || l.find("file://" + kMediaDir) != std::string::npos;
        }
        EXPECT_TRUE(decoder) << "lines of libVLC's core";
        EXPECT_TRUE(windows_uri) << "the clip named as the player names it";
        EXPECT_FALSE(linux_uri);
    }
    // Once unset, no line arrives.
    std::this_thread::sleep_for(300ms);
    // The lock is taken after the pause. Held during it, it would block a late line instead of
    // letting it show up in the count.
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.lines.size(), count);
    EXPECT_GT(count, 10u);
}

// Goes through calls that depend little on each other and so share one fixture: audio outputs with
// Windows names, volume and mute, analysis of a file, calls that have to fail, and the parser.
TEST_F(StandinTest, WindowsOnlyNamesAreAcceptedAndStateIsKept) {
    EXPECT_EQ(libvlc_audio_output_set(player, "mmdevice"), 0);
    EXPECT_EQ(libvlc_audio_output_set(player, "waveout"), 0);
    EXPECT_EQ(libvlc_audio_output_device_set(player, "{0.0.0.00000000}.{abc}"), 0);
    char* device = libvlc_audio_output_device_get(player);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device, "{0.0.0.00000000}.{abc}");
    libvlc_free(device);
    // The device set above is also expected as an event, on a thread of the DLL's, hence the wait.
    EXPECT_TRUE(recorder.WaitFor([](const Seen& s) { return s.kind == Seen::Device && !s.text.empty(); }, 5s));
    EXPECT_EQ(libvlc_audio_set_volume(player, 150), 0);
    EXPECT_EQ(libvlc_audio_get_volume(player), 150);
    libvlc_audio_toggle_mute(player);
    EXPECT_EQ(libvlc_audio_get_mute(player), 1);
    // The loop's end lies before its start, which has to be refused.
    EXPECT_EQ(libvlc_media_player_set_abloop_time(player, 2'000'000, 1'000'000), -1);

    // Audio information and levels, measured on the decoded tone: a sine
    // about 20 dB below full scale on both channels, whose power lies about
    // 3 dB below its peak.
    int64_t duration = 0;
    int32_t rate = 0, channels = 0;
    ASSERT_EQ(libvlc_devurorov_get_audio_info(kClip.c_str(), 0, &duration, &rate, &channels), 0);
    EXPECT_NEAR(double(duration), 5'000'000, 100'000);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    float level[2] = {};
    ASSERT_EQ(libvlc_devurorov_analyze_audio_level(kClip.c_str(), 0, 0, 12, level, nullptr, nullptr), 0);
    EXPECT_NEAR(level[1], -20, 3);
    // The first value adds up the power of both channels, which is 10 * log10(2), about 3 dB, more
    // than one channel's. With a peak of -20 dB one channel has -23 dB and the sum about -20 dB,
    // so taking off the 3 dB gives the peak less 3 dB again.
    EXPECT_NEAR(level[0] - 10 * std::log10(2.0), level[1] - 3.0, 1.5);
    libvlc_devurorov_profile_point_t points[8] = {};
    int32_t count = 0;
    ASSERT_EQ(libvlc_devurorov_analyze_audio_profile_segment(kClip.c_str(), 0, 1'000'000, 4'000'000, 1'000'000,
                                                             points, 8, &count, nullptr, nullptr),
              0);
    // From 1 s to 4 s in steps of 1 s there are three points, at 1, 2 and 3 seconds; the end
    // itself gets none.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(points[0].time_us, 1'000'000);
    EXPECT_EQ(points[2].time_us, 3'000'000);
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(points[i].level_db, level[0], 1.5);
        EXPECT_NEAR(points[i].peak_db, level[1], 1.5);
    }
    EXPECT_EQ(libvlc_devurorov_get_audio_info("Z:\\no\\such.mp4", 0, &duration, &rate, &channels), -1);

    // Extension calls libVLC 3 cannot serve fail with a reason.
    int32_t index = 7;
    // The index was set to 7 before, so the -1 checked next shows that the call writes its result
    // on failure too.
    EXPECT_EQ(libvlc_devurorov_get_subtitle_stream_index(kClip.c_str(), 0, &index), -1);
    EXPECT_EQ(index, -1);
    ASSERT_NE(libvlc_errmsg(), nullptr);

    // The parser on the instance, and meta of a parsed media.
    libvlc_parser_cfg cfg{};
    cfg.timeout = 5'000'000;
    auto* parser = libvlc_parser_new(instance, &cfg);
    ASSERT_NE(parser, nullptr);
    struct Parsed {
        // -1 means no answer yet. The callback may run on another thread while the loop below
        // polls, so the value is atomic.
        std::atomic<int> status{-1};
    } parsed;
    libvlc_parser_cbs cbs{};
    cbs.on_parsed = [](void* o, libvlc_parser_task_t*, libvlc_parser_status_t s) {
        static_cast<Parsed*>(o)->status.store(s);
    };
    libvlc_parser_request_t request{};
    request.media = media;
    request.parse_flags = libvlc_media_parse_local;
    auto* task = libvlc_parser_task_new_parse(parser, &request, &cbs, &parsed);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(libvlc_parser_submit(parser, task), 0);
    for (int i = 0; i < 250 && parsed.status.load() < 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(parsed.status.load(), libvlc_parser_status_done);
    // The parser goes first, then the task. Both are gone before `parsed`, which the callback
    // writes to, leaves its scope.
    libvlc_parser_destroy(parser);
    libvlc_parser_task_release(task);
}

// The helper's process id, found through /proc by a mark in its environment.
unsigned FindHelper(const std::string& mark) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    unsigned pid = 0;
    do {
        // Processes are the entries whose names are numbers. In this kind of loop `continue` goes
        // to the condition at the bottom, so the search still moves on to the next entry.
        if (!std::isdigit(static_cast<unsigned char>(found.cFileName[0]))) continue;
        std::string path = std::string("Z:\\proc\\") + found.cFileName + "\\environ";
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A process may have ended meanwhile or belong to another user; it is passed over.
        if (f == INVALID_HANDLE_VALUE) continue;
        std::string env(65536, '\0');
        DWORD n = 0;
        ReadFile(f, env.data(), static_cast<DWORD>(env.size()), &n, nullptr);
        CloseHandle(f);
        env.resize(n);
        std::string cmdline_path = std::string("Z:\\proc\\") + found.cFileName + "\\cmdline";
        HANDLE c = CreateFileA(cmdline_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        std::string cmd(4096, '\0');
        DWORD m = 0;
        if (c != INVALID_HANDLE_VALUE) {
            ReadFile(c, cmd.data(), static_cast<DWORD>(cmd.size()), &m, nullptr);
            CloseHandle(c);
        }
        cmd.resize(m);
        // Both have to match, because other programs started by this process inherit the mark as
        // well. A killed process that still has an entry shows an empty environment and command
        // line, so it counts as gone.
        if (env.find(mark) != std::string::npos && cmd.find("devurorov-vlc-helper") != std::string::npos)
            pid = static_cast<unsigned>(std::stoul(found.cFileName));
    } while (!pid && FindNextFileA(search, &found));
    FindClose(search);
    return pid;
}

// Marks the helpers this process starts from now on; the mark to find them by.
std::string MarkHelpers() {
    // Time and process id together keep the mark apart from those of earlier tests and of other
    // runs at the same time.
    std::string mark = "DEVUROROV_VLC_TEST_MARK=" + std::to_string(GetTickCount64()) + "-" +
                       std::to_string(GetCurrentProcessId());
    // A process gets its environment when it starts, so this has to be called before libvlc_new
    // starts the helper.
    SetEnvironmentVariableA("DEVUROROV_VLC_TEST_MARK", mark.substr(mark.find('=') + 1).c_str());
    return mark;
}

// Sends the marked helper a signal; with SIGKILL, waits until it is gone.
bool SignalHelper(const std::string& mark, const std::string& signal = "KILL") {
    unsigned pid = FindHelper(mark);
    if (!pid) return false;
    // The id is a Linux one, so the signal is sent by the Linux kill program, which Wine can
    // start. The command line is built in a string of its own because CreateProcessW needs a
    // buffer it may write to.
    std::wstring command = L"/bin/kill -" + std::wstring(signal.begin(), signal.end()) + L" " + std::to_wstring(pid);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\kill", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Other signals return as soon as the program has been started; their arrival is not awaited.
    if (signal != "KILL") return true;
    // Waits up to 100 rounds of 50 ms, plus the time the searches take.
    for (int i = 0; i < 100; ++i) {
        if (FindHelper(mark) == 0) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}
bool KillHelper(const std::string& mark) { return SignalHelper(mark); }

// Kills the helper during playback and then makes calls of several kinds. Each must fail in its
// own way or do nothing, and none may wait for an answer that cannot come.
TEST(StandinHelperDeath, CallsFailAndNothingHangs) {
    std::string mark = MarkHelpers();
    const char* args[] = {"--quiet"};
    auto* instance = libvlc_new(1, args);
    ASSERT_NE(instance, nullptr);
    Recorder recorder;
    auto* player = libvlc_media_player_new(instance, &kCallbacks, &recorder);
    auto* media = libvlc_media_new_path(kClip.c_str());
    libvlc_media_player_set_media(player, media);
    ASSERT_EQ(libvlc_media_player_play(player), 0);
    // Only once playback runs is it certain that the helper was busy with this player when it is
    // killed.
    ASSERT_TRUE(recorder.WaitFor([](const Seen& s) { return s.kind == Seen::State && s.a == libvlc_Playing; }));

    ASSERT_TRUE(KillHelper(mark));

    // The clock covers the releases too, since they also have to deal with the missing helper.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(libvlc_media_player_get_time(player), -1);
    EXPECT_EQ(libvlc_media_player_play(player), -1);
    auto* tracks = libvlc_media_player_get_tracklist(player, libvlc_track_audio, false);
    EXPECT_EQ(libvlc_media_tracklist_count(tracks), 0u);
    libvlc_media_tracklist_delete(tracks);
    EXPECT_EQ(libvlc_media_player_new(instance, &kCallbacks, &recorder), nullptr);
    libvlc_media_player_release(player);
    libvlc_media_release(media);
    libvlc_release(instance);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The helper killed while a file job runs (from the job's progress report):
// the job fails with a reason at once, and so does what comes after it.
TEST(StandinHelperDeath, ARunningFileJobFailsWithAReason) {
    std::string mark = MarkHelpers();
    const char* args[] = {"--quiet"};
    auto* instance = libvlc_new(1, args);
    ASSERT_NE(instance, nullptr);
    struct Killer {
        std::string mark;
        unsigned pid = 0;
        int reports = 0;
        bool killed = false;
    } killer{mark};
    // Killed once the narration is decoded: the job's files are in /tmp.
    auto progress = [](void* opaque, int percent) {
        auto* k = static_cast<Killer*>(opaque);
        if (percent >= 30 && !k->killed) {
            // The id is noted before the kill, as it cannot be found afterwards; the check for
            // left-over files needs it.
            k->pid = FindHelper(k->mark);
            // Returns only when the process is gone, so any report after this one would come from
            // a job whose helper is already dead.
            k->killed = KillHelper(k->mark);
        }
        // Adds 1 for each report from the kill on, including the one that did it. The total of 1
        // expected below therefore means that no further report came.
        k->reports += k->killed;
    };
    auto cancel = [](void*) { return false; };
    std::string film = WindowsPath(kMediaDir + "/film.mkv"), narration = WindowsPath(kMediaDir + "/narration.mp3");
    // The process id in the name keeps runs at the same time from writing to the same file.
    std::string out = WindowsPath("/tmp/devurorov-dll-test-" + std::to_string(GetCurrentProcessId()) + "-killed.mkv");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(libvlc_devurorov_mux_audio_track(film.c_str(), narration.c_str(), out.c_str(), 0, "Title", "pol",
                                               progress, cancel, &killer),
              -1);
    EXPECT_TRUE(killer.killed);
    EXPECT_EQ(killer.reports, 1);
    EXPECT_NE(std::string(libvlc_errmsg() ? libvlc_errmsg() : "").find("helper"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    // A job that failed must not leave a partial result at the target path.
    EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES);
    // Nothing of the dead helper's stays behind.
    std::string leftovers = "Z:\\tmp\\devurorov-vlc-" + std::to_string(killer.pid) + "-*";
    WIN32_FIND_DATAA found;
    HANDLE search = INVALID_HANDLE_VALUE;
    for (int i = 0; i < 40 && (search = FindFirstFileA(leftovers.c_str(), &found)) != INVALID_HANDLE_VALUE; ++i) {
        FindClose(search);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);

    start = std::chrono::steady_clock::now();
    std::string mixed = out + ".mka";
    EXPECT_EQ(libvlc_devurorov_mix_ai_audio(film.c_str(), narration.c_str(), mixed.c_str(), 0, 2, "pol", progress,
                                            &killer, 1, 1, -20, 2),
              -1);
    // Still 1: the second job failed before it reported any progress.
    EXPECT_EQ(killer.reports, 1);
    EXPECT_NE(std::string(libvlc_errmsg() ? libvlc_errmsg() : "").find("helper"), std::string::npos);
    EXPECT_EQ(libvlc_media_player_new(instance, &kCallbacks, nullptr), nullptr);
    libvlc_release(instance);
    // Shorter than the limit for the first job, because the loss of the helper is known by now and
    // need not be discovered again.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
