#pragma once

// One synchronous HTTP or HTTPS request over WinHTTP, for worker threads.
// WinHTTP runs asynchronously underneath; the calling thread waits in 50 ms
// slices so that the cancel predicate and the process-wide abort end a
// request at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace player::platform {

// The step that failed. Callers map these numbers to their own messages, so
// they never change.
enum class HttpStage : uint8_t {
    None = 0,
    Options = 1,      // unusable record (a line break in the method, agent or a header), or not UTF-8
    Url = 2,          // URL of 2^31 bytes or more, or not UTF-8
    CrackUrl = 3,     // URL empty, cannot be split, or a part over its limit
    Open = 4,         // session
    Connect = 5,      // connection handle
    OpenRequest = 6,  // request handle or its status callback
    Send = 7,
    Receive = 8,      // response headers
    QueryData = 9,    // asking for available body data
    Read = 10,        // reading body data, or the body would overflow
};

struct HttpRequestOptions {
    // Borrowed texts: the caller keeps them alive for the call.
    std::string_view url;         // absolute http or https URL, UTF-8
    std::string_view method;      // "GET", "POST", ...; not empty; no CR, LF or zero
    std::string_view user_agent;  // UTF-8; may be empty; no CR, LF or zero
    // Owned (name, value) pairs, UTF-8. A name must not be empty; neither
    // may contain CR or LF.
    std::vector<std::pair<std::string, std::string>> headers;
    std::span<const uint8_t> body;  // borrowed; under 4 GiB even when unused
    bool has_body = false;
    // true: the lines go with the send call as one block; false: each line
    // is added to the request on its own (add or replace).
    bool headers_inline = false;
    uint8_t proxy_mode = 0;  // 1: automatic proxy discovery; else the system default
    uint64_t max_host_length = 0;   // characters; 0 = no limit
    uint64_t max_path_length = 0;   // characters; 0 = no limit
    uint64_t max_query_length = 0;  // query and fragment with "?"/"#"; 0 = no limit
    bool query_in_path = false;     // false: only the path is requested
    bool set_timeouts = false;      // false: WinHTTP's defaults
    int32_t resolve_timeout_ms = 0;
    int32_t connect_timeout_ms = 0;
    int32_t send_timeout_ms = 0;
    int32_t receive_timeout_ms = 0;
    uint64_t max_body_bytes = 0;      // largest body kept; 0 = no limit
    bool stop_on_empty_read = false;  // a read of no bytes ends the body as complete
    std::function<bool()> is_cancelled;          // polled on the calling thread
    std::function<bool(uint32_t)> accept_status;  // false: stop after the status

    // The header pairs as wide "name: value" lines without line ends; false
    // for an empty name, a CR or LF, a part of 2^31 bytes or more, or
    // invalid UTF-8.
    bool BuildHeaderLines(std::vector<std::wstring>& lines) const;
};

struct HttpResponse {
    uint32_t status = 0;        // 0 when it was not read
    std::vector<uint8_t> body;  // bytes received, also after a failure
    HttpStage failed_stage = HttpStage::None;
    uint32_t error = 0;               // Win32 error of the failed stage
    uint32_t status_query_error = 0;  // the request went on with status 0
    bool complete = false;   // the body was received to its end
    bool cancelled = false;  // abort or cancel predicate
    bool truncated = false;  // the next chunk would have passed max_body_bytes
};

// Runs on the calling thread (a worker thread, never the UI thread). Every
// network failure is reported in the response; nothing is retried. At most
// one of failed_stage, complete, cancelled and truncated is set; none when
// accept_status refused the status.
HttpResponse PerformHttpRequest(const HttpRequestOptions& options);

// Ends every running request as cancelled (within about 50 ms) and every
// later one at once. Never undone. Any thread.
void AbortAllHttpRequests();

// Strict UTF-8 to UTF-16: invalid sequences and inputs of 2^31 bytes or more
// fail; an empty input gives an empty output.
bool Utf8ToWideStrict(const char* data, size_t size, std::wstring& out);

namespace detail {
// Request states not yet released by WinHTTP's closing notification.
int LiveHttpAsyncStates();
}  // namespace detail

}  // namespace player::platform

namespace player_core {

// GET with the player's user agent and timeouts, the body moved into *body
// whatever the outcome. True only for a 2xx status whose non-empty body
// arrived complete: a cancelled request or a body cut short is false.
bool HttpGetBytes(const std::string& utf8_url, std::vector<uint8_t>* body);
// As above, failing (with an empty body) for a body above `max_body_bytes`;
// 0 = no limit.
bool HttpGetBytes(const std::string& utf8_url, std::vector<uint8_t>* body, uint64_t max_body_bytes);

}  // namespace player_core
