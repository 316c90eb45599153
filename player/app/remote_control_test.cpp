// Remote control over real windows: the controller is a window on a thread
// of its own that records what arrives, the player's state object drives
// the fake libVLC.

#include "player/app/remote_control.h"

#include "player/app/window_messages.h"
#include "player/media/open_media.h"
#include "player/media/playlist_controller.h"
#include "player/state/render_context.h"
#include "test_support/fake_vlc/fake_player_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A hidden top-level window on its own thread; `stall_ms` makes its next
// WM_COPYDATA sleep that long before it returns.
class Controller {
public:
    Controller() {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return window_ != nullptr; });
    }
    ~Controller() {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_; }
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        texts_.clear();
    }
    void Stall(DWORD ms) { stall_ms_ = ms; }
    std::string Request(const char* query) const {
        return std::string(kRemoteQueryPrefix) + std::to_string(reinterpret_cast<uintptr_t>(window_)) + "|" + query;
    }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && self != nullptr) {
            if (const DWORD stall = self->stall_ms_.exchange(0)) Sleep(stall);
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            std::lock_guard lock(self->mutex_);
            self->texts_.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
            return TRUE;
        }
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    void Run() {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = Proc;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"RemoteControllerTest";
        RegisterClassW(&window_class);
        const HWND window = CreateWindowExW(0, L"RemoteControllerTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        {
            std::lock_guard lock(mutex_);
            window_ = window;
        }
        ready_.notify_all();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    HWND window_ = nullptr;
    std::vector<std::string> texts_;
    std::atomic<DWORD> stall_ms_{0};
};

COPYDATASTRUCT Data(const std::string& text, size_t size) {
    COPYDATASTRUCT data{};
    data.cbData = static_cast<DWORD>(size);
    data.lpData = const_cast<char*>(text.data());
    return data;
}

// The texts as the controller got them: each carries its NUL.
std::string Sent(const char* text) { return std::string(text, strlen(text) + 1); }

class RemoteControl : public fake_vlc::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        main_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        context_.main_hwnd = main_;
        context_.media_player = player_;
    }
    void TearDown() override {
        context_.media_player = nullptr;
        DestroyWindow(main_);
        PlayerTest::TearDown();
    }
    bool Query(const std::string& text) {
        COPYDATASTRUCT data = Data(text, text.size() + 1);
        return HandleRemoteQuery(&context_, &data);
    }
    // KillTimer fails when the timer was not running.
    bool PushTimerRan() { return KillTimer(main_, TIMER_REMOTE_STATE) != 0; }

    render_context context_;
    HWND main_ = nullptr;
    Controller controller_;
};

TEST_F(RemoteControl, QueryTable) {
    HWND closed = nullptr;
    {
        Controller gone;
        closed = gone.window();
    }
    const std::string base = std::string(kRemoteQueryPrefix);
    const std::string own = std::to_string(reinterpret_cast<uintptr_t>(controller_.window()));
    struct Case {
        std::string text;
        size_t size;  // bytes given; npos: the text and its NUL
        bool remote_on;
        bool taken;
        bool subscribed;
        std::vector<std::string> replies;
    };
    const size_t all = std::string::npos;
    const std::string cut = base + own + "|state";
    const std::vector<Case> cases = {
        {base + own + "|state", all, true, true, true, {Sent("state:close")}},
        {base + own + "|time", all, true, true, true, {Sent("time:")}},
        {base + own + "|file", all, true, true, true, {Sent("file:")}},
        {base + own + "|hash", all, true, true, true, {Sent("hash:")}},
        {base + own + "|STATE", all, true, true, true, {}},
        {base + own, all, true, true, false, {}},
        {base + "0|state", all, true, true, false, {}},
        {base + "12a|state", all, true, true, false, {}},
        {base + "+" + own + "|state", all, true, true, false, {}},
        {base + std::to_string(reinterpret_cast<uintptr_t>(closed)) + "|state", all, true, true, false, {}},
        {base + own + "|state", all, false, true, false, {}},
        {"getfromdevurorov|" + own + "|state", all, true, false, false, {}},
        {base + own + std::string("|state\0junk", 11), all, true, true, true,
         {Sent("state:close")}},
        {cut, cut.size() - 3, true, true, true, {}},
        {cut, 0, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, c.size == all ? c.text.size() : c.size));
        StopRemotePush(&context_);
        controller_.Clear();
        context_.settings.RemoteOn = c.remote_on;
        COPYDATASTRUCT data = Data(c.text, c.size == all ? c.text.size() + 1 : c.size);
        EXPECT_EQ(HandleRemoteQuery(&context_, &data), c.taken);
        EXPECT_EQ(context_.remote_hwnd != nullptr, c.subscribed);
        EXPECT_EQ(PushTimerRan(), c.subscribed);
        EXPECT_EQ(controller_.Texts(), c.replies);
    }
    EXPECT_FALSE(HandleRemoteQuery(&context_, nullptr));
}

TEST_F(RemoteControl, FileAnswerDropsTheUrlPassword) {
    context_.current_path = L"http://user:secret@example.test/a.mp4";
    EXPECT_TRUE(Query(controller_.Request("file")));
    EXPECT_EQ(controller_.Texts(), std::vector<std::string>{Sent("file:http://user@example.test/a.mp4")});
}

TEST_F(RemoteControl, PushesOnlyChangesAndAlwaysAnswersAStateQuery) {
    context_.current_path = L"C:\\movie.mkv";
    fake_vlc::script().state = libvlc_Opening;
    ASSERT_TRUE(Query(controller_.Request("state")));
    ASSERT_TRUE(Query(controller_.Request("state")));
    PushRemoteState(&context_, false);  // the same state: nothing
    fake_vlc::script().state = libvlc_Paused;
    PushRemoteState(&context_, false);
    PushRemoteState(&context_, false);
    fake_vlc::script().state = libvlc_Stopped;
    PushRemoteState(&context_, false);
    fake_vlc::script().state = libvlc_Opening;
    context_.playback_failed = 1;
    PushRemoteState(&context_, false);  // still stopped: failed
    context_.playback_failed = 0;
    fake_vlc::script().state = libvlc_Playing;
    PushRemoteState(&context_, false);
    context_.media_player = nullptr;
    PushRemoteState(&context_, false);
    context_.current_path.clear();
    PushRemoteState(&context_, false);
    EXPECT_EQ(controller_.Texts(),
              (std::vector<std::string>{Sent("state:wait"), Sent("state:wait"), Sent("state:pause"),
                                        Sent("state:stop"), Sent("time:"), Sent("state:wait"), Sent("state:close")}));
    EXPECT_TRUE(PushTimerRan());
}

TEST_F(RemoteControl, ForgetsAClosedOrSilentControllerAndItsTimer) {
    {
        Controller leaving;
        ASSERT_TRUE(Query(leaving.Request("time")));
        EXPECT_EQ(context_.remote_hwnd, leaving.window());
    }
    PushRemoteState(&context_, false);
    EXPECT_EQ(context_.remote_hwnd, nullptr);
    EXPECT_FALSE(PushTimerRan());

    // A controller that does not answer within the time-out is dropped.
    ASSERT_TRUE(Query(controller_.Request("STATE")));
    controller_.Stall(3000);
    PushRemoteState(&context_, true);
    EXPECT_EQ(context_.remote_hwnd, nullptr);
    EXPECT_TRUE(context_.remote_last_state.empty());
    EXPECT_FALSE(PushTimerRan());

    // Switched off: the next tick ends the subscription.
    ASSERT_TRUE(Query(controller_.Request("STATE")));
    context_.settings.RemoteOn = false;
    PushRemoteState(&context_, true);
    EXPECT_EQ(context_.remote_hwnd, nullptr);
    EXPECT_FALSE(PushTimerRan());
}

TEST_F(RemoteControl, CommandsActAndRevealThePanels) {
    context_.current_path = L"C:\\movie.mkv";
    fake_vlc::script().state = libvlc_Playing;
    fake_vlc::script().length_us = 600'000'000;
    fake_vlc::script().time_us = 60'000'000;
    context_.settings.SkipBackTime = 7;
    context_.settings.Volume = 100;

    for (const WPARAM code : {WPARAM{0}, WPARAM{8}, WPARAM{9}, WPARAM{11}, WPARAM{14}, WPARAM{20}, WPARAM{27}}) {
        SCOPED_TRACE(code);
        fake_vlc::ClearCalls();
        HandleRemoteCommand(&context_, code);
        EXPECT_TRUE(fake_vlc::Calls().empty());
        EXPECT_EQ(context_.top_panel_until, 0u);
        EXPECT_EQ(context_.bottom_panel_until, 0u);
    }

    context_.settings.RemoteOn = false;
    HandleRemoteCommand(&context_, 25);
    EXPECT_EQ(context_.settings.Volume, 100);
    EXPECT_EQ(context_.top_panel_until, 0u);
    context_.settings.RemoteOn = true;

    HandleRemoteCommand(&context_, 25);
    EXPECT_EQ(context_.settings.Volume, 108);
    EXPECT_GT(context_.top_panel_until, 0u);
    EXPECT_GT(context_.bottom_panel_until, 0u);
    HandleRemoteCommand(&context_, 26);
    HandleRemoteCommand(&context_, 26);
    EXPECT_EQ(context_.settings.Volume, 92);

    fake_vlc::ClearCalls();
    HandleRemoteCommand(&context_, 4);
    HandleRemoteCommand(&context_, 5);
    const auto seeks = fake_vlc::CallsStartingWith("libvlc_media_player_set_time");
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[0], "libvlc_media_player_set_time(p1, 7000000, precise)");
    EXPECT_EQ(seeks[1], "libvlc_media_player_set_time(p1, 0, precise)");

    fake_vlc::ClearCalls();
    HandleRemoteCommand(&context_, 6);
    EXPECT_EQ(fake_vlc::CallsStartingWith("libvlc_audio_toggle_mute").size(), 1u);

    fake_vlc::ClearCalls();
    HandleRemoteCommand(&context_, 1);
    EXPECT_FALSE(fake_vlc::CallsStartingWith("libvlc_media_player_set_pause").empty());
    fake_vlc::ClearCalls();
    HandleRemoteCommand(&context_, 15);
    EXPECT_FALSE(fake_vlc::Calls().empty());
}

TEST(RemoteText, AnsiConversion) {
    EXPECT_EQ(ToAnsiText(L""), "");
    EXPECT_EQ(ToAnsiText(L"abc 1:23"), "abc 1:23");
    if (GetACP() == 1252) {
        EXPECT_EQ(ToAnsiText(L"\u0142"), "?");
    }
}

WPARAM g_napiprojekt_window = 0;
bool IsTestSender(WPARAM sender) { return sender == g_napiprojekt_window; }

TEST(RemoteNapiProjekt, MessageTable) {
    using player_core::NapiProjektRequest;
    SetNapiProjektSenderCheckForTesting(&IsTestSender);
    g_napiprojekt_window = 0x1234;
    struct Case {
        NapiProjektRequest request;
        std::string text;
        WPARAM sender;
        bool taken;
        NapiProjektRequest after;
        bool deadline_armed;
    };
    const std::vector<Case> cases = {
        {NapiProjektRequest::None, "Pobrano napisy", 0x1234, false, NapiProjektRequest::None, false},
        {NapiProjektRequest::Download, "Pobrano napisy", 0x1234, true, NapiProjektRequest::Download, true},
        {NapiProjektRequest::Download, "", 0x1234, true, NapiProjektRequest::Download, true},
        {NapiProjektRequest::Download, "Blad", 0x1234, true, NapiProjektRequest::None, false},
        {NapiProjektRequest::Upload, "Pobrano napisy", 0x1234, true, NapiProjektRequest::None, false},
        {NapiProjektRequest::Download, "Pobrano napisy", 0x9999, false, NapiProjektRequest::Download, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        render_context context;
        context.subtitle_service_state.napiprojekt_request = c.request;
        context.subtitle_service_state.napiprojekt_media_path = L"C:\\movie.mkv";
        COPYDATASTRUCT data = Data(c.text, c.text.size() + 1);
        EXPECT_EQ(HandleNapiProjektMessage(&context, &data, c.sender), c.taken);
        EXPECT_EQ(context.subtitle_service_state.napiprojekt_request, c.after);
        EXPECT_EQ(context.subtitle_service_state.napiprojekt_deadline != 0, c.deadline_armed);
        EXPECT_EQ(context.subtitle_service_state.napiprojekt_media_path.empty(),
                  c.taken && c.after == NapiProjektRequest::None);
    }
    SetNapiProjektSenderCheckForTesting(nullptr);

    // The real check: the player's own window is not the program's.
    render_context context;
    context.subtitle_service_state.napiprojekt_request = NapiProjektRequest::Download;
    const HWND own = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const std::string text = "Pobrano";
    COPYDATASTRUCT data = Data(text, text.size() + 1);
    EXPECT_FALSE(HandleNapiProjektMessage(&context, &data, reinterpret_cast<WPARAM>(own)));
    EXPECT_FALSE(HandleNapiProjektMessage(&context, &data, 0));  // no such program runs
    DestroyWindow(own);
}

TEST(StripUrlPassword, RemovesOnlyThePasswordOfAUserinfo) {
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"http://user:pass@host.test/a.mp4", L"http://user@host.test/a.mp4"},
        {L"rtsp://u:p@h:554/x?y=a@b", L"rtsp://u@h:554/x?y=a@b"},
        {L"http://user@host.test/a", L"http://user@host.test/a"},
        {L"http://host.test/a@b:c", L"http://host.test/a@b:c"},
        {L"C:\\films\\a@b.mkv", L"C:\\films\\a@b.mkv"},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(player_core::StripUrlPassword(c.in), c.out);
}

}  // namespace
