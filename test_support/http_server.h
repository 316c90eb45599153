#pragma once

// An HTTP/1.1 server on 127.0.0.1 inside the test program, for the tests of
// everything that goes online: each request is recorded and answered from a
// script (status, headers, a body in parts with delays, and an end that
// finishes, stalls or resets the connection).
//
// Connections are served through a small transport class; an HTTPS variant
// can wrap it with Schannel and a certificate issued by a test authority
// that the Wine prefix of the harness trusts. Certificate checks stay on.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

struct HttpRecordedRequest {
    std::string method;
    std::string target;  // path with query, as on the request line
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::string body;
    // What arrived up to the blank line, or the first bytes of a connection
    // that did not speak HTTP (then malformed is true).
    std::string raw_head;
    bool malformed = false;

    // Value of the first header of that name (any case); empty when none.
    std::string Header(std::string_view name) const;
    size_t HeaderCount(std::string_view name) const;
};

struct HttpBodyPart {
    std::string bytes;
    uint32_t delay_ms = 0;  // before this part goes out
};

enum class HttpBodyFraming {
    ContentLength,  // "Content-Length" (none for 1xx, 204 and 304)
    Chunked,        // one chunk per part
    UntilClose,     // no length; the connection closes after the body
};

enum class HttpResponseEnd {
    Finish,  // complete the response; the connection stays for more requests
    Stall,   // send nothing more and keep the connection open until Stop
    Reset,   // abort the connection (TCP reset)
};

struct HttpScriptedResponse {
    uint32_t status = 200;
    std::string reason;  // empty: a standard phrase
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<HttpBodyPart> body;
    HttpBodyFraming framing = HttpBodyFraming::ContentLength;
    std::optional<uint64_t> content_length;  // announced length; default: all parts
    HttpResponseEnd end = HttpResponseEnd::Finish;
    uint32_t delay_ms = 0;  // before the status line
    bool silent = false;    // never answer; the connection stays open until Stop
    bool reset_at_once = false;  // abort the connection before the status line

    static HttpScriptedResponse Body(uint32_t status, std::string bytes);
};

class HttpTestServer {
public:
    // Runs on the server's connection threads; may be called concurrently.
    using Handler = std::function<HttpScriptedResponse(const HttpRecordedRequest&)>;

    // Listens on 127.0.0.1 at a free port. Without a handler every request
    // gets 404.
    explicit HttpTestServer(Handler handler = {});
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    bool listening() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(std::string_view path = "/") const;

    void SetHandler(Handler handler);
    // Every response from now on is this one.
    void RespondAlways(HttpScriptedResponse response);

    std::vector<HttpRecordedRequest> Requests() const;
    size_t RequestCount() const;
    // Responses that reached a stall (or stayed silent) so far.
    size_t StallCount() const;
    // Safety-net waits; false when the count was not reached in time.
    bool WaitForRequests(size_t count, uint32_t timeout_ms) const;
    bool WaitForStalls(size_t count, uint32_t timeout_ms) const;

    // Ends every connection and joins the threads; idempotent.
    void Stop();

private:
    class Connection;
    void AcceptLoop();
    void Serve(Connection& connection);
    void Record(const HttpRecordedRequest& request);
    void NoteStall();
    HttpScriptedResponse Answer(const HttpRecordedRequest& request);

    uintptr_t listener_;
    void* stop_event_;    // manual-reset; set by Stop
    void* accept_event_;  // FD_ACCEPT of the listener
    uint16_t port_ = 0;
    bool stopped_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Handler handler_;
    std::vector<HttpRecordedRequest> requests_;
    size_t stalls_ = 0;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

}  // namespace test_support
