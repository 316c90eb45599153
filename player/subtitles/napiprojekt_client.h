#pragma once

// NapiProjekt: asks the service for Polish subtitles of a movie identified
// by the MD5 of its first 10 MiB, on the NapiProjekt worker queue.

#include "player/subtitles/service_job.h"
#include "player/subtitles/service_answers.h"
#include "player/subtitles/subtitle_platform.h"
#include "player/subtitles/subtitle_updates.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace player::core::subtitle_services {

inline constexpr std::string_view kNapiProjektBoundary = "----DEVUrorovNapiProjekt56a7de31";

struct NapiProjektInput {
    std::wstring media_path;
};

using NapiProjektCallback = std::function<void(napiprojekt::UpdateType)>;

class MultipartFormData {
public:
    explicit MultipartFormData(std::string_view boundary = kNapiProjektBoundary) : boundary_(boundary) {}
    // One text part.
    void AddField(std::string_view name, std::string_view value);
    const std::string& boundary() const { return boundary_; }
    std::string& body() { return body_; }
    const std::string& body() const { return body_; }

private:
    std::string boundary_;
    std::string body_;
};

// False for an empty media path or a null platform, or while a check runs.
// UI thread.
bool StartNapiProjektCheck(const NapiProjektInput& input, std::shared_ptr<const SubtitlePlatformServices> platform,
                           NapiProjektCallback callback);

// Pushes the update, then tells the callback its type (worker thread).
void PostNapiProjektUpdate(napiprojekt::Update&& update, const NapiProjektCallback& callback);

}  // namespace player::core::subtitle_services
