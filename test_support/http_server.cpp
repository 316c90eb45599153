/*
 * Runs a scripted HTTP/1.1 server on loopback: an acceptor thread starts one thread per
 * connection, which reads a request, records it, asks the handler for a response and plays that
 * with its delays, framing and ending. mutex_ guards the handler, the recorded requests, the stall
 * count, the thread list and the stopped flag, and changed_ wakes tests waiting on the counts. The
 * stop event is manual-reset, so once set it ends the waits of all threads. Stop joins the
 * acceptor first and the connection threads after it.
 */
#include "test_support/http_server.h"

#include "player/platform/text.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstdlib>

namespace test_support {

namespace {

// Checked only while the blank line is still to come; a longer unfinished head is recorded as
// malformed.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// Also keeps the length within the int that send takes.
constexpr size_t kSendSliceBytes = 1 << 20;
// Network events under Wine are occasionally missed; waits retry after this.
constexpr DWORD kRetrySliceMs = 20;


std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Codes not listed still get a phrase, so the status line keeps its three parts.
const char* StandardReason(uint32_t status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Decides whether a Content-Length line is written: HTTP gives 1xx, 204 and 304 responses no body.
bool StatusHasBody(uint32_t status) {
    return status >= 200 && status != 204 && status != 304;
}

// Splits "METHOD target HTTP/x.y" and the header lines; false when the head
// is not an HTTP request.
bool ParseHead(std::string_view head, HttpRecordedRequest& request) {
    // "GET /a HTTP/1.1" has spaces at 3 and 6, which gives "GET", "/a" and "HTTP/1.1". Extra text
    // after the target ends up in the version and fails the prefix check.
    const size_t line_end = head.find("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) return false;
    request.method = line.substr(0, first);
    request.target = line.substr(first + 1, second - first - 1);
    request.version = line.substr(second + 1);
    if (request.method.empty() || request.target.empty() || request.version.rfind("HTTP/", 0) != 0) return false;

    size_t position = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (position < head.size()) {
        size_t end = head.find("\r\n", position);
        if (end == std::string_view::npos) end = head.size();
        const std::string_view header = head.substr(position, end - position);
        position = end + 2;
        if (header.empty()) continue;
        const size_t colon = header.find(':');
        // One line without a colon rejects the whole head. Names are kept as sent and repeated
        // headers stay separate, in order.
        if (colon == std::string_view::npos) return false;
        request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(Trim(header.substr(colon + 1))));
    }
    return true;
}

}  // namespace

// Gives the first match. A missing header and an empty one both return ""; HeaderCount tells them
// apart.
std::string HttpRecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (player::platform::EqualsIgnoreAsciiCase(key, name)) return value;
    }
    return {};
}

size_t HttpRecordedRequest::HeaderCount(std::string_view name) const {
    return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                             [&](const auto& header) { return player::platform::EqualsIgnoreAsciiCase(header.first, name); }));
}

HttpScriptedResponse HttpScriptedResponse::Body(uint32_t status, std::string bytes) {
    HttpScriptedResponse response;
    response.status = status;
    response.body.push_back({std::move(bytes), 0});
    return response;
}

// One accepted socket, non-blocking; every wait also ends at Stop.
class HttpTestServer::Connection {
public:
    // The connection owns the socket and its event but borrows the stop handle, which must outlive
    // it.
    Connection(SOCKET socket, HANDLE stop) : socket_(socket), stop_(stop), event_(WSACreateEvent()) {
        // Replaces the listener's selection that the socket inherited.
        WSAEventSelect(socket_, event_, FD_READ | FD_WRITE | FD_CLOSE);
    }
    ~Connection() {
        Close();
        WSACloseEvent(event_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Bytes received; 0 at the peer's close, an error or Stop.
    size_t Receive(char* buffer, size_t size) {
        // Reads first and waits only when nothing is there, so data whose event was missed is
        // still picked up on the next turn.
        for (;;) {
            const int count = recv(socket_, buffer, static_cast<int>(std::min<size_t>(size, INT32_MAX)), 0);
            if (count > 0) return static_cast<size_t>(count);
            if (count == 0 || WSAGetLastError() != WSAEWOULDBLOCK || !WaitForNetwork()) return 0;
        }
    }

    bool SendAll(std::string_view data) {
        while (!data.empty()) {
            const int count = send(socket_, data.data(), static_cast<int>(std::min(data.size(), kSendSliceBytes)), 0);
            if (count > 0) {
                data.remove_prefix(static_cast<size_t>(count));
                // Tries again without waiting: FD_WRITE is signalled anew only after a send has
                // reported WSAEWOULDBLOCK.
                continue;
            }
            if (WSAGetLastError() != WSAEWOULDBLOCK || !WaitForNetwork()) return false;
        }
        return true;
    }

    // False when Stop came first.
    bool Sleep(uint32_t ms) const { return ms == 0 || WaitForSingleObject(stop_, ms) == WAIT_TIMEOUT; }

    // Reads and drops whatever comes until the peer closes (or Stop).
    void DrainUntilClosed() {
        char scratch[4096];
        while (Receive(scratch, sizeof scratch) > 0) {
        }
    }

    // Sends the rest, then waits for the peer to close, so that nothing
    // unread turns the close into a reset.
    void CloseGracefully() {
        shutdown(socket_, SD_SEND);
        DrainUntilClosed();
        Close();
    }

    void Reset() {
        // Linger switched on with a zero timeout makes closesocket drop unsent data and send a
        // reset instead of a normal close.
        linger abort{1, 0};
        setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
        Close();
    }

    void Close() {
        // Close may run several times for one connection; clearing the handle keeps a later call
        // from closing a number the system has given to another socket.
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
            socket_ = INVALID_SOCKET;
        }
    }

private:
    // False at Stop. The slice turns a missed network event into a retry.
    bool WaitForNetwork() {
        // The lowest signalled index is reported, so with the stop handle first, steady traffic
        // can't hide a Stop.
        HANDLE handles[2] = {stop_, event_};
        const DWORD result = WaitForMultipleObjects(2, handles, FALSE, kRetrySliceMs);
        if (result == WAIT_TIMEOUT) return true;
        // A failed wait is treated like Stop, which ends the connection rather than looping.
        if (result != WAIT_OBJECT_0 + 1) return false;
        WSANETWORKEVENTS events{};
        // Resets the event as well; left signalled, it would turn the following waits into a busy
        // loop.
        WSAEnumNetworkEvents(socket_, event_, &events);
        return true;
    }

    SOCKET socket_;
    HANDLE stop_;
    WSAEVENT event_;
};

// When a socket step fails, the constructor returns before starting the acceptor; Stop and the
// destructor cope with that state.
HttpTestServer::HttpTestServer(Handler handler)
    : listener_(INVALID_SOCKET),
      stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      accept_event_(WSACreateEvent()),
      handler_(std::move(handler)) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    listener_ = listener;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back, so servers in
    // parallel tests don't collide.
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        WSAEventSelect(listener, accept_event_, FD_ACCEPT) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Started last, since the loop uses the listener and both events at once.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    // The threads use the handles closed below, so they must have ended first.
    Stop();
    if (listener_ != INVALID_SOCKET) closesocket(listener_);
    WSACloseEvent(accept_event_);
    CloseHandle(stop_event_);
    WSACleanup();
}

std::string HttpTestServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Applies from the next request answered; a handler already running finishes from its own copy.
void HttpTestServer::SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void HttpTestServer::RespondAlways(HttpScriptedResponse response) {
    SetHandler([response = std::move(response)](const HttpRecordedRequest&) { return response; });
}

std::vector<HttpRecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t HttpTestServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

size_t HttpTestServer::StallCount() const {
    std::lock_guard lock(mutex_);
    return stalls_;
}

bool HttpTestServer::WaitForRequests(size_t count, uint32_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    // Returns at once when the count is already reached. The wait releases mutex_, so connection
    // threads can record meanwhile.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return requests_.size() >= count; });
}

bool HttpTestServer::WaitForStalls(size_t count, uint32_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return stalls_ >= count; });
}

void HttpTestServer::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Lets the destructor follow an explicit Stop without joining twice.
        if (stopped_) return;
        stopped_ = true;
    }
    SetEvent(stop_event_);
    // Once the acceptor has ended, no thread can be added to the list taken below.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    // Joined without the lock, because connection threads take mutex_ to record requests and
    // stalls and would deadlock here. A running handler is waited for.
    for (std::thread& thread : threads) thread.join();
}

void HttpTestServer::AcceptLoop() {
    HANDLE handles[2] = {stop_event_, accept_event_};
    for (;;) {
        // The slice turns a missed accept event into a retry.
        const DWORD result = WaitForMultipleObjects(2, handles, FALSE, kRetrySliceMs);
        if (result != WAIT_TIMEOUT && result != WAIT_OBJECT_0 + 1) return;
        WSANETWORKEVENTS events{};
        // Resets the accept event before accepting, so a connection that arrives during the inner
        // loop signals it again.
        WSAEnumNetworkEvents(listener_, accept_event_, &events);
        // One event can stand for several connections, so this accepts until none is left; the
        // listener is non-blocking.
        for (;;) {
            const SOCKET socket = accept(listener_, nullptr, nullptr);
            if (socket == INVALID_SOCKET) break;
            try {
                auto connection = std::make_shared<Connection>(socket, stop_event_);
                std::lock_guard lock(mutex_);
                // Finished threads stay in the list until Stop joins them.
                threads_.emplace_back([this, connection] {
                    try {
                        Serve(*connection);
                    } catch (...) {
                        // A server thread never takes the test program down.
                    }
                    // Covers the returns from Serve that leave the socket open, and exceptions.
                    connection->Close();
                });
            } catch (...) {
                closesocket(socket);
            }
        }
    }
}

void HttpTestServer::Record(const HttpRecordedRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    changed_.notify_all();
}

void HttpTestServer::NoteStall() {
    std::lock_guard lock(mutex_);
    ++stalls_;
    changed_.notify_all();
}

HttpScriptedResponse HttpTestServer::Answer(const HttpRecordedRequest& request) {
    // The copy lets the handler run without the lock, so it may call Requests or SetHandler
    // itself. Several connections can run it at the same time, so it must guard its own state.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    if (!handler) return HttpScriptedResponse::Body(404, "not found");
    try {
        return handler(request);
    } catch (...) {
        // A throwing handler shows up at the client as a 500 instead of a dropped connection.
        return HttpScriptedResponse::Body(500, "handler failed");
    }
}

void HttpTestServer::Serve(Connection& connection) {
    // Keeps bytes read beyond the current request, so pipelined requests are answered in order.
    std::string pending;
    char buffer[16 * 1024];
    for (;;) {
        // The head, up to the blank line.
        size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            // A request starts with a method; anything else (a TLS hello)
            // is recorded as it came.
            if ((!pending.empty() && (pending[0] < 'A' || pending[0] > 'Z')) || pending.size() > kMaxHeadBytes) {
                HttpRecordedRequest bad;
                bad.raw_head = pending;
                bad.malformed = true;
                Record(bad);
                return;
            }
            const size_t count = connection.Receive(buffer, sizeof buffer);
            // A peer that closes in mid-head leaves no record.
            if (count == 0) return;
            pending.append(buffer, count);
        }
        HttpRecordedRequest request;
        request.raw_head = pending.substr(0, head_end + 4);
        // The parser gets the last header's line break but not the blank line: for "GET /
        // HTTP/1.1" and "Host: a" head_end is 23, so it sees 25 bytes while raw_head holds 27.
        if (!ParseHead(std::string_view(pending).substr(0, head_end + 2), request)) {
            request.malformed = true;
            Record(request);
            return;
        }
        pending.erase(0, head_end + 4);
        const std::string length_text = request.Header("Content-Length");
        // Only Content-Length marks out a request body; when it is missing or not a number, the
        // body is empty.
        const uint64_t body_length = length_text.empty() ? 0 : std::strtoull(length_text.c_str(), nullptr, 10);
        while (pending.size() < body_length) {
            const size_t count = connection.Receive(buffer, sizeof buffer);
            if (count == 0) return;
            pending.append(buffer, count);
        }
        request.body = pending.substr(0, static_cast<size_t>(body_length));
        pending.erase(0, static_cast<size_t>(body_length));
        // Recorded before answering, so a waiting test sees the request even while the response is
        // delayed.
        Record(request);

        const HttpScriptedResponse response = Answer(request);
        if (response.silent) {
            // Noted before draining, so WaitForStalls returns while the connection is still open.
            NoteStall();
            connection.DrainUntilClosed();
            return;
        }
        if (!connection.Sleep(response.delay_ms)) return;
        if (response.reset_at_once) {
            connection.Reset();
            return;
        }

        uint64_t total = 0;
        for (const HttpBodyPart& part : response.body) total += part.bytes.size();
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                          (response.reason.empty() ? StandardReason(response.status) : response.reason) + "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        switch (response.framing) {
        case HttpBodyFraming::ContentLength:
            // A scripted content_length replaces the real total, so a response can announce 10
            // bytes and send 4.
            if (StatusHasBody(response.status))
                out += "Content-Length: " + std::to_string(response.content_length.value_or(total)) + "\r\n";
            break;
        case HttpBodyFraming::Chunked:
            out += "Transfer-Encoding: chunked\r\n";
            break;
        case HttpBodyFraming::UntilClose:
            // With this framing the close itself marks the end of the body.
            out += "Connection: close\r\n";
            break;
        }
        out += "\r\n";

        // The head goes out with the first part unless that part waits.
        for (const HttpBodyPart& part : response.body) {
            if (part.delay_ms != 0) {
                // Sends what is queued before the pause, so the client can see the head while the
                // first part is held back.
                if (!connection.SendAll(out)) return;
                out.clear();
                if (!connection.Sleep(part.delay_ms)) return;
            }
            if (response.framing == HttpBodyFraming::Chunked) {
                // A chunk of size 0 would end the body early. A head still queued stays in `out`
                // for a later send.
                if (part.bytes.empty()) continue;
                char size[32];
                // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
                std::snprintf(size, sizeof size, "%zx\r\n", part.bytes.size());
                out += size;
                out += part.bytes;
                out += "\r\n";
            } else if (out.empty()) {
                // With no head waiting, the part goes out directly, without a copy into `out`.
                if (!connection.SendAll(part.bytes)) return;
                continue;
            } else {
                out += part.bytes;
            }
            if (!connection.SendAll(out)) return;
            out.clear();
        }

        switch (response.end) {
        case HttpResponseEnd::Stall:
            // `out` still holds the head here when the response has no parts.
            if (!connection.SendAll(out)) return;
            NoteStall();
            connection.DrainUntilClosed();
            return;
        case HttpResponseEnd::Reset:
            if (!connection.SendAll(out)) return;
            connection.Reset();
            return;
        case HttpResponseEnd::Finish:
            break;
        }
        // Stall and Reset have left by now, so a chunked body cut short that way lacks its
        // terminator.
        if (response.framing == HttpBodyFraming::Chunked) out += "0\r\n\r\n";
        if (!connection.SendAll(out)) return;
        // Unless one side asked for a close, the loop goes on to the next request on the same
        // connection.
        const bool closes = player::platform::EqualsIgnoreAsciiCase(request.Header("Connection"), "close");
        if (response.framing == HttpBodyFraming::UntilClose || closes) {
            connection.CloseGracefully();
            return;
        }
    }
}

}  // namespace test_support
