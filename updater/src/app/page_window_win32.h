#pragma once

// The page window on Win32: a top-level window hosting a web view. Every
// operation may be called from any thread; a call from another thread runs
// on the window's thread (SendMessage) and its caller waits for the answer.

#include <functional>
#include <memory>

#include "updater/src/app/shell.h"
#include "updater/src/app/web_view.h"

namespace app {

// The window-event hook; true: the close is prevented.
using WindowEventHook = std::function<bool(PageWindow& window, WindowEvent event)>;

// Creates the window hidden on the calling thread, which must pump its
// messages. `on_destroyed` runs on that thread when the window is gone.
core::Result<std::shared_ptr<PageWindow>> create_win32_page_window(PageWindowSpec spec, const WebViewFactory& web_views,
                                                                   WindowEventHook on_event,
                                                                   std::function<void()> on_destroyed);

}  // namespace app
