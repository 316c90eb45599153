#pragma once

// The self-update HTTP client over WinHTTP: user agent "RUZUpdate/10.0.4",
// 120 s for a whole request, at most 3 redirects, system certificate checks.

#include <memory>

#include "updater/src/core/self_update/download.h"

namespace platform::self_update_windows {

class WindowsSelfUpdateHttpClient : public core::self_update::SelfUpdateHttpClient {
public:
    static core::Result<std::unique_ptr<WindowsSelfUpdateHttpClient>> create();
    ~WindowsSelfUpdateHttpClient() override;

    core::Status get(const std::string& url, const HeadHandler& on_head,
                                  const ChunkHandler& on_chunk) override;

private:
    explicit WindowsSelfUpdateHttpClient(void* session) : session_(session) {}
    void* session_;
};

}  // namespace platform::self_update_windows
