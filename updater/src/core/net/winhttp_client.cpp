/*
 * Runs HTTP GET and POST over asynchronous WinHTTP and gives callers a blocking interface. A
 * client owns the session; each exchange parses the address, then opens, sends and checks the
 * status before the caller gets a response whose body it pulls chunk by chunk. Each asynchronous
 * step resets the shared state, starts the call, and waits for the callback to store a result and
 * signal an event. One deadline covers opening, sending and reading the body, enforced both by
 * that wait and by a watchdog thread that closes the request handle.
 */
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "updater/src/core/net/http_client.h"
#include "updater/src/core/net/url.h"
#include "updater/src/core/text.h"

namespace core::net {

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kReadBytes = 65536;

// What one request shares with its status callback. The owner holds one
// reference and the installed callback another, dropped with the handle's
// closing notification: WinHTTP may use the body and the buffer until then.
class RequestState {
public:
    // An auto-reset event that starts unsignalled: one successful wait consumes one signal.
    // Creation can fail and leave null, which open() checks before going on.
    RequestState() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    RequestState(const RequestState&) = delete;
    RequestState& operator=(const RequestState&) = delete;

    HANDLE event() const { return event_; }
    void add_reference() { references_.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        // The acquire-release order lets whichever thread drops the last reference see the other's
        // writes before deleting. The destructor is private, so this is the one way to destroy the
        // state.
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    // Before each asynchronous step, on the owner's thread.
    void reset() {
        // Must run before the WinHTTP call and not after it, because the completion may arrive on
        // another thread before the call returns and would then be wiped out.
        error.store(0, std::memory_order_release);
        bytes.store(0, std::memory_order_release);
        ResetEvent(event_);
    }

    // Stored by the callback (release), read after the event (acquire).
    std::atomic<DWORD> error{0};
    // Holds the available count after a query step and the count actually read after a read step.
    std::atomic<DWORD> bytes{0};
    std::string body;
    std::string buffer;

private:
    ~RequestState() {
        if (event_) CloseHandle(event_);
    }
    // Starts at one for the owner; open() adds the callback's reference.
    std::atomic<int> references_{1};
    HANDLE event_;
};

// Runs on WinHTTP's threads: only stores, signals and releases.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
    auto* state = reinterpret_cast<RequestState*>(context);
    if (!state) return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        // This is the last notification a handle sends, so no later callback can touch the state
        // after this release.
        state->release();
        break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        SetEvent(state->event());
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        // For this status the count is behind the information pointer. It is stored before the
        // event is set, so the woken thread reads the new value.
        state->bytes.store(information ? *static_cast<const DWORD*>(information) : 0, std::memory_order_release);
        SetEvent(state->event());
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        // For a finished read the count comes in the length argument, while information points at
        // the buffer. Zero means the body has ended.
        state->bytes.store(length, std::memory_order_release);
        SetEvent(state->event());
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        DWORD error = information ? static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError : 0;
        // Zero is replaced by a real code because wait() takes a stored zero as success.
        state->error.store(error ? error : ERROR_WINHTTP_INTERNAL_ERROR, std::memory_order_release);
        SetEvent(state->event());
        break;
    }
    default:
        break;
    }
}

// The HANDLES flag is what delivers the closing notification; without it the callback's reference
// would never be dropped.
constexpr DWORD kNotifications = WINHTTP_CALLBACK_FLAG_HANDLES | WINHTTP_CALLBACK_FLAG_SENDREQUEST_COMPLETE |
                                 WINHTTP_CALLBACK_FLAG_HEADERS_AVAILABLE | WINHTTP_CALLBACK_FLAG_DATA_AVAILABLE |
                                 WINHTTP_CALLBACK_FLAG_READ_COMPLETE | WINHTTP_CALLBACK_FLAG_REQUEST_ERROR;

Error transport_error(DWORD code) { return windows_failure("HTTP request failed", code); }

// Sole owner of one WinHTTP handle, non-copyable so that it is closed once. Null means closed or
// not yet opened, and closing again does nothing.
class Handle {
public:
    explicit Handle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET get() const { return handle_; }
    void reset_to(HINTERNET handle) {
        close();
        handle_ = handle;
    }
    void close() {
        if (handle_) WinHttpCloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HINTERNET handle_;
};

// One exchange: the connection and request handles and the deadline.
class WinHttpResponse final : public HttpResponse {
public:
    WinHttpResponse(Clock::time_point deadline, std::chrono::milliseconds timeout)
        : deadline_(deadline), timeout_(timeout) {}
    ~WinHttpResponse() override {
        // The order matters: the watchdog uses this object, so it is joined before any member goes
        // away. Closing the request then triggers the notification that drops the callback's
        // reference, and the final release drops only the owner's. If open() failed before
        // installing the callback, that release deletes the state.
        stop_watchdog();
        close_request();
        connection_.close();
        if (state_) state_->release();
    }

    Status open(HINTERNET session, const HttpUrl& url, std::string_view method, uint32_t max_redirects) {
        // An IPv6 literal loses its brackets, as WinHttpConnect takes the bare address: "[::1]"
        // has 5 characters, so substr(1, 3) gives "::1". The host must not be empty, since front()
        // reads it.
        connection_.reset_to(
            WinHttpConnect(session, to_utf16(url.host.front() == '[' ? url.host.substr(1, url.host.size() - 2)
                                                                     : url.host)
                                        .c_str(),
                           url.effective_port(), 0));
        if (!connection_.get()) return transport_error(GetLastError());
        std::wstring target = to_utf16(url.path_and_query());
        request_.reset_to(WinHttpOpenRequest(connection_.get(), to_utf16(method).c_str(), target.c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0));
        if (!request_.get()) return transport_error(GetLastError());
        // The nothrow form turns a failed allocation into null, reported as an ordinary error. A
        // state without an event is still freed by the destructor.
        state_ = new (std::nothrow) RequestState;
        if (!state_ || !state_->event()) return transport_error(ERROR_NOT_ENOUGH_MEMORY);
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state_);
        // Set before the callback is installed, so that even a request closed before send() gives
        // on_status the state to release.
        if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
            return transport_error(GetLastError());
        }
        // Taken before installation because notifications may start at once. If installation
        // fails, no closing notification will reach on_status, so the reference is given back
        // here.
        state_->add_reference();
        if (WinHttpSetStatusCallback(request_.get(), on_status, kNotifications, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
            DWORD code = GetLastError();
            state_->release();
            return transport_error(code);
        }
        // Zero turns redirect following off, so a 302 comes back as the response itself; send()
        // refuses only 400 to 599. Any other value caps the redirects WinHTTP follows.
        if (max_redirects == 0) {
            DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
            if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) {
                return transport_error(GetLastError());
            }
        } else {
            DWORD cap = max_redirects;
            if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &cap, sizeof cap)) {
                return transport_error(GetLastError());
            }
        }
        // Started last, so the error returns above leave no thread behind and the watchdog finds
        // the request handle in place.
        watchdog_ = std::thread([this] { watch(); });
        return {};
    }

    // Needs a successful open(), since it uses state_ unchecked. It runs two steps in turn,
    // sending the request and receiving the headers, then reads the status and length.
    Status send(std::string_view content_type, std::string body) {
        std::wstring headers;
        if (!content_type.empty()) headers = L"Content-Type: " + to_utf16(content_type) + L"\r\n";
        // WinHTTP takes the body length as a DWORD, so a larger size would be cut short by the
        // cast below.
        if (body.size() > UINT32_MAX) return Error("HTTP request body is too large");
        // Moved into the shared state before its pointer is taken, so the bytes outlive this call
        // if the wait gives up early.
        state_->body = std::move(body);
        DWORD size = static_cast<DWORD>(state_->body.size());
        state_->reset();
        // A header length of -1 makes WinHTTP measure the null-terminated string itself. The body
        // size is passed twice, as the part supplied now and as the total, because nothing is
        // written later.
        if (!WinHttpSendRequest(request(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                headers.empty() ? 0 : static_cast<DWORD>(-1L),
                                size ? state_->body.data() : WINHTTP_NO_REQUEST_DATA, size, size,
                                reinterpret_cast<DWORD_PTR>(state_))) {
            return call_failed(GetLastError());
        }
        if (Status sent = wait(); !sent) return sent;
        state_->reset();
        if (!WinHttpReceiveResponse(request(), nullptr)) return call_failed(GetLastError());
        if (Status received = wait(); !received) return received;

        DWORD status = 0;
        DWORD size_of = sizeof status;
        if (!WinHttpQueryHeaders(request(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &status, &size_of, WINHTTP_NO_HEADER_INDEX)) {
            return call_failed(GetLastError());
        }
        status_ = status;
        // A 404 ends here as "HTTP status 404", while a 304 goes on and is returned as a response.
        if (status_ >= 400 && status_ <= 599) return Error("HTTP status " + std::to_string(status_));
        bool chunked = false;
        if (std::optional<std::string> encoding = header(WINHTTP_QUERY_TRANSFER_ENCODING)) {
            chunked = equals_ascii_no_case(*encoding, "chunked");
        }
        std::optional<std::string> length = header(WINHTTP_QUERY_CONTENT_LENGTH);
        // At most 19 digits are accepted: 9999999999999999999 is below 2^64, so stoull cannot
        // overflow and throw. With a chunked, absent or malformed length, content_length_ stays
        // empty and the check for an early end is skipped.
        if (!chunked && length && !length->empty() && length->size() <= 19 &&
            length->find_first_not_of("0123456789") == std::string::npos) {
            content_length_ = std::stoull(*length);
        }
        return {};
    }

    // A response header's text; nothing when absent.
    std::optional<std::string> header(DWORD which) {
        // A value that does not fit in 256 characters fails the query and counts as absent. The
        // size is in bytes both ways and excludes the terminator on return, so "1024" reports 8
        // bytes, or 4 characters.
        wchar_t text[256] = {};
        DWORD size = sizeof text;
        if (!WinHttpQueryHeaders(request(), which, WINHTTP_HEADER_NAME_BY_INDEX, text, &size, WINHTTP_NO_HEADER_INDEX)) {
            return std::nullopt;
        }
        return to_utf8(std::wstring_view(text, size / sizeof(wchar_t)));
    }

    uint32_t status() const override { return status_; }
    std::optional<uint64_t> content_length() const override { return content_length_; }

    Result<std::optional<std::string>> next_chunk() override {
        // Both endings are sticky: after the end each call returns an empty optional, and after a
        // failure each call returns the same error without touching the closed request.
        if (finished_) return std::optional<std::string>();
        if (failed_) return *failed_;
        Result<std::optional<std::string>> chunk = read_chunk();
        if (!chunk) {
            failed_ = chunk.error();
            close_request();
        } else if (!chunk->has_value()) {
            finished_ = true;
        }
        return chunk;
    }

private:
    // Waits for the step started last, until the deadline.
    Status wait() {
        // The deadline belongs to the whole exchange, not to a step: with a timeout of 30000 ms
        // and 12000 ms gone, this step may wait 18000 ms. Past the deadline the wait is 0, which
        // only polls the event.
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        DWORD wait_ms = remaining.count() > 0 ? static_cast<DWORD>(remaining.count()) : 0;
        DWORD result = WaitForSingleObject(state_->event(), wait_ms);
        if (result == WAIT_TIMEOUT) {
            // Closing the handle ends the step; its notifications still
            // arrive and only touch the state.
            close_request();
            return timed_out();
        }
        if (result != WAIT_OBJECT_0) return transport_error(GetLastError());
        return failure_or_success(state_->error.load(std::memory_order_acquire));
    }

    Error timed_out() const { return Error("HTTP request timed out after " + std::to_string(timeout_.count()) + " ms"); }

    // A failed call is the deadline's when the watchdog closed the request.
    Status failure_or_success(DWORD error) {
        // Checked before the error code because closing the handle makes the pending call fail
        // with a code of its own, which would hide the timeout.
        if (expired_.load(std::memory_order_acquire)) return timed_out();
        if (error != 0) return transport_error(error);
        return {};
    }
    // The code is forced to be nonzero so that the returned status is always a failure and error()
    // has something to return.
    Error call_failed(DWORD error) { return failure_or_success(error ? error : ERROR_WINHTTP_INTERNAL_ERROR).error(); }

    // Some WinHTTP calls block in the caller (Wine reads the body there), so
    // a watchdog closes the request at the deadline; that ends the call.
    void watch() {
        std::unique_lock<std::mutex> lock(watch_mutex_);
        // False means the deadline passed without a stop request. The predicate also covers
        // spurious wakeups and a stop requested before this thread began to wait.
        if (!watch_changed_.wait_until(lock, deadline_, [this] { return watch_stop_; })) {
            // Stored before closing, so a call that fails because of the close already sees the
            // flag and reports a timeout.
            expired_.store(true, std::memory_order_release);
            lock.unlock();
            close_request();
        }
    }

    void stop_watchdog() {
        if (!watchdog_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(watch_mutex_);
            // Set under the mutex so that the change cannot fall between the watchdog's check and
            // its sleep, which would delay the join until the deadline.
            watch_stop_ = true;
        }
        watch_changed_.notify_all();
        watchdog_.join();
    }

    // The request handle's value for one call; null once closed.
    HINTERNET request() {
        // The lock covers only the copy. Holding it during a blocking WinHTTP call would stop the
        // watchdog from closing the request.
        std::lock_guard<std::mutex> lock(request_mutex_);
        return request_.get();
    }

    void close_request() {
        std::lock_guard<std::mutex> lock(request_mutex_);
        request_.close();
    }

    Result<std::optional<std::string>> read_chunk() {
        // One chunk takes two steps: ask how much is available, then read up to that much. An
        // empty optional marks the end of the body.
        HINTERNET handle = request();
        if (!handle) return expired_.load(std::memory_order_acquire) ? timed_out() : Error("HTTP response is closed");
        state_->reset();
        if (!WinHttpQueryDataAvailable(handle, nullptr)) return call_failed(GetLastError());
        if (Status available = wait(); !available) return available.error();
        DWORD count = state_->bytes.load(std::memory_order_acquire);
        if (count == 0) {
            // With a Content-Length of 1000 and only 600 bytes received, the end is an error and
            // not a short success.
            if (content_length_ && received_ != *content_length_) return Error("HTTP response body ended early");
            return std::optional<std::string>();
        }
        // With 100000 bytes available, 65536 are read now and the rest by later calls. The buffer
        // is sized before the read starts and must not be resized until it completes.
        state_->buffer.resize(std::min<DWORD>(count, kReadBytes));
        // Needed again, as bytes still holds the available count from the first step.
        state_->reset();
        if (!WinHttpReadData(handle, state_->buffer.data(), static_cast<DWORD>(state_->buffer.size()),
                             nullptr)) {
            return call_failed(GetLastError());
        }
        if (Status read = wait(); !read) return read.error();
        DWORD got = state_->bytes.load(std::memory_order_acquire);
        if (got == 0) {
            if (content_length_ && received_ != *content_length_) return Error("HTTP response body ended early");
            return std::optional<std::string>();
        }
        received_ += got;
        // Returns a copy, leaving the buffer with the state for the next read.
        return std::optional<std::string>(state_->buffer.substr(0, got));
    }

    Clock::time_point deadline_;
    std::chrono::milliseconds timeout_;
    Handle connection_;
    // Lock order: request_mutex_ and watch_mutex_ are leaves, never held
    // together; taken by the owner's thread and the watchdog.
    std::mutex request_mutex_;
    Handle request_;
    std::mutex watch_mutex_;
    std::condition_variable watch_changed_;
    bool watch_stop_ = false;
    std::atomic<bool> expired_{false};
    std::thread watchdog_;
    // The owner's reference; null until open() creates it.
    RequestState* state_ = nullptr;
    uint32_t status_ = 0;
    std::optional<uint64_t> content_length_;
    uint64_t received_ = 0;
    bool finished_ = false;
    std::optional<Error> failed_;
};

class WinHttpClient final : public HttpClient {
public:
    WinHttpClient(HINTERNET session, HttpClientSettings settings) : session_(session), settings_(std::move(settings)) {}

    Result<std::unique_ptr<HttpResponse>> get(std::string_view url) override { return exchange("GET", url, {}, {}); }

    Result<std::unique_ptr<HttpResponse>> post(std::string_view url, std::string_view content_type,
                                               std::string body) override {
        return exchange("POST", url, content_type, std::move(body));
    }

private:
    Result<std::unique_ptr<HttpResponse>> exchange(std::string_view method, std::string_view text,
                                                   std::string_view content_type, std::string body) {
        Result<HttpUrl> url = parse_http_url(text);
        if (!url) return url.error();
        // The clock starts here, so time the caller spends between chunks also counts against the
        // timeout. On failure the response's destructor cleans up whatever was opened.
        auto response = std::make_unique<WinHttpResponse>(Clock::now() + settings_.timeout, settings_.timeout);
        if (Status opened = response->open(session_.get(), *url, method, settings_.max_redirects); !opened) {
            return opened.error();
        }
        if (Status sent = response->send(content_type, std::move(body)); !sent) return sent.error();
        return std::unique_ptr<HttpResponse>(std::move(response));
    }

    Handle session_;
    HttpClientSettings settings_;
};

}  // namespace

Result<std::unique_ptr<HttpClient>> make_winhttp_client(const HttpClientSettings& settings) {
    // The ASYNC flag makes the calls on this session's requests report through the callback, which
    // every wait() relies on.
    HINTERNET session = WinHttpOpen(to_utf16(settings.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!session) return windows_failure("Cannot open an HTTP session", GetLastError());
    return std::unique_ptr<HttpClient>(std::make_unique<WinHttpClient>(session, settings));
}

Result<std::string> read_whole_body(HttpResponse& response, uint64_t limit) {
    std::string body;
    while (true) {
        Result<std::optional<std::string>> chunk = response.next_chunk();
        if (!chunk) return chunk.error();
        if (!chunk->has_value()) return body;
        // Checked before appending, so the body never grows past the limit; a body of exactly
        // limit bytes is accepted.
        if (body.size() + (*chunk)->size() > limit) return Error("HTTP response body is too large");
        body += **chunk;
    }
}

}  // namespace core::net
