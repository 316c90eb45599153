/*
 * Checks the shell helpers against tables of inputs and results, then the audio endpoint client
 * against a fake Core Audio. The audio tests share a message-only window to which the client posts
 * its change message, and PostedChanges takes those messages off the queue and counts them.
 * Reference counts and live-object counters show whether each reference was given back.
 */
#include "player/app/audio_notifications.h"
#include "player/app/shell_helpers.h"
#include "player/app/window_messages.h"
#include "test_support/fake_core_audio/fake_core_audio.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNamePart, TakesTheTextAfterTheLastSeparatorOfEitherKind) {
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
    } const cases[] = {
        {nullptr, L""},
        {L"", L""},
        {L"film.mkv", L"film.mkv"},
        {L"C:\\Filmy\\film.mkv", L"film.mkv"},
        {L"C:/Filmy/film.mkv", L"film.mkv"},
        {L"C:\\a/b\\c.avi", L"c.avi"},
        {L"C:\\a\\b/c.avi", L"c.avi"},
        {L"http://host/dir/", L""},
    };
    // A null path is printed as "(null)", as a null pointer must not be streamed as text.
    for (const Case& c : cases) EXPECT_STREQ(FileNamePart(c.path), c.name) << (c.path ? c.path : L"(null)");
}

TEST(Utf8ToWide, ConvertsUtf8AndReplacesInvalidBytes) {
    EXPECT_EQ(Utf8ToWide(nullptr), L"");
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(Utf8ToWide("Zażółć gęślą jaźń"), L"Zażółć gęślą jaźń");
    // The literal is split because the b would otherwise be read as a further hex digit of the
    // escape. The byte 0xFF never occurs in UTF-8, so it becomes one U+FFFD between the two
    // letters.
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\xFFFD" L"b");
}

TEST(CommandLineFile, IsTheSecondArgumentWhenNotEmpty) {
    struct Case {
        const wchar_t* command_line;
        const wchar_t* file;
        // What FileNamePart makes of the file, so each case runs both helpers in a row.
        const wchar_t* title;
    } const cases[] = {
        {L"DEVUrorov.exe", L"", L""},
        {L"\"C:\\Program Files\\DEVUrorov\\DEVUrorov.exe\" \"\"", L"", L""},
        {L"DEVUrorov.exe \"C:\\Filmy\\Mój film.mkv\"", L"C:\\Filmy\\Mój film.mkv", L"Mój film.mkv"},
        {L"DEVUrorov.exe http://host/stream.m3u extra", L"http://host/stream.m3u", L"stream.m3u"},
    };
    for (const Case& c : cases) {
        const std::wstring file = CommandLineFile(c.command_line);
        EXPECT_EQ(file, c.file) << c.command_line;
        EXPECT_STREQ(FileNamePart(file.c_str()), c.title) << c.command_line;
    }
    EXPECT_EQ(CommandLineFile(nullptr), L"");
}

TEST(FirstClientSize, ScalesWithTheDpiAndKeepsTheUnscaledHeightFloor) {
    struct Case {
        float scale;
        ClientSize size;
    } const cases[] = {
        {1.0f, {704, 396}}, {2.0f, {1408, 792}}, {0.5f, {352, 330}}, {1.25f, {880, 495}}, {0.8f, {563, 330}},
    };
    // At 0.5 the height would be 198 and at 0.8 it would be 317, so both end at the floor of 330,
    // while the widths 352 and 563 still follow the scale.
    for (const Case& c : cases) EXPECT_EQ(FirstClientSize(c.scale), c.size) << c.scale;
}

// --- The audio endpoint client

class AudioClient : public testing::Test {
protected:
    void SetUp() override {
        // A message-only window has a queue for posted messages but is never shown. STATIC is a
        // system class, so nothing has to be registered first.
        window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // Comes before DestroyWindow so that no registered client is left with a dead window, and
        // while fake_ still exists, since members are destroyed after TearDown.
        UnregisterAudioNotifications();
        DestroyWindow(window_);
    }
    int PostedChanges() {
        int count = 0;
        MSG message;
        // PM_REMOVE empties the queue of this message, so each call counts only what was posted
        // since the one before.
        while (PeekMessageW(&message, window_, WM_PLAYER_AUDIO_DEVICE_CHANGED, WM_PLAYER_AUDIO_DEVICE_CHANGED,
                            PM_REMOVE)) {
            EXPECT_EQ(message.wParam, 0u);
            EXPECT_EQ(message.lParam, 0);
            ++count;
        }
        return count;
    }

    fake_core_audio::Installed fake_;
    HWND window_ = nullptr;
};

TEST_F(AudioClient, QueryInterfaceAnswersOnlyItsTwoInterfacesAndCountsReferences) {
    auto* client = new AppAudioNotificationClient(window_);
    EXPECT_EQ(client->QueryInterface(__uuidof(IUnknown), nullptr), E_POINTER);
    for (const IID& iid : {__uuidof(IUnknown), __uuidof(IMMNotificationClient)}) {
        void* out = nullptr;
        EXPECT_EQ(client->QueryInterface(iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<IMMNotificationClient*>(client));
    }
    // The non-null start value shows that a refused interface also clears the caller's pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(client->QueryInterface(__uuidof(IMMDeviceEnumerator), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(client->AddRef(), 4u);  // 1 + two interfaces + this
    EXPECT_EQ(client->Release(), 3u);
    EXPECT_EQ(client->Release(), 2u);
    EXPECT_EQ(client->Release(), 1u);
    // The fourth Release drops the last reference and destroys the client, so only the static
    // Live() may be asked afterwards.
    EXPECT_EQ(client->Release(), 0u);
    EXPECT_EQ(AppAudioNotificationClient::Live(), 0);
}

TEST_F(AudioClient, OnlyANewDefaultConsoleRenderDevicePostsOneMessage) {
    struct Case {
        EDataFlow flow;
        ERole role;
        int posts;
    } const cases[] = {
        {eRender, eConsole, 1},
        {eRender, eCommunications, 0},
        {eRender, eMultimedia, 0},
        {eCapture, eConsole, 0},
    };
    auto* client = new AppAudioNotificationClient(window_);
    for (const Case& c : cases) {
        EXPECT_EQ(client->OnDefaultDeviceChanged(c.flow, c.role, L"{device}"), S_OK);
        EXPECT_EQ(PostedChanges(), c.posts) << c.flow << " " << c.role;
    }
    EXPECT_EQ(client->OnDeviceAdded(L"x"), S_OK);
    EXPECT_EQ(client->OnDeviceRemoved(L"x"), S_OK);
    EXPECT_EQ(client->OnDeviceStateChanged(L"x", DEVICE_STATE_ACTIVE), S_OK);
    EXPECT_EQ(PostedChanges(), 0);
    // Gives back the reference from new; this client was never registered, so nobody else holds
    // one.
    client->Release();
}

TEST_F(AudioClient, RegistersOnceAndUnregistersWhatItRegistered) {
    fake_core_audio::System& system = fake_core_audio::system();
    UnregisterAudioNotifications();
    EXPECT_EQ(system.unregister_calls, 0) << "nothing registered";
    RegisterAudioNotifications(nullptr);
    EXPECT_EQ(system.register_calls, 0);

    RegisterAudioNotifications(window_);
    // The second call must find the first registration and leave it alone, or the counter would
    // read 2.
    RegisterAudioNotifications(window_);
    ASSERT_EQ(system.register_calls, 1);
    ASSERT_EQ(system.registered.size(), 1u);
    // Plays the system's part: the registered client is called directly and must post to the
    // window given at registration.
    system.registered[0]->OnDefaultDeviceChanged(eRender, eConsole, L"{device}");
    EXPECT_EQ(PostedChanges(), 1);

    UnregisterAudioNotifications();
    EXPECT_EQ(system.unregister_calls, 1);
    EXPECT_TRUE(system.registered.empty());
    EXPECT_EQ(fake_core_audio::LiveObjects(), 0) << "enumerator released";
    EXPECT_EQ(AppAudioNotificationClient::Live(), 0) << "client released";
    UnregisterAudioNotifications();
    EXPECT_EQ(system.unregister_calls, 1);
}

TEST_F(AudioClient, AFailedRegistrationReleasesTheClientAndTheEnumerator) {
    fake_core_audio::System& system = fake_core_audio::system();
    system.register_result = E_FAIL;
    RegisterAudioNotifications(window_);
    EXPECT_EQ(system.register_calls, 1);
    EXPECT_EQ(fake_core_audio::LiveObjects(), 0);
    EXPECT_EQ(AppAudioNotificationClient::Live(), 0);
    system.register_result = S_OK;
    // The failed attempt must not count as a registration, or this call would be ignored like the
    // repeated one in the test above.
    RegisterAudioNotifications(window_);
    EXPECT_EQ(system.registered.size(), 1u) << "a later registration is tried again";
}

}  // namespace
