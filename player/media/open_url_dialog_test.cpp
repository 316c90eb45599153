#include "player/media/open_url_dialog.h"

#include "player/playback/vlc_lib.h"
#include "player/playback/vlc_lib_media.h"
#include "player/windows/fmx_bridge.h"
#include "test_support/clipboard.h"
#include "test_support/fake_vlc/fake_vlc.h"
#include "test_support/modal_dialog_driver.h"
#include "test_support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

namespace bridge = player_windows::fmx_bridge;
using player_windows::open_url::OpenUrlDialogScene;

constexpr uint32_t kErrorColor = 0xFFFF5A5A;
constexpr uint32_t kNormalColor = 0xFF9B9B9B;

class OpenUrlDialog : public test_support::ModalDialogDriver {
protected:
    OpenUrlDialog() : ModalDialogDriver(player_windows::open_url::kOpenUrlWindowClass) {}

    void SetUp() override {
        ModalDialogDriver::SetUp();
        fake_vlc::Reset();
        vlc_lib::SetCoreFunctions(&fake_vlc::CoreFunctions());
        beeps_ = 0;
        player_windows::open_url::SetMessageBeepForTesting(&RecordBeep);
        SetClipboardText(nullptr);
    }
    void TearDown() override {
        player_windows::open_url::SetMessageBeepForTesting(nullptr);
        vlc_lib::SetCoreFunctions(nullptr);
        ModalDialogDriver::TearDown();
    }

    // Null empties the clipboard.
    void SetClipboardText(const wchar_t* text) {
        ASSERT_TRUE(test_support::OpenClipboardPatiently(owner_));
        EmptyClipboard();
        if (text != nullptr) {
            const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
            memcpy(GlobalLock(memory), text, bytes);
            GlobalUnlock(memory);
            SetClipboardData(CF_UNICODETEXT, memory);
        }
        CloseClipboard();
    }

    static std::wstring Text(HWND dialog, const char* name) {
        std::wstring text;
        bridge::get_node_text(OpenUrlDialogScene(dialog), name, &text);
        return text;
    }
    static uint32_t StatusColor(HWND dialog) {
        uint32_t color = 0;
        bridge::get_node_font_color(OpenUrlDialogScene(dialog), "LStatus", &color);
        return color;
    }
    static bool Enabled(HWND dialog, const char* name) {
        bool enabled = false;
        bridge::get_node_enabled(OpenUrlDialogScene(dialog), name, &enabled);
        return enabled;
    }
    // The point `row_offset` grid rows (24 units each) below the control's
    // top, or its centre for a negative offset, in client pixels.
    static LPARAM PointOf(HWND dialog, const char* name, int row_offset = -1) {
        ui::fmx::Scene* scene = OpenUrlDialogScene(dialog);
        float left = 0, top = 0, right = 0, bottom = 0;
        EXPECT_TRUE(bridge::get_node_bounds(scene, name, &left, &top, &right, &bottom)) << name;
        const float scale = bridge::get_scene_scale(scene);
        const float y = row_offset < 0 ? (top + bottom) / 2 : top + (2 + 24 * row_offset + 12) * scale;
        return MAKELPARAM(std::lround((left + right) / 2), std::lround(y));
    }
    static void Click(HWND dialog, const char* name, int row = -1) {
        const LPARAM point = PointOf(dialog, name, row);
        PostMessageW(dialog, WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(dialog, WM_LBUTTONUP, 0, point);
    }

    static BOOL RecordBeep(UINT type) {
        EXPECT_EQ(type, static_cast<UINT>(MB_ICONWARNING));
        ++beeps_;
        return TRUE;
    }
    static inline int beeps_ = 0;
};

TEST_F(OpenUrlDialog, TypingAndEnterPlaysTheCleanedUpAddress) {
    fake_vlc::script().uri_fixup = "http://127.0.0.1/a%20b";
    std::vector<std::wstring> history = {L"http://127.0.0.1/old", L"http://127.0.0.1/a%20b"};
    bool owner_disabled = false;
    RECT client{};
    std::wstring title;
    Script([&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        owner_disabled = !IsWindowEnabled(owner_);
        GetClientRect(dialog, &client);
        wchar_t buffer[128] = {};
        GetWindowTextW(dialog, buffer, 128);
        title = buffer;
        EXPECT_TRUE(Enabled(dialog, "BtClearHistory"));
        const ui::fmx::detail::Node* grid =
            ui::fmx::detail::find_node(OpenUrlDialogScene(dialog)->root.get(), "UrlHistory");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->grid_rows, (std::vector<std::vector<std::wstring>>{{L"http://127.0.0.1/old"},
                                                                           {L"http://127.0.0.1/a%20b"}}));
        Type(dialog, L"  http://127.0.0.1/a b ");
        Key(dialog, VK_RETURN);
    });
    const OpenUrlDialogResult result = RunOpenUrlDialog(context_.get(), &history);
    EXPECT_EQ(result.action, 1);
    EXPECT_EQ(result.url, L"http://127.0.0.1/a%20b");
    EXPECT_TRUE(result.history_changed);
    EXPECT_EQ(history, (std::vector<std::wstring>{L"http://127.0.0.1/a%20b", L"http://127.0.0.1/old"}));
    EXPECT_EQ(fake_vlc::Calls(), (std::vector<std::string>{"vlc_uri_fixup(http://127.0.0.1/a b)"}));
    EXPECT_EQ(beeps_, 0);
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(FindDialog(), nullptr);
    EXPECT_EQ(title, L"DEVUrorov - Otwórz URL");
    const float scale = player_windows::open_url::WindowDpiScale(owner_);
    EXPECT_EQ(client.right, lroundf(600 * scale));
    EXPECT_EQ(client.bottom, lroundf(268 * scale));
}

TEST_F(OpenUrlDialog, BadInputShowsWhyInRedBeepsAndStays) {
    test_support::TempDir temp;
    const std::wstring folder = temp.path().wstring();
    struct Case {
        std::wstring typed;
        std::optional<std::string> fixup;
        std::wstring status;
    };
    const Case cases[] = {
        {L"   ", std::nullopt, L"Wprowadź adres URL lub ścieżkę do pliku."},
        {folder, std::nullopt, L"Nieprawidłowy adres URL lub plik nie istnieje."},
        {folder + L"\\missing.mkv", std::nullopt, L"Nieprawidłowy adres URL lub plik nie istnieje."},
        {L"http://127.0.0.1/x", std::nullopt, L"Nie udało się poprawić adresu URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        fake_vlc::script().uri_fixup = c.fixup;
        beeps_ = 0;
        std::vector<std::wstring> history = {L"http://127.0.0.1/kept"};
        std::wstring status;
        uint32_t color = 0;
        bool open = false;
        std::wstring status_after_typing;
        uint32_t color_after_typing = 0;
        Script([&](HWND dialog) {
            ASSERT_NE(dialog, nullptr);
            Type(dialog, c.typed);
            Key(dialog, VK_RETURN);
            Script([&](HWND dialog) {
                open = IsWindow(dialog) != FALSE;
                status = Text(dialog, "LStatus");
                color = StatusColor(dialog);
                Type(dialog, L"x");
                Script([&](HWND dialog) {
                    status_after_typing = Text(dialog, "LStatus");
                    color_after_typing = StatusColor(dialog);
                    Key(dialog, VK_ESCAPE);
                });
            });
        });
        const OpenUrlDialogResult result = RunOpenUrlDialog(context_.get(), &history);
        EXPECT_TRUE(open);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(color, kErrorColor);
        EXPECT_EQ(beeps_, 1);
        EXPECT_EQ(status_after_typing, L"");
        EXPECT_EQ(color_after_typing, kNormalColor);
        EXPECT_EQ(result.action, 0);
        EXPECT_TRUE(result.url.empty());
        EXPECT_FALSE(result.history_changed);
        EXPECT_EQ(history, std::vector<std::wstring>{L"http://127.0.0.1/kept"});
    }
}

TEST_F(OpenUrlDialog, AHistoryRowFillsTheEditAndADoubleClickPlaysIt) {
    std::vector<std::wstring> history = {L"http://127.0.0.1/first", L"http://127.0.0.1/second"};
    std::wstring picked;
    int32_t selected = -1;
    Script([&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        Click(dialog, "UrlHistory", 1);
        Script([&](HWND dialog) {
            picked = Text(dialog, "UrlEdit");
            bridge::get_grid_row(OpenUrlDialogScene(dialog), "UrlHistory", &selected);
            fake_vlc::script().uri_fixup = "http://127.0.0.1/first";
            PostMessageW(dialog, WM_LBUTTONDBLCLK, MK_LBUTTON, PointOf(dialog, "UrlHistory", 0));
        });
    });
    const OpenUrlDialogResult result = RunOpenUrlDialog(context_.get(), &history);
    EXPECT_EQ(picked, L"http://127.0.0.1/second");
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(result.action, 1);
    EXPECT_EQ(result.url, L"http://127.0.0.1/first");
    EXPECT_EQ(history, (std::vector<std::wstring>{L"http://127.0.0.1/first", L"http://127.0.0.1/second"}));
}

TEST_F(OpenUrlDialog, TheButtonsEnqueueCancelAndClearTheHistory) {
    fake_vlc::script().uri_fixup = "http://127.0.0.1/queued";
    std::vector<std::wstring> history;
    Script([&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(Enabled(dialog, "BtClearHistory"));
        Type(dialog, L"http://127.0.0.1/queued");
        Click(dialog, "BtEnqueue");
    });
    OpenUrlDialogResult result = RunOpenUrlDialog(context_.get(), &history);
    EXPECT_EQ(result.action, 2);
    EXPECT_EQ(result.url, L"http://127.0.0.1/queued");
    EXPECT_EQ(history, std::vector<std::wstring>{L"http://127.0.0.1/queued"});

    // Cleared, then closed: the change is still reported.
    std::wstring status;
    uint32_t color = 0;
    bool clear_enabled = true;
    Script([&](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        Click(dialog, "BtClearHistory");
        Script([&](HWND dialog) {
            status = Text(dialog, "LStatus");
            color = StatusColor(dialog);
            clear_enabled = Enabled(dialog, "BtClearHistory");
            Click(dialog, "BtCancel");
        });
    });
    result = RunOpenUrlDialog(context_.get(), &history);
    EXPECT_EQ(result.action, 0);
    EXPECT_TRUE(result.url.empty());
    EXPECT_TRUE(result.history_changed);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(status, L"Historia została wyczyszczona.");
    EXPECT_EQ(color, kNormalColor);
    EXPECT_FALSE(clear_enabled);

    // The close box and Escape without changes.
    for (const UINT close : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_KEYDOWN)}) {
        Script([&](HWND dialog) {
            ASSERT_NE(dialog, nullptr);
            Type(dialog, L"http://127.0.0.1/typed");
            PostMessageW(dialog, close, close == WM_KEYDOWN ? VK_ESCAPE : 0, 0);
        });
        result = RunOpenUrlDialog(context_.get(), &history);
        EXPECT_EQ(result.action, 0);
        EXPECT_FALSE(result.history_changed);
        EXPECT_EQ(FindDialog(), nullptr);
    }
}

TEST_F(OpenUrlDialog, TheClipboardPrefillsOnlyAnAddressOrAnExistingFile) {
    test_support::TempDir temp;
    const std::filesystem::path file = temp.path() / L"clip.mkv";
    std::ofstream(file) << "x";
    struct Case {
        std::wstring clipboard;
        std::wstring edit;
    };
    const Case cases[] = {
        {L"  rtsp://127.0.0.1/cam \r\n", L"rtsp://127.0.0.1/cam"},
        {file.wstring(), file.wstring()},
        {L"just some words", L""},
        {temp.path().wstring(), L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.clipboard));
        SetClipboardText(c.clipboard.c_str());
        std::wstring edit = L"unset";
        std::vector<std::wstring> history;
        Script([&](HWND dialog) {
            ASSERT_NE(dialog, nullptr);
            edit = Text(dialog, "UrlEdit");
            Key(dialog, VK_ESCAPE);
        });
        EXPECT_EQ(RunOpenUrlDialog(context_.get(), &history).action, 0);
        EXPECT_EQ(edit, c.edit);
    }
    SetClipboardText(nullptr);
}

TEST_F(OpenUrlDialog, AQuitMessageEndsTheDialogAndIsPostedAgain) {
    std::vector<std::wstring> history;
    Script([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        Type(dialog, L"http://127.0.0.1/x");
        PostQuitMessage(9);
    });
    EXPECT_EQ(RunOpenUrlDialog(context_.get(), &history).action, 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(FindDialog(), nullptr);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 9u);
}

TEST_F(OpenUrlDialog, WithoutItsOwnerHistoryOrFormThereIsNoDialog) {
    std::vector<std::wstring> history = {L"http://127.0.0.1/kept"};
    EXPECT_EQ(RunOpenUrlDialog(nullptr, &history).action, 0);
    EXPECT_EQ(RunOpenUrlDialog(context_.get(), nullptr).action, 0);
    render_context no_window;
    EXPECT_EQ(RunOpenUrlDialog(&no_window, &history).action, 0);

    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::filesystem::path form = std::filesystem::path(module).parent_path() / L"fmx" / L"UnitOpenURL.fmx";
    const std::filesystem::path aside = form.wstring() + L".aside";
    std::filesystem::rename(form, aside);
    const OpenUrlDialogResult result = RunOpenUrlDialog(context_.get(), &history);
    std::filesystem::rename(aside, form);
    EXPECT_EQ(result.action, 0);
    EXPECT_FALSE(result.history_changed);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(history, std::vector<std::wstring>{L"http://127.0.0.1/kept"});
}

}  // namespace
