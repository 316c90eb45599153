/*
 * Holds the request settings shared by the service clients and reduces an HTTP response to the
 * status and body they use. Cancellation reaches a running request through a callback that reads
 * the job slots.
 */
#include "player/subtitles/service_job.h"

#include <utility>

namespace player::core::subtitle_services {

player::platform::HttpRequestOptions ServiceRequestOptions(std::string_view url, std::string_view method,
                                                           const JobSlots& slots) {
    player::platform::HttpRequestOptions options;
    options.url = url;
    options.method = method;
    options.user_agent = "DEVUrorov/9.7";
    options.headers_inline = false;
    options.proxy_mode = 0;
    options.max_host_length = 256;
    options.max_path_length = 2048;
    options.max_query_length = 2048;
    options.query_in_path = true;
    options.set_timeouts = true;
    options.resolve_timeout_ms = 5000;
    options.connect_timeout_ms = 5000;
    options.send_timeout_ms = 10000;
    options.receive_timeout_ms = 15000;
    options.max_body_bytes = 32u * 1024 * 1024;
    options.stop_on_empty_read = true;
    // The slots are captured by reference and must outlive the options. Once they are emptied, the
    // callback reports no cancellation.
    options.is_cancelled = [&slots] { return slots.Cancelled(); };
    return options;
}

ServiceResponse CompleteResponse(player::platform::HttpResponse&& response) {
    ServiceResponse result;
    // A body cut short under HTTP 200 comes back as status 0, so a caller testing for 200 treats
    // it as a failure.
    if (!response.complete) return result;
    result.status = static_cast<int32_t>(response.status);
    result.body = std::move(response.body);
    return result;
}

}  // namespace player::core::subtitle_services
