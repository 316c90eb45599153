/*
 * Runs one subtitle check against the service as a job on the NapiProjekt queue. The job
 * fingerprints the movie, sends the MD5 in a multipart form and turns the answer into a Failed,
 * NotFound or Found update, which is pushed to the queue before the callback hears its type. The
 * job's cancel flag and platform sit in a thread-local slot that the request helper reads too, so
 * that helper works only while a check has the slot filled.
 */
#include "player/subtitles/napiprojekt_client.h"

#include "player/subtitles/media_fingerprint.h"
#include "player/subtitles/napiprojekt_service.h"
#include "player/subtitles/subtitle_queues.h"

#include <utility>

namespace player::core::subtitle_services {
namespace {

// The running check's flag and platform; worker thread only.
thread_local JobSlots t_slots;

// Appends the closing delimiter to the caller's form, so a form can be posted once and takes no
// fields afterwards. The request holds only a view of the form's string, which must stay unchanged
// until the request returns.
ServiceResponse HttpPost(const std::string& url, MultipartFormData& form) {
    form.body() += "--";
    form.body() += form.boundary();
    form.body() += "--\r\n";

    player::platform::HttpRequestOptions options;
    options.url = url;
    options.method = "POST";
    options.user_agent = "DUREzoduvA/9.7";
    options.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + form.boundary());
    options.body = std::span(reinterpret_cast<const uint8_t*>(form.body().data()), form.body().size());
    options.has_body = true;
    options.headers_inline = true;
    options.proxy_mode = 1;
    options.query_in_path = true;
    options.set_timeouts = true;
    options.resolve_timeout_ms = 10000;
    options.connect_timeout_ms = 10000;
    options.send_timeout_ms = 15000;
    options.receive_timeout_ms = 30000;
    options.max_body_bytes = 32u * 1024 * 1024;
    options.stop_on_empty_read = false;
    // Reads the slot of whichever thread calls it, so it sees this job's flag only on the worker
    // thread.
    options.is_cancelled = [] { return t_slots.Cancelled(); };

    player::platform::HttpResponse response = t_slots.platform->PerformHttpRequest(options);
    ServiceResponse result;
    result.status = static_cast<int32_t>(response.status);
    // A body cut at the size limit still counts; one whose reading failed does not.
    const bool read_failed = response.failed_stage == player::platform::HttpStage::QueryData ||
                             response.failed_stage == player::platform::HttpStage::Read;
    if (!read_failed || response.truncated) result.body = std::move(response.body);
    return result;
}

void RunCheck(const NapiProjektInput& input, const SubtitlePlatformServices& platform,
              const NapiProjektCallback& callback, const CancelFlag& cancel) {
    const ScopedJobSlots slots(t_slots, cancel.get(), &platform);
    // Drops the update once the job is cancelled. The default argument leaves Failed and NotFound
    // updates without data.
    auto post = [&](napiprojekt::UpdateType type, std::vector<uint8_t> data = {}) {
        if (t_slots.Cancelled()) return;
        napiprojekt::Update update;
        update.type = type;
        update.media_path = input.media_path;
        update.data = std::move(data);
        PostNapiProjektUpdate(std::move(update), callback);
    };
    try {
        if (t_slots.Cancelled()) return;
        const auto fingerprint = media_fingerprint::Get(input.media_path);
        // A missing fingerprint and an empty MD5 end the same way: Failed, with no request sent.
        const std::string id = fingerprint ? fingerprint->md5 : std::string();
        if (id.empty()) return post(napiprojekt::UpdateType::Failed);
        if (t_slots.Cancelled()) return;

        MultipartFormData form;
        form.AddField("mode", "1");
        form.AddField("client", "NapiProjekt");
        form.AddField("client_ver", "2.0.0.2151");
        form.AddField("downloaded_subtitles_id", id);
        form.AddField("downloaded_subtitles_txt", "1");
        form.AddField("downloaded_subtitles_lang", "PL");
        const ServiceResponse response = HttpPost(NapiProjektAddress().Url(kNapiProjektApiPath), form);
        if (t_slots.Cancelled()) return;
        // The status is tested before the body, so a 404 that carries valid content is Failed and
        // not Found.
        if (response.status != 200) return post(napiprojekt::UpdateType::Failed);

        const std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
        const std::optional<std::string_view> content = FindNapiProjektContent(text);
        std::vector<uint8_t> bytes;
        // Missing content, Base64 that does not decode and a result of zero bytes all count as
        // NotFound, so a Found update carries at least one byte.
        if (!content || !platform.Base64Decode(std::string(*content), &bytes) || bytes.empty()) {
            return post(napiprojekt::UpdateType::NotFound);
        }
        post(napiprojekt::UpdateType::Found, std::move(bytes));
    } catch (...) {
        // Out of memory on a large answer: the check failed.
        post(napiprojekt::UpdateType::Failed);
    }
}

}  // namespace

// The delimiter is two dashes plus the boundary; as the default boundary itself starts with four,
// six appear on the wire.
void MultipartFormData::AddField(std::string_view name, std::string_view value) {
    body_ += "--";
    body_ += boundary_;
    body_ += "\r\nContent-Disposition: form-data; name=\"";
    body_ += name;
    body_ += "\"\r\n\r\n";
    body_ += value;
    body_ += "\r\n";
}

void PostNapiProjektUpdate(napiprojekt::Update&& update, const NapiProjektCallback& callback) {
    // Read before the move, since the update's contents must not be relied on afterwards.
    const napiprojekt::UpdateType type = update.type;
    NapiProjektQueue().Push(std::move(update));
    if (callback) callback(type);
}

bool StartNapiProjektCheck(const NapiProjektInput& input, std::shared_ptr<const SubtitlePlatformServices> platform,
                           NapiProjektCallback callback) {
    if (input.media_path.empty() || !platform) return false;
    // The job keeps its own copy of the input and a share of the platform, so the caller may drop
    // both while it runs.
    return NapiProjektQueue().Start(
        [input, platform = std::move(platform), callback = std::move(callback)](const CancelFlag& cancel) {
            RunCheck(input, *platform, callback, cancel);
        });
}

}  // namespace player::core::subtitle_services
