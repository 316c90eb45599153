/*
 * Presents the update server's page and carries out its commands. show_page_window sends the
 * address to a browser window or to the shell's page window, which is created when there is none
 * and navigated otherwise, then sized, placed and shown. The page window gets a hook into
 * on_navigation, which reads commands from the target address and may resize the window, restart
 * the countdown, open a download, start the player or end the process. Countdowns share one
 * generation counter in AppState, so a new one retires the old. Progress reaches the page through
 * a function that page_script defines beforehand.
 */
#include "updater/src/app/page.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "updater/src/app/app_context.h"
#include "updater/src/core/net/url.h"
#include "updater/src/core/text.h"

namespace app {

namespace {

using core::protocol::CheckResponse;

// The pieces are only viewed, so a temporary string in the braced list, such as the host array in
// page_script, has to outlive the call; it lasts until the end of the full expression.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (std::string_view piece : pieces) text.append(piece);
    return text;
}

// Out-of-range values stick to the nearest limit instead of wrapping: 2147483647 percent of 1920
// is 41231686022, which becomes 2147483647.
int32_t saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// percent of `extent`, or centred when no percent is given
int32_t place(std::optional<int32_t> percent, int32_t extent, int32_t outer) {
    // Widened to 64 bits before multiplying, as the product can exceed 32 bits. 10 percent of 1920
    // gives 192; the window's own size plays no part here.
    if (percent) return saturate(static_cast<int64_t>(*percent) * extent / 100);
    // A 500 wide window on a 1920 wide screen lands at 710. A window larger than the screen gets a
    // negative position, so it overhangs both sides equally.
    return saturate((static_cast<int64_t>(extent) - outer) / 2);
}

// Works from left to right and does not rescan what it has written, so "%2525" with "%25" replaced
// by "%" gives "%25": one level of escaping is removed, not two. `from` must not be empty, or the
// loop would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from)) {
        result.append(text.substr(0, at)).append(to);
        text.remove_prefix(at + from.size());
    }
    return result.append(text);
}

// With 10 seconds left the window title is followed by " (10)".
std::string countdown_title(uint32_t seconds) {
    std::string title(kPageWindowTitle);
    title.append(" (").append(std::to_string(seconds)).append(")");
    return title;
}

// The hosts the page script acts on, as a script array.
std::string server_hosts_array() {
    std::string www = "www.";
    www.append(kUpdateServerHost);
    std::vector<std::string> hosts = {std::string(kUpdateServerHost), www};
    Endpoints endpoints = default_endpoints();
    // An address that does not parse adds no host; the two fixed entries remain.
    if (core::Result<core::net::HttpUrl> page = core::net::parse_http_url(endpoints.page_url)) hosts.push_back(page->host);
    std::string array = "[";
    for (const std::string& host : hosts) {
        // The host is pasted into script source without escaping, so one with a quote, a backslash
        // or any other character outside this set is left out rather than written. Brackets and
        // colons are let through for IPv6 hosts.
        bool plain = std::all_of(host.begin(), host.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '[' ||
                   c == ']' || c == ':';
        });
        if (!plain) continue;
        // The array holds just "[" until the first host is written, so a skipped host leaves no
        // stray comma.
        if (array.size() > 1) array += ',';
        array.append("\"").append(host).append("\"");
    }
    array.push_back(']');
    return array;
}

}  // namespace

// The script leaves early in subframes and on hosts outside the list, so other sites get neither
// the strip nor the setter. Brackets are stripped on both sides of the host comparison, which
// makes "[::1]" and "::1" equal. The strip is built on first need, because the document element
// may not exist yet when the script starts. The setter turns a non-number into 0 and clamps to
// 0..100, so 150 fills the bar.
std::string page_script() {
    return concat({R"js((function () {
  if (window.top !== window) return;
  var hosts = )js", server_hosts_array(), R"js(;
  var host = String(location.hostname).replace(/^\[|\]$/g, "");
  if (hosts.map(function (h) { return h.replace(/^\[|\]$/g, ""); }).indexOf(host) < 0) return;
  var strip = null, bar = null;
  function ensure() {
    if (strip) return;
    var root = document.documentElement;
    if (!root) return;
    strip = document.createElement("div");
    strip.id = "__zelupdate_progress_host";
    strip.style.cssText = "position:fixed;left:0;right:0;bottom:0;height:8px;z-index:2147483647;" +
      "background:#171b22;box-shadow:0 -1px 0 rgba(255,255,255,0.08);display:none;";
    bar = document.createElement("div");
    bar.id = "__zelupdate_progress_bar";
    bar.style.cssText = "height:100%;width:0;background:#3b82f6;transition:width 120ms linear;";
    strip.appendChild(bar);
    root.appendChild(strip);
  }
  window.__ruzUpdateSetProgress = function (value, visible) {
    if (visible === undefined) visible = true;
    ensure();
    if (!strip) return;
    strip.style.display = visible ? "block" : "none";
    var n = Number(value);
    if (isNaN(n)) n = 0;
    n = Math.max(0, Math.min(100, n));
    bar.style.width = n + "%";
  };
  document.addEventListener("DOMContentLoaded", function () { ensure(); }, { once: true });
  document.addEventListener("contextmenu", function (e) { e.preventDefault(); }, true);
})();
)js"});
}

core::Result<std::filesystem::path> page_data_folder() {
    PWSTR folder = nullptr;
    HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        // The buffer has to be released after a failure too; CoTaskMemFree accepts null.
        CoTaskMemFree(folder);
        return core::windows_failure("nie można ustalić katalogu danych RUZUpdate", static_cast<uint32_t>(result));
    }
    // The path takes its own copy of the text, so it must be built before the buffer is freed.
    std::filesystem::path path(folder);
    CoTaskMemFree(folder);
    return path / core::to_utf16(kApplicationIdentifier) / L"WebView2";
}

std::shared_ptr<PageWindow> page_window(Shell& shell) { return shell.page_window(); }

// Without a page window this does nothing. The `&&` test in the script keeps the call harmless on
// a page where page_script left early and defined no setter. Script errors are dropped, as
// progress is only cosmetic.
void set_page_progress(Shell& shell, uint32_t percent) {
    if (std::shared_ptr<PageWindow> window = shell.page_window()) {
        (void)window->evaluate_script(concat({"window.__ruzUpdateSetProgress && window.__ruzUpdateSetProgress(",
                                              std::to_string(percent), ", true);"}));
    }
}

void start_close_countdown(Shell& shell, const std::shared_ptr<AppState>& state, uint32_t seconds) {
    // fetch_add returns the old value, so adding 1 gives this countdown's own number. The bump
    // comes before the early return below, so a request of 0 or 1 seconds also stops a countdown
    // that is already running.
    uint64_t generation = state->window_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    std::shared_ptr<PageWindow> window = shell.page_window();
    // The window is locked for 2 seconds or more and unlocked at once for 0 or 1.
    if (window) (void)window->set_closable(seconds < 2);
    // Also keeps `seconds - 1` in run_close_countdown from wrapping around, as it would for 0.
    if (seconds < 2) return;
    // The task shares ownership of the state but holds the shell by reference, so the shell must
    // outlive it.
    bool started = shell.spawn([&shell, state, generation, seconds] {
        run_close_countdown(shell, state, generation, seconds);
    });
    // A countdown that cannot run would leave the window unclosable.
    if (!started && window) (void)window->set_closable(true);
}

// Needs `seconds` of at least 2. A start value of 11 shows 10 down to 1 with a one second sleep
// after each, then restores the plain title and unlocks the window. The sleeps block the calling
// thread.
void run_close_countdown(Shell& shell, const std::shared_ptr<AppState>& state, uint64_t generation, uint32_t seconds) {
    auto current = [&] { return state->window_generation.load(std::memory_order_acquire) == generation; };
    for (uint32_t n = seconds - 1; n >= 1; --n) {
        // A newer countdown is noticed here, after the current sleep at the latest, and this one
        // then leaves the title and the lock to its successor.
        if (!current()) return;
        // The window is looked up again for each step and released before the sleep, so the
        // countdown does not keep a closed window alive.
        if (std::shared_ptr<PageWindow> window = shell.page_window()) (void)window->set_title(countdown_title(n));
        state->clock->sleep_for(std::chrono::seconds(1));
    }
    // Checked once more after the last sleep; otherwise an outdated countdown could unlock a
    // window that a newer one has just locked.
    if (!current()) return;
    if (std::shared_ptr<PageWindow> window = shell.page_window()) {
        (void)window->set_title(kPageWindowTitle);
        (void)window->set_closable(true);
    }
}

core::Status show_page_window(Shell& shell, const std::shared_ptr<AppState>& state, std::string_view default_url,
                              const CheckResponse& response, bool show) {
    // An address in the response takes precedence over the caller's default.
    const std::string url = response.page_url ? *response.page_url : std::string(default_url);
    if (response.browser) {
        // The page window is hidden before the browser takes over, so the two are not on screen
        // together. A background call ends after this step.
        if (std::shared_ptr<PageWindow> window = shell.page_window()) {
            core::Status hidden = window->hide();
            if (!hidden) return hidden;
        }
        if (!show) return {};
        platform::WindowGeometry geometry{response.left, response.top, response.width, response.height};
        core::Result<bool> opened = state->platform->open_browser_window(url, geometry);
        if (!opened) {
            // `exchange` returns true from the second failure on, so the message box appears once
            // while the error still goes back to the caller each time.
            if (!state->browser_failure_reported.exchange(true)) {
                state->platform->show_error(concat({"Cannot open the browser window.\n", opened.error().text()}));
            }
            return opened.error();
        }
        // False without an error means that no browser window was opened; control then falls
        // through to the page window.
        if (*opened) return {};
    }
    // Parsed before any window is created or navigated, so a bad address leaves no new window
    // behind.
    core::Result<core::net::HttpUrl> parsed = core::net::parse_http_url(url);
    if (!parsed) return core::Error::caused_by("nieprawidłowy URL strony aktualizacji", parsed.error());

    std::shared_ptr<PageWindow> window = shell.page_window();
    if (window) {
        core::Status navigated = window->navigate(parsed->href);
        if (!navigated) return navigated;
    } else {
        core::Result<std::filesystem::path> folder = page_data_folder();
        if (!folder) return folder.error();
        PageWindowSpec spec;
        spec.url = parsed->href;
        spec.data_folder = *folder;
        spec.title = kPageWindowTitle;
        spec.width = response.width;
        spec.height = response.height;
        spec.initialization_script = page_script();
        // Both hooks share ownership of the state. This one also refers to the shell, which
        // therefore has to outlive the window.
        spec.on_navigation = [&shell, state](std::string_view target) { return on_navigation(shell, state, target); };
        spec.on_new_window = [state](std::string_view target) { on_new_window(*state, target); };
        core::Result<std::shared_ptr<PageWindow>> created = shell.create_page_window(std::move(spec));
        if (!created) return core::Error::caused_by("nie można utworzyć okna WebView2", created.error());
        window = *created;
        core::Result<platform::NativeWindow> handle = window->native_handle();
        if (!handle) return handle.error();
        core::Status icons = state->platform->set_window_icons(*handle);
        if (!icons) return icons;
    }

    // The size comes before the position because centring depends on the resulting outer size.
    core::Status sized = window->set_content_size(response.width, response.height);
    if (!sized) return sized;
    // With neither percentage the window centres itself on its monitor. With at least one, both
    // axes are computed from the player's screen size, and an axis without a percentage is centred
    // there. Without a player snapshot the window stays where it is.
    if (!response.left && !response.top) {
        core::Status centred = window->center();
        if (!centred) return centred;
    } else if (std::optional<platform::PlayerSnapshot> player = state->copy_last_player()) {
        core::Result<PhysicalSize> outer = window->outer_size();
        if (!outer) return outer.error();
        core::Status placed = window->set_outer_position(
            {place(response.left, player->screen_width, outer->width), place(response.top, player->screen_height, outer->height)});
        if (!placed) return placed;
    }
    // The countdown begins only when the page is shown, so a background page is neither locked nor
    // counted down.
    if (show) {
        core::Status shown = window->show();
        if (!shown) return shown;
        core::Status focused = window->set_focus();
        if (!focused) return focused;
        start_close_countdown(shell, state, response.countdown);
    }
    return {};
}

bool on_navigation(Shell& shell, const std::shared_ptr<AppState>& state, std::string_view url) {
    // A percent sign arrives escaped in an address: "ZELLEFT=10%25" becomes "ZELLEFT=10%", the
    // form query_percent is given.
    const std::string text = replace_all(url, "%25", "%");
    const std::string upper = core::to_upper_ascii(text);
    core::Result<core::net::HttpUrl> parsed = core::net::parse_http_url(url);
    // Commands other than a download link come only from the server's pages.
    const bool from_server = parsed && is_update_server_url(*parsed);

    std::optional<uint32_t> countdown, width, height;
    std::optional<int32_t> left, top;
    bool close = false;
    std::optional<std::string> start_parameters;
    if (from_server) {
        // All values are read before anything is acted on. One that cannot be parsed ends the
        // reading and lets the page load, so "ZELLEFT=abc&RUZClose" neither moves nor closes
        // anything.
        core::Result<std::optional<uint32_t>> time = core::protocol::query_u32(text, "ZELTIME=");
        if (!time) return true;
        core::Result<std::optional<uint32_t>> w = core::protocol::query_u32(text, "ZELWIDTH=");
        if (!w) return true;
        core::Result<std::optional<uint32_t>> h = core::protocol::query_u32(text, "ZELHEIGHT=");
        if (!h) return true;
        core::Result<std::optional<int32_t>> l = core::protocol::query_percent(text, "ZELLEFT=");
        if (!l) return true;
        core::Result<std::optional<int32_t>> t = core::protocol::query_percent(text, "ZELTOP=");
        if (!t) return true;
        countdown = *time, width = *w, height = *h, left = *l, top = *t;
        close = text.find("RUZClose") != std::string::npos;
        // Found in the upper-case copy, so "start:" matches as well, but cut from the original
        // text to keep the case of the parameters. ASCII upper-casing keeps the length, so the
        // offset fits both strings; 6 is the length of "START:".
        if (size_t at = upper.find("START:"); at != std::string::npos) {
            start_parameters = std::string(core::protocol::slice_from(text, at + 6));
        }
    }
    const bool link = upper.find(".EXE") != std::string::npos;

    std::shared_ptr<PageWindow> window = shell.page_window();
    if (window && (width || height || left || top)) {
        core::Result<double> scale = window->scale_factor();
        if (!scale) return true;
        core::Result<PhysicalSize> inner = window->inner_size();
        if (!inner) return true;
        // A missing dimension keeps its present value. inner_size is in physical pixels while
        // set_content_size takes unscaled units, so 800 pixels at scale 2.0 go back in as 400.
        double new_width = width ? *width : inner->width / *scale;
        double new_height = height ? *height : inner->height / *scale;
        if (!window->set_content_size(new_width, new_height)) return true;
        // Position and outer size are read after the resize, so that centring uses the new frame.
        core::Result<PhysicalPosition> position = window->outer_position();
        if (!position) return true;
        core::Result<PhysicalSize> outer = window->outer_size();
        if (!outer) return true;
        if (std::optional<platform::PlayerSnapshot> player = state->copy_last_player()) {
            // An axis moves when its percentage is given or its size was requested. ZELWIDTH=500
            // on a 1920 wide screen gives x = 710, while y keeps its old value.
            int32_t x = left || width ? place(left, player->screen_width, outer->width) : position->x;
            int32_t y = top || height ? place(top, player->screen_height, outer->height) : position->y;
            if (!window->set_outer_position({x, y})) return true;
        }
    }
    if (countdown) start_close_countdown(shell, state, *countdown);
    if (close) end_process(shell, *state, 0);

    bool answer = true;
    if (link) {
        // If the link cannot be opened outside, `answer` stays true and the page window loads it
        // itself. On success the window is hidden and the time of the check is stored.
        if (state->platform->open_url(text)) {
            if (window) (void)window->hide();
            (void)state->platform->store_last_check(state->clock->local_now());
            answer = false;
        }
    } else if (close) {
        answer = false;
    }

    if (start_parameters) {
        std::optional<platform::PlayerSnapshot> player = state->copy_last_player();
        std::optional<std::string> exe;
        if (player) exe = core::to_utf8_strict(player->player_exe.native());
        // Without a snapshot, or with a path that is empty or not convertible to UTF-8, there is
        // nothing to start and the address loads as an ordinary page.
        if (!exe || exe->empty()) return true;  // "brak ścieżki DEVUrorov dla START"
        if (!state->platform->start_player(*exe, *start_parameters)) return true;
        // Reached only after the player was started; a failed start keeps the updater running.
        end_process(shell, *state, 0);
        return false;
    }
    return answer;
}

// The page window itself is left as it is, and the result of opening the address is dropped.
void on_new_window(AppState& state, std::string_view url) { (void)state.platform->open_url(url); }

}  // namespace app
