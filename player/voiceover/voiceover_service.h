#pragma once

// The maker's voice-over service: the multipart transport, the scrambled
// fields, the film description, the answer readers, the owned-narration
// check and download, and the account check. Job threads, with the worker
// platform installed; the answer readers are pure.

#include "player/voiceover/dadorizi_request.h"
#include "player/voiceover/dadorizi_update.h"
#include "player/voiceover/voiceover_answers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace player_core {

class DadoriZIWorkerPlatform;

inline constexpr char kMultipartBoundary[] = "----DEVUrorovDadoriZI7d4f3b2a9c";
inline constexpr char kDadoriZIUserAgent[] = "DEVUrorov DadoriZI/5.0";
inline constexpr char kDadoriZIProtocolVersion[] = "5.0";

// The body of one multipart/form-data request; the closing line is added by
// HttpPostMultipart.
class MultipartFormData {
public:
    void AddField(std::string_view name, std::string_view value);
    void AddFile(std::string_view name, std::string_view file_name, std::span<const uint8_t> bytes);
    // "u" and "c": the account e-mail and code in the ANSI code page,
    // scrambled. Needs the installed worker platform.
    void AddCredentials(const DadoriZIRequest& request);
    // The closing line; HttpPostMultipart appends it once.
    void Close();

    std::vector<uint8_t>& body() { return body_; }
    const std::vector<uint8_t>& body() const { return body_; }

private:
    void AddPartHead(std::string_view name, const std::string_view* file_name);
    void Append(std::string_view text);

    std::vector<uint8_t> body_;
};

struct HttpPostResult {
    int status = 0;
    std::vector<uint8_t> body;
};

inline constexpr uint64_t kServiceAnswerLimit = 536870912;  // 512 MiB, like ReadWholeFile

// POSTs the form to the request's base URL + script through the installed
// platform. Throws std::runtime_error with the transport's message; a
// cancelled request or job gives status 0 and no body. The form must carry
// credentials only where they may go: https, or the test seam's loopback.
HttpPostResult HttpPostMultipart(const DadoriZIRequest& request, const char* script, MultipartFormData& form);

// The size plus every whole 8-byte little-endian word, wrapping, as 16
// lower-case hex digits; empty when the file cannot be opened or sized.
std::string ComputeFileHash(const std::wstring& path);

struct MovieDescription {
    std::string hash;
    std::string size;
    std::string duration;
    std::string resolution;
    std::string extra;
};
MovieDescription DescribeMovie(const DadoriZIRequest& request);

// The forms, field by field in the service's order. A form that needs the
// own voice sample and cannot have it gives nothing.
std::optional<MultipartFormData> BuildAccountForm(const DadoriZIRequest& request, const std::string& subtitle_hash);
std::optional<MultipartFormData> BuildJobForm(const DadoriZIRequest& request, const MovieDescription& movie,
                                              const std::string& subtitle_hash, bool rebuild);
// Throws "AiSubtitleUploadMissing" or "AiVoiceUploadMissing" (translated)
// for a file that cannot be read; nothing when the sample check fails.
std::optional<MultipartFormData> BuildUploadForm(const DadoriZIRequest& request, const MovieDescription& movie,
                                                 const std::string& subtitle_hash, bool rebuild,
                                                 const std::wstring& subtitle_file);

// The account form of "CheckAI.php": whether the service already holds a
// narration for the film, these subtitles and this audio track. Sets
// *answer_state to -1, or 0 once the answer began with "OK".
bool SendCheckAIRequest(const DadoriZIRequest& request, bool quiet, int* answer_state,
                        const std::string& subtitle_hash);

// The owned-narration job body: check (download false) or download.
void RunOwnedMovieRequest(const DadoriZIRequest& request, bool download, DadoriZIWorkerPlatform& platform);
// The account-check job body.
void RunDadoriZIUserJob(const DadoriZIRequest& request, bool quiet, DadoriZIWorkerPlatform& platform);

// Status line and button updates of the voice-over jobs.
void PostStatus(const DadoriZIRequest& request, const wchar_t* text, uint32_t colour);
void PostStatusKey(const DadoriZIRequest& request, const char* key, const wchar_t* default_text, uint32_t colour);
void PostControlFlag(const DadoriZIRequest& request, DadoriZIUpdateKind kind, const char* control, bool flag);
// Throws std::runtime_error with the translated text in UTF-8.
[[noreturn]] void FailWithKey(const DadoriZIRequest& request, const char* key, const wchar_t* default_text);

}  // namespace player_core
