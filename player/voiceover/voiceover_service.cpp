/*
 * Talks to the voice-over service from job threads: it builds multipart forms from a request,
 * posts them, reads the answers and queues the results as updates. The two job bodies,
 * RunOwnedMovieRequest and RunDadoriZIUserJob, install the worker platform first, because the
 * helpers fetch it through RequireWorkerPlatform instead of taking it as an argument. Data then
 * runs from DescribeMovie and ComputeFileHash through a form to HttpPostMultipart, which closes
 * the form, so one form serves one post. Failures travel as exceptions up to the job body; a
 * cancelled post comes back as status 0 instead.
 */
#include "player/voiceover/voiceover_service.h"

#include "player/playback/vlc_lib_extensions.h"
#include "player/subtitles/media_fingerprint.h"
#include "player/voiceover/dadorizi_job.h"
#include "player/voiceover/dadorizi_worker_platform.h"
#include "player/voiceover/narration_job.h"
#include "player/voiceover/voiceover_endpoints.h"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

namespace player_core {
namespace {

using player::platform::HttpRequestOptions;
using player::platform::HttpResponse;
using player::platform::HttpStage;

// The view borrows the vector's memory: the body must stay alive and unchanged while the text, or
// anything that points into it, is in use.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The text after the last '/' or '\'.
std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void AddScrambled(MultipartFormData& form, std::string_view name, std::string_view value) {
    form.AddField(name, ScrambleToHex(value));
}

// "hashVoice" when the own sample is used; false when it cannot be.
bool AddVoiceHash(MultipartFormData& form, const DadoriZIRequest& request) {
    if (!request.use_voice_sample) return true;
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    // The existence check comes first because ComputeFileHash answers a missing file with an empty
    // string, which would go out as an empty "hashVoice" instead of stopping the form.
    if (request.voice_sample_path.empty() || !platform.FileExists(request.voice_sample_path)) return false;
    form.AddField("hashVoice", ComputeFileHash(request.voice_sample_path));
    return true;
}

// A missing platform counts as not cancelled.
bool Cancelled(const DadoriZIRequest& request) {
    DadoriZIWorkerPlatform* platform = CurrentWorkerPlatform();
    return platform != nullptr && platform->IsCancelled(request.generation);
}

void PostFlagUpdate(const DadoriZIRequest& request, DadoriZIUpdateKind kind, bool flag) {
    DadoriZIUpdate update;
    update.kind = kind;
    update.flag = flag;
    RequireWorkerPlatform().QueueUpdate(request, std::move(update));
}

}  // namespace

void MultipartFormData::Append(std::string_view text) { body_.insert(body_.end(), text.begin(), text.end()); }

// A null file_name marks a plain field; it is a pointer so that an empty file name still gives a
// file part. The head ends with a blank line, and the part's bytes follow at once.
void MultipartFormData::AddPartHead(std::string_view name, const std::string_view* file_name) {
    Append("--");
    Append(kMultipartBoundary);
    Append("\r\nContent-Disposition: form-data; name=\"");
    Append(name);
    Append("\"");
    if (file_name != nullptr) {
        Append("; filename=\"");
        Append(*file_name);
        Append("\"\r\nContent-Type: application/octet-stream");
    }
    Append("\r\n\r\n");
}

void MultipartFormData::AddField(std::string_view name, std::string_view value) {
    AddPartHead(name, nullptr);
    Append(value);
    Append("\r\n");
}

// The bytes are copied in unchanged, so the caller may reuse its buffer afterwards, as
// BuildUploadForm does for its second file.
void MultipartFormData::AddFile(std::string_view name, std::string_view file_name, std::span<const uint8_t> bytes) {
    AddPartHead(name, &file_name);
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    Append("\r\n");
}

void MultipartFormData::Close() {
    Append("--");
    Append(kMultipartBoundary);
    Append("--\r\n");
}

void MultipartFormData::AddCredentials(const DadoriZIRequest& request) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    AddScrambled(*this, "u", platform.WideToAnsi(request.email));
    AddScrambled(*this, "c", platform.WideToAnsi(request.code));
}

// Sorts the outcome into three: a cancel gives an empty result, a transport failure throws, and a
// complete answer is returned with whatever status it has. The status is not judged here, so
// callers compare it with 200 themselves.
HttpPostResult HttpPostMultipart(const DadoriZIRequest& request, const char* script, MultipartFormData& form) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    // This changes the caller's form: posting the same object again would send a second closing
    // line, so each post needs a new form.
    form.Close();

    const std::string url = request.service_base_url + (script != nullptr ? script : "");
    // Every form carries the account: it goes out only over https, or to the
    // loopback address a test has set.
    if (!VoiceoverServiceAddress().MaySendSecretsTo(url)) throw std::runtime_error("HTTP URL conversion failed");

    HttpRequestOptions options;
    options.url = url;
    options.method = "POST";
    options.user_agent = kDadoriZIUserAgent;
    options.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kMultipartBoundary);
    options.body = form.body();
    options.has_body = true;
    options.headers_inline = true;
    options.proxy_mode = 0;
    options.max_host_length = 256;
    options.max_path_length = 2048;
    options.max_query_length = 0;
    options.query_in_path = false;
    options.set_timeouts = true;
    options.resolve_timeout_ms = 15000;
    options.connect_timeout_ms = 15000;
    options.send_timeout_ms = 120000;
    options.receive_timeout_ms = 60000;
    options.max_body_bytes = kServiceAnswerLimit;
    options.stop_on_empty_read = true;
    // Captured by value instead of through the request, so a copy of the options can still ask
    // after this function has returned. The platform is looked up anew at each call.
    const uint64_t generation = request.generation;
    options.is_cancelled = [generation]() {
        DadoriZIWorkerPlatform* installed = CurrentWorkerPlatform();
        return installed != nullptr && installed->IsCancelled(generation);
    };

    HttpResponse response = platform.PerformHttpRequest(options);
    // Cancellation is tested before the stage, because an aborted transfer can also look like a
    // failed one and must not be reported as an error. The second test catches a cancel that
    // arrived while the transfer was finishing.
    if (response.cancelled || platform.IsCancelled(request.generation)) return {};
    switch (response.failed_stage) {
    case HttpStage::Url:
    case HttpStage::CrackUrl:
        throw std::runtime_error("HTTP URL conversion failed");
    case HttpStage::Open:
        throw std::runtime_error("HTTP session creation failed");
    case HttpStage::Connect:
        throw std::runtime_error("HTTP connection failed");
    case HttpStage::OpenRequest:
        throw std::runtime_error("HTTP request creation failed");
    case HttpStage::Options:
    case HttpStage::Send:
    case HttpStage::Receive:
        throw std::runtime_error("HTTP request failed");
    // A failure while reading the body has no text of its own: it passes through here and ends at
    // the completeness check below.
    default:
        break;
    }
    if (!response.complete) throw std::runtime_error("HTTP response was incomplete");
    HttpPostResult result;
    result.status = static_cast<int>(response.status);
    result.body = std::move(response.body);
    return result;
}

// Adds the file up in 64 KiB reads without holding it in memory. A 16-byte file with the words 1
// and 2 gives 16 + 1 + 2 = 19, so the text is 0000000000000013.
std::string ComputeFileHash(const std::wstring& path) {
    std::unique_ptr<DadoriZIFileReader> reader = RequireWorkerPlatform().OpenFileReader(path);
    if (reader == nullptr) return {};
    int64_t size = 0;
    if (!reader->GetSize(&size)) return {};
    // Starting from the size lets the last one to seven bytes count by their number, although
    // their values are never added.
    uint64_t hash = static_cast<uint64_t>(size);
    uint8_t buffer[65536];
    uint8_t word[8] = {};
    size_t filled = 0;  // bytes of the word carried across reads
    for (;;) {
        int count = 0;
        if (!reader->Read(buffer, static_cast<int>(sizeof(buffer)), &count) || count <= 0) break;
        for (int i = 0; i < count && i < static_cast<int>(sizeof(buffer)); ++i) {
            word[filled++] = buffer[i];
            if (filled == 8) {
                uint64_t value = 0;
                // The last byte is shifted in first, so word[0] ends up lowest whatever the
                // machine's byte order: a 1 followed by seven zero bytes gives 1.
                for (int b = 7; b >= 0; --b) value = (value << 8) | word[b];
                hash += value;
                filled = 0;
            }
        }
    }
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

MovieDescription DescribeMovie(const DadoriZIRequest& request) {
    MovieDescription description;
    std::shared_ptr<const media_fingerprint::Fingerprint> fingerprint = media_fingerprint::Get(request.movie_path);
    // Without a fingerprint even the length and frame size known from the request are left out.
    if (fingerprint == nullptr) return description;
    description.hash = fingerprint->movie_hash;
    description.size = std::to_string(fingerprint->size);
    const int64_t ms = request.movie_length_ms;
    if (ms > 0) {
        char text[64];
        // Hours are not reduced and may take more than two digits: 3723000 ms gives 01:02:03,
        // 363600000 ms gives 101:00:00. Parts of a second are dropped.
        std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", static_cast<long long>(ms / 3600000),
                      static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60));
        description.duration = text;
    }
    if (request.video_width != 0 && request.video_height != 0)
        description.resolution = std::to_string(request.video_width) + "x" + std::to_string(request.video_height);
    return description;
}

// Describes the film itself, while the job and upload forms take a MovieDescription from the
// caller and so can share one.
std::optional<MultipartFormData> BuildAccountForm(const DadoriZIRequest& request, const std::string& subtitle_hash) {
    MultipartFormData form;
    form.AddField("postAction", "Check");
    form.AddCredentials(request);
    form.AddField("w", "user");
    AddScrambled(form, "hm", DescribeMovie(request).hash);
    form.AddField("tr", std::to_string(request.subtitle_stream_index));
    form.AddField("audioTrack", std::to_string(request.audio_track_index));
    AddScrambled(form, "hs", subtitle_hash);
    // A repeat is requested only when there is a subtitle hash to go with it. RunDadoriZIUserJob
    // passes an empty hash, so its form never has this field.
    if (request.request_again && !subtitle_hash.empty()) form.AddField("rebuild", "1");
    if (!AddVoiceHash(form, request)) return std::nullopt;
    form.AddField("lang", request.voice_language_code);
    form.AddField("ver", kDadoriZIProtocolVersion);
    return form;
}

// Takes rebuild as the caller's decision and looks neither at request_again nor at the hash,
// unlike BuildAccountForm.
std::optional<MultipartFormData> BuildJobForm(const DadoriZIRequest& request, const MovieDescription& movie,
                                              const std::string& subtitle_hash, bool rebuild) {
    MultipartFormData form;
    form.AddField("postAction", "Check");
    form.AddCredentials(request);
    form.AddField("w", "TrackAI");
    form.AddField("lang", request.voice_language_code);
    AddScrambled(form, "hm", movie.hash);
    AddScrambled(form, "hs", subtitle_hash);
    form.AddField("tr", std::to_string(request.subtitle_stream_index));
    form.AddField("audioTrack", std::to_string(request.audio_track_index));
    if (rebuild) form.AddField("rebuild", "1");
    if (!AddVoiceHash(form, request)) return std::nullopt;
    form.AddField("ver", kDadoriZIProtocolVersion);
    return form;
}

// A sample that is missing at the hash check gives no form, while a file that fails to read later
// throws; callers have to handle both.
std::optional<MultipartFormData> BuildUploadForm(const DadoriZIRequest& request, const MovieDescription& movie,
                                                 const std::string& subtitle_hash, bool rebuild,
                                                 const std::wstring& subtitle_file) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    MultipartFormData form;
    form.AddField("postAction", "Send");
    form.AddCredentials(request);
    AddScrambled(form, "hm", movie.hash);
    AddScrambled(form, "hs", subtitle_hash);
    form.AddField("tr", std::to_string(request.subtitle_stream_index));
    form.AddField("lang", request.voice_language_code);
    form.AddField("audioTrack", std::to_string(request.audio_track_index));
    form.AddField("ver", kDadoriZIProtocolVersion);
    if (rebuild) form.AddField("rebuild", "1");
    if (!AddVoiceHash(form, request)) return std::nullopt;
    AddScrambled(form, "fs", movie.size);
    AddScrambled(form, "tm", movie.duration);
    AddScrambled(form, "dm", movie.resolution);
    AddScrambled(form, "fp", movie.extra);
    // Only the last part of the path is sent, not the user's folders.
    form.AddField("fn", platform.WideToUtf8(FileNameOf(request.movie_path)));
    std::vector<uint8_t> bytes;
    if (!platform.ReadWholeFile(subtitle_file, &bytes))
        FailWithKey(request, "AiSubtitleUploadMissing", L"brak pliku napisów do wysłania");
    form.AddFile("sf", platform.WideToUtf8(FileNameOf(subtitle_file)), bytes);
    if (request.use_voice_sample) {
        bytes.clear();
        if (!platform.ReadWholeFile(request.voice_sample_path, &bytes))
            FailWithKey(request, "AiVoiceUploadMissing", L"brak pliku głosu do wysłania");
        form.AddFile("vf", platform.WideToUtf8(FileNameOf(request.voice_sample_path)), bytes);
    }
    return form;
}

// Queues the colour before the words, so a receiver that applies updates in order never shows the
// new words in the old colour. A null text clears the line.
void PostStatus(const DadoriZIRequest& request, const wchar_t* text, uint32_t colour) {
    DadoriZIWorkerPlatform& platform = RequireWorkerPlatform();
    DadoriZIUpdate paint;
    paint.kind = DadoriZIUpdateKind::SetColour;
    paint.control = "LDadoriZIStatus";
    paint.colour = colour;
    platform.QueueUpdate(request, std::move(paint));
    DadoriZIUpdate words;
    words.kind = DadoriZIUpdateKind::SetText;
    words.control = "LDadoriZIStatus";
    words.text = text != nullptr ? text : L"";
    platform.QueueUpdate(request, std::move(words));
}

void PostStatusKey(const DadoriZIRequest& request, const char* key, const wchar_t* default_text, uint32_t colour) {
    PostStatus(request, LocalizedText(request.translations, key, default_text), colour);
}

void PostControlFlag(const DadoriZIRequest& request, DadoriZIUpdateKind kind, const char* control, bool flag) {
    DadoriZIUpdate update;
    update.kind = kind;
    update.control = control;
    update.flag = flag;
    RequireWorkerPlatform().QueueUpdate(request, std::move(update));
}

// The text is converted because what() carries narrow characters, so a worker platform must be
// installed even on this failure path.
void FailWithKey(const DadoriZIRequest& request, const char* key, const wchar_t* default_text) {
    throw std::runtime_error(
        RequireWorkerPlatform().WideToUtf8(LocalizedText(request.translations, key, default_text)));
}

// Returns whether the narration is owned, which is not the same as an accepted account: "OK|a|b|0"
// sets the state to 0 and returns false. quiet holds back the status line, but neither the
// visibility of the rebuild box nor the voice file error.
bool SendCheckAIRequest(const DadoriZIRequest& request, bool quiet, int* answer_state,
                        const std::string& subtitle_hash) {
    if (answer_state != nullptr) *answer_state = -1;
    if (Cancelled(request)) return false;
    // Hidden up front, so a refusal or failure below leaves no box from an earlier answer; only an
    // owned film shows it again.
    PostControlFlag(request, DadoriZIUpdateKind::SetVisible, "chkVorizuRebuild", false);
    std::optional<MultipartFormData> form = BuildAccountForm(request, subtitle_hash);
    if (!form) {
        PostStatusKey(request, "VoiceFileError", L"Problem z plikiem głosu", kStatusColourError);
        return false;
    }
    // Tested after the form is built, so a problem with the voice file is reported even when no
    // language is set.
    if (request.voice_language_code.empty()) return false;
    const HttpPostResult result = HttpPostMultipart(request, "CheckAI.php", *form);
    // A cancelled post returns status 0, which the next test would take for a connection error.
    if (Cancelled(request)) return false;
    if (result.status != 200) {
        if (!quiet)
            PostStatusKey(request, "ConnectionError", L"Problem z połączeniem, spróbuj za chwilę...",
                          kStatusColourError);
        return false;
    }
    const AccountAnswer answer = ParseAccountAnswer(AsText(result.body));
    switch (answer.kind) {
    case AccountAnswerKind::Accepted:
        if (answer_state != nullptr) *answer_state = 0;
        // Clears an earlier message, since a film that is not owned gets no message of its own.
        if (!quiet) PostStatus(request, L"", kStatusColourInfo);
        if (answer.owned) {
            PostControlFlag(request, DadoriZIUpdateKind::SetVisible, "chkVorizuRebuild", true);
            if (!quiet) {
                PostControlFlag(request, DadoriZIUpdateKind::SetChecked, "chkVorizuRebuild", false);
                PostStatusKey(request, "AiAlreadyOwned", L"Posiadasz już tego Dadoriz - pobierz",
                              kStatusColourSuccess);
            }
        }
        return answer.owned;
    case AccountAnswerKind::EmailNotFound:
        if (!quiet) PostStatusKey(request, "EmailNotFound", L"Brak adresu e-mail w bazie", kStatusColourError);
        return false;
    case AccountAnswerKind::Problem:
        if (!quiet) {
            const std::wstring text = std::wstring(LocalizedText(request.translations, "ProblemPrefix", L"Problem: ")) +
                                      RequireWorkerPlatform().Utf8ToWide(answer.problem);
            PostStatus(request, text.c_str(), kStatusColourError);
        }
        return false;
    }
    return false;
}

// A check ends in one OwnedNarrationFound update and a download in SaveNarrationFile; a standard
// exception on the way becomes one ShowMessage update, unless the job was cancelled.
void RunOwnedMovieRequest(const DadoriZIRequest& request, bool download, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    if (platform.IsCancelled(request.generation)) return;
    try {
        const MovieDescription movie = DescribeMovie(request);
        if (platform.IsCancelled(request.generation)) return;
        MultipartFormData form;
        form.AddField("postAction", download ? "Download" : "Check");
        form.AddCredentials(request);
        AddScrambled(form, "hm", movie.hash);
        if (download) form.AddField("id", request.owned_narration_id);
        HttpPostResult result = HttpPostMultipart(request, "OwnedMovie.php", form);
        if (platform.IsCancelled(request.generation)) return;
        if (result.status != 200) throw std::runtime_error("Owned movie HTTP request failed");
        if (!download) {
            const std::optional<OwnedMovieAnswer> answer = ParseOwnedMovieAnswer(AsText(result.body));
            if (!answer) throw std::runtime_error("Invalid owned movie response");
            DadoriZIUpdate update;
            update.kind = DadoriZIUpdateKind::OwnedNarrationFound;
            update.flag = answer->found;
            if (answer->found) {
                update.text = platform.Utf8ToWide(answer->id);
                update.audio_track = answer->audio_track;
            }
            platform.QueueUpdate(request, std::move(update));
            return;
        }
        // An empty body with status 200 would otherwise be saved as a narration.
        if (result.body.empty()) throw std::runtime_error("Empty owned voice");
        SaveNarrationFile(request, result.body);
    } catch (const std::exception&) {
        if (platform.IsCancelled(request.generation)) return;
        DadoriZIUpdate update;
        update.kind = DadoriZIUpdateKind::ShowMessage;
        // Lets the receiver tell a failed download from a failed check, as the text is the same
        // for both.
        update.flag = download;
        update.text = LocalizedText(request.translations, "ConnectionError",
                                    L"Problem z połączeniem, spróbuj ponownie później...");
        platform.QueueUpdate(request, std::move(update));
    }
}

// Runs the check for its answer_state and ignores whether the film is owned. A caught failure also
// goes on to the two updates at the end, so the button does not stay disabled; a cancelled job
// skips them.
void RunDadoriZIUserJob(const DadoriZIRequest& request, bool quiet, DadoriZIWorkerPlatform& platform) {
    ScopedWorkerPlatform scope(&platform);
    if (platform.IsCancelled(request.generation)) return;
    int answer_state = -1;
    try {
        DadoriZIRequest resolved = request;
        // Only an embedded track whose stream index is still -1 needs the lookup. The result goes
        // into the copy, and a failed lookup leaves -1 to be sent.
        if (resolved.external_subtitle_file.empty() && resolved.embedded_subtitle_index >= 0 &&
            resolved.subtitle_stream_index == -1) {
            int32_t index = -1;
            if (vlc_lib::GetSubtitleStreamIndex(resolved.movie_path, resolved.embedded_subtitle_index, &index))
                resolved.subtitle_stream_index = index;
        }
        if (!platform.IsCancelled(request.generation)) SendCheckAIRequest(resolved, quiet, &answer_state, {});
    } catch (const std::exception&) {
        if (!quiet && !platform.IsCancelled(request.generation))
            PostStatusKey(request, "UnknownError", L"Nieokreślony błąd...", kStatusColourError);
    }
    if (platform.IsCancelled(request.generation)) return;
    // A refusal, another status or an exception before acceptance leaves -1, which counts as not
    // confirmed.
    PostFlagUpdate(request, DadoriZIUpdateKind::AccountConfirmed, answer_state >= 0);
    // Queued last, so the account state is ahead of it when the button can be pressed again.
    PostControlFlag(request, DadoriZIUpdateKind::SetEnabled, "btnDadoriZICheck", true);
}

}  // namespace player_core
