#pragma once

// Napisy24: the download job (subtitles for the open movie, saved beside it
// or handed to the window), the silent upload job (a loaded subtitle file
// shared with the service) and what both use: the links page, the encoded
// multipart form and the movie's identity fields.

#include "player/subtitles/service_job.h"
#include "player/subtitles/subtitle_platform.h"
#include "player/subtitles/subtitle_updates.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace player::core::subtitle_services {

struct Napisy24Input {
    std::wstring media_path;
    std::wstring subtitle_path;  // upload only
    std::wstring ui_language;    // upload only
    int64_t length_ms = 0;       // upload only
    int32_t video_width = 0;
    int32_t video_height = 0;
    double frame_rate = 0;
    // The OpenSubtitles REST key of the player's settings (upload only);
    // empty: no IMDb lookup. Never logged.
    std::string rest_api_key;
};

using Napisy24Callback = std::function<void(napisy24::UpdateType)>;

struct Napisy24Links {
    std::wstring get_url;
    std::wstring send_url;
};

struct Napisy24MovieFields {
    std::string movie_hash;  // 16 hex digits
    std::string md5;         // 32 hex digits; empty for files of 10 MiB or less
    std::string size;        // decimal
};

struct Napisy24Form {
    std::string boundary;
    std::string body;
};

// False for an empty media path or a null platform, or while a Napisy24
// job runs. UI thread.
bool StartNapisy24Download(const Napisy24Input& input, bool automatic,
                           std::shared_ptr<const SubtitlePlatformServices> platform, Napisy24Callback callback);
// Also false for an empty subtitle path. Posts nothing, ever.
bool StartNapisy24Upload(const Napisy24Input& input, std::shared_ptr<const SubtitlePlatformServices> platform,
                         Napisy24Callback callback);

// Dropped once the running job is cancelled (worker thread).
void PostNapisy24Update(napisy24::Update&& update, const Napisy24Callback& callback);
void PostNapisy24Outcome(napisy24::UpdateType type, const std::wstring& media_path, bool automatic,
                         const Napisy24Callback& callback);

Napisy24MovieFields GetNapisy24MovieFields(const std::wstring& media_path);
// The process-wide copy, or a fetch of the links page. Inside a job.
bool FetchNapisy24Links(Napisy24Links* out);
// Test-only: forgets the copy. Never beside a job.
void ResetNapisy24LinksForTesting();

std::string EncodeNapisy24Field(std::string_view value);
Napisy24Form NewNapisy24Form();
void AddNapisy24FormField(Napisy24Form& form, std::string_view name, std::string_view value);
void AddNapisy24FormFile(Napisy24Form& form, std::string_view file_name, const std::vector<uint8_t>& bytes);
ServiceResponse PostNapisy24Form(const std::wstring& url, Napisy24Form& form);

// Writes the subtitle beside the movie as stem + extension (or a numbered
// name); never under the movie's own extension.
bool SaveSubtitleNextToMedia(const SubtitlePlatformServices& platform, const std::wstring& media_path,
                             const std::wstring& extension, const std::vector<uint8_t>& data,
                             std::wstring* saved_path);

// The IMDb number of the movie from the OpenSubtitles REST API; empty on
// any failure. Inside a job.
std::string LookUpImdbId(const Napisy24MovieFields& fields, const std::string& api_key);

std::string SubtitleBytesHash(const std::vector<uint8_t>& bytes);
std::string FormatHms(int64_t ms);
std::string FormatFrameRate(double rate);
std::wstring FileNameOfPath(const std::wstring& path);
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);
std::string TrimWhitespace(std::string_view text);

// The advertisement texts and their replacement, UTF-8.
std::string NapiProjektAdvertisementLong();
std::string NapiProjektAdvertisementShort();
std::string Napisy24Tagline();

}  // namespace player::core::subtitle_services
