/*
 * Runs OpenSubtitles searches and downloads as jobs of a worker queue. The Start functions turn
 * away unusable input and queue a closure, and RunJob fills the thread-local t_slots before
 * running the job's body. A search sends LogIn, SearchSubtitles and LogOut as XML-RPC calls in
 * that order, since the last two carry the token that LogIn returned. Outcomes leave as updates
 * pushed to the queue, each followed by the callback. The helpers that read t_slots must run
 * inside RunJob, and cancellation is tested between the blocking requests so that a cancelled job
 * ends without posting.
 */
#include "player/subtitles/opensubtitles_client.h"

#include "player/subtitles/media_fingerprint.h"
#include "player/subtitles/opensubtitles_service.h"
#include "player/subtitles/release_name.h"
#include "player/subtitles/service_answers.h"
#include "player/subtitles/subtitle_queues.h"
#include "player/subtitles/xml_rpc_text.h"
#include "player/subtitles/zip_subtitle_archive.h"

#include <optional>
#include <utility>

namespace player::core::subtitle_services {
namespace {

// The running job's flag and platform; worker thread only.
thread_local JobSlots t_slots;

// 131072 bytes. The size test is a strict less-than, so a file of exactly this size gets a hash
// and one of 131071 bytes does not.
constexpr uint64_t kSmallestHashedFile = 0x20000;
// Ends inside the open methodName element, so the user of this text must append the method's name
// and the closing tag.
constexpr std::string_view kCallHead = "<?xml version=\"1.0\"?><methodCall><methodName>";

// Sends one request and blocks until it completes. A null body means that neither a body nor a
// Content-Type header is set, which is how the archive GET uses it.
ServiceResponse HttpRequest(const std::wstring& url, std::string_view method, const std::string* body) {
    const SubtitlePlatformServices& platform = *t_slots.platform;
    const std::string url_text = platform.WideToUtf8(url);
    player::platform::HttpRequestOptions options = ServiceRequestOptions(url_text, method, t_slots);
    if (body) {
        options.headers.emplace_back("Content-Type", "text/xml; charset=utf-8");
        // The span refers to the caller's string without copying it, so that string must stay
        // alive and unchanged until PerformHttpRequest returns.
        options.body = std::span(reinterpret_cast<const uint8_t*>(body->data()), body->size());
        options.has_body = true;
    }
    return CompleteResponse(platform.PerformHttpRequest(options));
}

// The view points into the response's body. Callers keep the response in a named local for as long
// as they use the text.
std::string_view Text(const ServiceResponse& response) {
    return {reinterpret_cast<const char*>(response.body.data()), response.body.size()};
}

// Starts a call whose first parameter is the session token and leaves the params element open. The
// caller adds further parameters, if there are any, and closes both params and methodCall.
std::string Call(std::string_view method, const std::string& token) {
    std::string body(kCallHead);
    body += method;
    body += "</methodName><params>";
    XmlRpcStringParam(body, token);
    return body;
}

// Posts SearchFinished or Failed, and in automatic mode at most one more update for the chosen
// result. After a successful login a failed search still logs out before Failed is posted.
void RunSearch(const OpenSubtitlesInput& input, bool automatic, bool download_first,
               const OpenSubtitlesCallback& callback) {
    const OpenSubtitlesMovieId id = OpenSubtitlesMovieHash(input.media_path);
    if (t_slots.Cancelled()) return;
    // Without a hash the job fails before any request, so the account is not sent for a file that
    // can't be identified.
    if (id.hash.empty()) return PostOpenSubtitlesFailure(input, automatic, callback);

    // The account, password and token go only where secrets may go.
    const std::wstring endpoint = t_slots.platform->Utf8ToWide(OpenSubtitlesXmlRpcAddress().Url(kOpenSubtitlesXmlRpcPath));
    // This tests the same UTF-8 text that HttpRequest derives from the wide address, and does so
    // before the login body is built.
    if (endpoint.empty() || !OpenSubtitlesXmlRpcAddress().MaySendSecretsTo(t_slots.platform->WideToUtf8(endpoint))) {
        return PostOpenSubtitlesFailure(input, automatic, callback);
    }

    // XML-RPC parameters are matched by position, so user name, password, language and client name
    // must keep this order. An empty name or password is still sent as an empty string to hold its
    // place.
    std::string login(kCallHead);
    login += "LogIn</methodName><params>";
    XmlRpcStringParam(login, input.user_name);
    XmlRpcStringParam(login, input.password);
    XmlRpcStringParam(login, "en");
    XmlRpcStringParam(login, "DEVUrorov v10.0");
    login += "</params></methodCall>";
    const ServiceResponse login_answer = HttpRequest(endpoint, "POST", &login);
    // An empty token is the only sign of a failed login that is looked at here, whether the HTTP
    // status or the answer's text was the cause.
    const std::string token = OpenSubtitlesLoginToken(login_answer.status, Text(login_answer));
    if (t_slots.Cancelled()) return;
    if (token.empty()) return PostOpenSubtitlesFailure(input, automatic, callback);

    const ReleaseQuery release = ParseReleaseName(input.media_path);
    // No value means that the search failed, while an empty list is a successful search that found
    // nothing.
    std::optional<std::vector<opensubtitles::Result>> results;
    if (!id.size.empty()) {
        std::string search = Call("SearchSubtitles", token);
        search += "<param><value><array><data><value><struct>";
        XmlRpcStringMember(search, "sublanguageid", "all");
        XmlRpcStringMember(search, "moviehash", id.hash);
        XmlRpcStringMember(search, "moviebytesize", id.size);
        search += "</struct></value>";
        // The array can hold two criteria: the hash with the size, and the release name.
        // "Movie.Title.2010.mkv" adds the query "Movie Title 2010"; "Show.S01E02.mkv" adds "Show"
        // with season 1 and episode 2.
        if (!release.query.empty()) {
            std::string query = t_slots.platform->WideToUtf8(release.query);
            if (release.year != 0) {
                query += ' ';
                query += std::to_string(release.year);
            }
            search += "<value><struct>";
            XmlRpcStringMember(search, "sublanguageid", "all");
            XmlRpcStringMember(search, "query", query);
            // A negative season means that the name had none, so season 0 is still sent.
            if (release.season >= 0) {
                XmlRpcStringMember(search, "season", std::to_string(release.season));
                XmlRpcStringMember(search, "episode", std::to_string(release.episode));
            }
            search += "</struct></value>";
        }
        search += "</data></array></value></param></params></methodCall>";
        const ServiceResponse answer = HttpRequest(endpoint, "POST", &search);
        results = ParseOpenSubtitlesResults(answer.status, Text(answer), release.year, *t_slots.platform);
        // Sorting must come before the list is posted, because result_index in later updates
        // counts positions in this order.
        if (results) SortResultsPreferredLanguageFirst(*results, LowerAscii(input.language));
    }

    if (t_slots.Cancelled()) return;
    // The session is closed whether or not the search succeeded, and the answer is ignored, so a
    // failed logout doesn't spoil good results.
    std::string logout = Call("LogOut", token);
    logout += "</params></methodCall>";
    (void)HttpRequest(endpoint, "POST", &logout);

    if (t_slots.Cancelled()) return;
    if (!results) return PostOpenSubtitlesFailure(input, automatic, callback);
    opensubtitles::Update finished;
    finished.type = opensubtitles::UpdateType::SearchFinished;
    finished.media_path = input.media_path;
    // Copied rather than moved, because the automatic choice below still walks the list.
    finished.results = *results;
    finished.automatic = automatic;
    PostOpenSubtitlesUpdate(std::move(finished), callback);

    const std::string language = LowerAscii(input.language);
    if (!automatic || results->empty() || language.empty()) return;
    // Takes the first hash match in the preferred language and returns, so a match by name alone
    // is not chosen automatically.
    for (size_t i = 0; i < results->size(); ++i) {
        const opensubtitles::Result& result = (*results)[i];
        if (!result.matched_by_hash || LowerAscii(result.iso639) != language) continue;
        if (download_first) return RunOpenSubtitlesDownload(input, result, true, i, callback);
        opensubtitles::Update offered;
        offered.type = opensubtitles::UpdateType::ResultOffered;
        offered.media_path = input.media_path;
        offered.result_index = i;
        offered.automatic = true;
        return PostOpenSubtitlesUpdate(std::move(offered), callback);
    }
}

// Fills the slots for the job; a job that throws (out of memory) reports
// a failure unless cancelled.
template <typename Body>
void RunJob(const CancelFlag& cancel, const SubtitlePlatformServices& platform, const OpenSubtitlesInput& input,
            bool automatic, const OpenSubtitlesCallback& callback, Body body) {
    // Must outlive the catch block as well as the body, since posting the failure reads the slots
    // too.
    const ScopedJobSlots slots(t_slots, cancel.get(), &platform);
    try {
        body();
    } catch (...) {
        // Posting allocates and calls the callback, so it can throw in turn; the inner catch keeps
        // that exception from leaving the job.
        try {
            PostOpenSubtitlesFailure(input, automatic, callback);
        } catch (...) {
        }
    }
}

}  // namespace

OpenSubtitlesMovieId OpenSubtitlesMovieHash(const std::wstring& media_path) {
    const auto fingerprint = media_fingerprint::Get(media_path);
    if (!fingerprint || fingerprint->size < kSmallestHashedFile) return {};
    return {fingerprint->movie_hash, std::to_string(fingerprint->size)};
}

std::string OpenSubtitlesHashText(const std::wstring& media_path) { return OpenSubtitlesMovieHash(media_path).hash; }

// The type is read before the update is moved away. Pushing comes before the callback, so a
// receiver that drains the queue on the callback finds the update there.
void PostOpenSubtitlesUpdate(opensubtitles::Update&& update, const OpenSubtitlesCallback& callback) {
    if (t_slots.Cancelled()) return;
    const opensubtitles::UpdateType type = update.type;
    OpenSubtitlesQueue().Push(std::move(update));
    if (callback) callback(type);
}

void PostOpenSubtitlesFailure(const OpenSubtitlesInput& input, bool automatic, const OpenSubtitlesCallback& callback) {
    opensubtitles::Update update;
    update.type = opensubtitles::UpdateType::Failed;
    update.media_path = input.media_path;
    update.automatic = automatic;
    PostOpenSubtitlesUpdate(std::move(update), callback);
}

// Used by a manual download and by the automatic search, which runs it within its own job. The
// index is only passed through to the update.
void RunOpenSubtitlesDownload(const OpenSubtitlesInput& input, const opensubtitles::Result& result, bool automatic,
                              size_t index, const OpenSubtitlesCallback& callback) {
    const ServiceResponse answer = HttpRequest(result.zip_link, "GET", nullptr);
    if (t_slots.Cancelled()) return;
    if (answer.status != 200) return PostOpenSubtitlesFailure(input, automatic, callback);
    ZipSubtitle subtitle = ExtractSubtitleFromZip(answer.body, *t_slots.platform);
    if (!subtitle.found) return PostOpenSubtitlesFailure(input, automatic, callback);
    opensubtitles::Update update;
    update.type = opensubtitles::UpdateType::Downloaded;
    update.media_path = input.media_path;
    update.zip_link = result.zip_link;
    update.extension = std::move(subtitle.extension);
    update.data = std::move(subtitle.data);
    update.result_index = index;
    update.automatic = automatic;
    PostOpenSubtitlesUpdate(std::move(update), callback);
}

// The closure owns copies of the input and a share of the platform, because the caller's
// references may be gone when the worker runs. The inner lambda may capture by reference, as
// RunJob finishes with it before the closure returns.
bool StartOpenSubtitlesSearch(const OpenSubtitlesInput& input, bool automatic, bool download_first,
                              std::shared_ptr<const SubtitlePlatformServices> platform,
                              OpenSubtitlesCallback callback) {
    if (input.media_path.empty() || !platform) return false;
    return OpenSubtitlesQueue().Start([input, automatic, download_first, platform = std::move(platform),
                                       callback = std::move(callback)](const CancelFlag& cancel) {
        RunJob(cancel, *platform, input, automatic, callback,
               [&] { RunSearch(input, automatic, download_first, callback); });
    });
}

// A manual download reports index 0 whatever the result's place in a list, so the update's
// zip_link is what identifies it.
bool StartOpenSubtitlesDownload(const OpenSubtitlesInput& input, const opensubtitles::Result& result,
                                std::shared_ptr<const SubtitlePlatformServices> platform,
                                OpenSubtitlesCallback callback) {
    if (input.media_path.empty() || result.zip_link.empty() || !platform) return false;
    return OpenSubtitlesQueue().Start([input, result, platform = std::move(platform),
                                       callback = std::move(callback)](const CancelFlag& cancel) {
        RunJob(cancel, *platform, input, false, callback,
               [&] { RunOpenSubtitlesDownload(input, result, false, 0, callback); });
    });
}

}  // namespace player::core::subtitle_services
