#include "player/platform/http.h"

#include "player/platform/version.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>
#include <new>

namespace player::platform {

namespace {

constexpr uint64_t kTwoGiB = uint64_t{1} << 31;
constexpr uint64_t kFourGiB = uint64_t{1} << 32;
constexpr DWORD kWaitSliceMs = 50;
constexpr DWORD kReadChunkBytes = 65536;

// Handle creation and closing, and every completion including the proxy
// look-ups (GETPROXYSETTINGS_COMPLETE is missing from older headers).
constexpr DWORD kGetProxySettingsComplete = 0x08000000;
constexpr DWORD kCallbackMask =
    WINHTTP_CALLBACK_FLAG_HANDLES | WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | kGetProxySettingsComplete;
static_assert(kCallbackMask == 0x097E0C00);

// Set once by AbortAllHttpRequests, never cleared.
std::atomic<bool> g_httpShutdown{false};
std::atomic<int> g_liveAsyncStates{0};

// Shared by one request and its status callback. One reference belongs to
// the request's owner, one to the installed callback; WinHTTP may still use
// the body copy, the header block and the read buffer until the handle's
// closing notification, so they live here.
class WinHttpAsyncState {
public:
    WinHttpAsyncState() { g_liveAsyncStates.fetch_add(1, std::memory_order_relaxed); }
    WinHttpAsyncState(const WinHttpAsyncState&) = delete;
    WinHttpAsyncState& operator=(const WinHttpAsyncState&) = delete;

    void AddReference() { references_.fetch_add(1, std::memory_order_relaxed); }

    // The last reference frees the state.
    void Release() {
        if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // Before each asynchronous step: the completion count the step's
    // completion moves on from.
    uint32_t Reset() {
        last_error.store(0, std::memory_order_release);
        byte_count.store(0, std::memory_order_release);
        return completions_.load(std::memory_order_acquire);
    }

    // By the callback, after storing the step's results. A futex-style wake:
    // no kernel object, so a step that completes inside the WinHTTP call
    // costs no round trip to the system.
    void Complete() {
        completions_.fetch_add(1, std::memory_order_release);
        WakeByAddressAll(&completions_);
    }

    // True once the step begun at `before` completed; false after at most
    // `timeout_ms`.
    bool WaitForCompletion(uint32_t before, DWORD timeout_ms) {
        if (completions_.load(std::memory_order_acquire) != before) return true;
        WaitOnAddress(&completions_, &before, sizeof before, timeout_ms);
        return completions_.load(std::memory_order_acquire) != before;
    }

    // Written by the callback (release), read by the waiting thread (acquire).
    std::atomic<DWORD> last_error{0};
    std::atomic<DWORD> byte_count{0};

    std::string body;
    std::wstring header_block;
    std::vector<uint8_t> read_buffer;

private:
    ~WinHttpAsyncState() { g_liveAsyncStates.fetch_sub(1, std::memory_order_relaxed); }

    std::atomic<uint32_t> references_{1};
    std::atomic<uint32_t> completions_{0};
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
};

// Runs on WinHTTP's threads (or inside a WinHTTP call): only stores, signals
// and drops the callback's reference.
void CALLBACK WinHttpStatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                                    DWORD information_length) {
    auto* state = reinterpret_cast<WinHttpAsyncState*>(context);
    if (state == nullptr || !std::has_single_bit(status)) return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        state->Release();
        break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        state->Complete();
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        state->byte_count.store(information ? *static_cast<const DWORD*>(information) : 0, std::memory_order_release);
        state->Complete();
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        state->byte_count.store(information_length, std::memory_order_release);
        state->Complete();
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        DWORD error = information ? static_cast<const WINHTTP_ASYNC_RESULT*>(information)->dwError : 0;
        // An error notification never counts as success.
        if (error == ERROR_SUCCESS) error = ERROR_WINHTTP_INTERNAL_ERROR;
        state->last_error.store(error, std::memory_order_release);
        state->Complete();
        break;
    }
    default:
        break;
    }
}

// A session or connection handle, closed once.
class WinHttpHandle {
public:
    explicit WinHttpHandle(HINTERNET handle = nullptr) : handle_(handle) {}
    ~WinHttpHandle() { Close(); }
    WinHttpHandle(const WinHttpHandle&) = delete;
    WinHttpHandle& operator=(const WinHttpHandle&) = delete;

    HINTERNET get() const { return handle_; }

    void Close() {
        if (handle_ != nullptr) {
            WinHttpCloseHandle(handle_);
            handle_ = nullptr;
        }
    }

private:
    HINTERNET handle_;
};

bool CancelRequested(const HttpRequestOptions& options) {
    return g_httpShutdown.load(std::memory_order_acquire) || (options.is_cancelled && options.is_cancelled());
}

// The request handle and the owner's reference to its state.
class WinHttpRequestHandle {
public:
    WinHttpRequestHandle() = default;
    ~WinHttpRequestHandle() { Close(); }
    WinHttpRequestHandle(const WinHttpRequestHandle&) = delete;
    WinHttpRequestHandle& operator=(const WinHttpRequestHandle&) = delete;

    HINTERNET get() const { return handle_; }
    WinHttpAsyncState& state() const { return *state_; }

    // Takes the handle and creates its state; false for a null handle.
    bool Attach(HINTERNET handle) {
        if (handle == nullptr) return false;
        handle_ = handle;
        state_ = new (std::nothrow) WinHttpAsyncState;
        if (state_ == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return state_ != nullptr;
    }

    bool InstallCallback() {
        if (state_ == nullptr) return false;
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(state_);
        if (!WinHttpSetOption(handle_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) return false;
        // The callback's reference exists before the callback can run.
        state_->AddReference();
        if (WinHttpSetStatusCallback(handle_, WinHttpStatusCallback, kCallbackMask, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
            const DWORD error = GetLastError();
            state_->Release();
            SetLastError(error);
            return false;
        }
        return true;
    }

    // Waits for the step started last, in slices that poll the abort flag and
    // the cancel predicate. False with failed_stage/error or cancelled set.
    bool Wait(const HttpRequestOptions& options, HttpResponse& response, HttpStage stage, uint32_t before) {
        while (!g_httpShutdown.load(std::memory_order_acquire)) {
            if (options.is_cancelled && options.is_cancelled()) break;
            if (!state_->WaitForCompletion(before, kWaitSliceMs)) continue;
            const DWORD error = state_->last_error.load(std::memory_order_acquire);
            if (error == ERROR_SUCCESS) return true;
            response.failed_stage = stage;
            response.error = error;
            return false;
        }
        response.cancelled = true;
        return false;
    }

    // Closes the handle, then drops the owner's reference; the callback's
    // reference goes with the closing notification, possibly later.
    void Close() {
        if (handle_ != nullptr) {
            WinHttpCloseHandle(handle_);
            handle_ = nullptr;
        }
        if (state_ != nullptr) {
            state_->Release();
            state_ = nullptr;
        }
    }

private:
    HINTERNET handle_ = nullptr;
    WinHttpAsyncState* state_ = nullptr;
};

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// The method and the agent go into the request line and a header line;
// WinHTTP also ends them at a zero.
bool HasLineBreakOrZero(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::wstring_view Component(const wchar_t* text, DWORD length) {
    return length == 0 || text == nullptr ? std::wstring_view{} : std::wstring_view(text, length);
}

void Fail(HttpResponse& response, HttpStage stage, DWORD error) {
    response.failed_stage = stage;
    response.error = error;
}

// Appends one read to the body; false when memory runs out.
bool AppendBody(HttpResponse& response, const std::vector<uint8_t>& buffer, DWORD count) {
    try {
        response.body.insert(response.body.end(), buffer.begin(), buffer.begin() + count);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Perform(const HttpRequestOptions& options, HttpResponse& response) {
    if (CancelRequested(options)) {
        response.cancelled = true;
        return;
    }
    if (options.url.empty()) return Fail(response, HttpStage::CrackUrl, ERROR_INVALID_PARAMETER);
    if (options.url.size() >= kFourGiB || options.method.empty() || options.body.size() >= kFourGiB)
        return Fail(response, HttpStage::Options, ERROR_INVALID_PARAMETER);
    // A line break would start a header line of its own.
    if (HasLineBreakOrZero(options.method) || HasLineBreakOrZero(options.user_agent))
        return Fail(response, HttpStage::Options, ERROR_INVALID_PARAMETER);
    for (const auto& [name, value] : options.headers) {
        if (HasLineBreak(name) || HasLineBreak(value))
            return Fail(response, HttpStage::Options, ERROR_INVALID_PARAMETER);
    }

    std::wstring url;
    if (!Utf8ToWideStrict(options.url.data(), options.url.size(), url))
        return Fail(response, HttpStage::Url, ERROR_NO_UNICODE_TRANSLATION);

    std::wstring method;
    std::wstring agent;
    std::vector<std::wstring> header_lines;
    if (!Utf8ToWideStrict(options.method.data(), options.method.size(), method) ||
        !Utf8ToWideStrict(options.user_agent.data(), options.user_agent.size(), agent) ||
        !options.BuildHeaderLines(header_lines))
        return Fail(response, HttpStage::Options, ERROR_NO_UNICODE_TRANSLATION);

    // WinHTTP would split the URL at a zero and request something else.
    if (url.find(L'\0') != std::wstring::npos) return Fail(response, HttpStage::CrackUrl, ERROR_WINHTTP_INVALID_URL);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return Fail(response, HttpStage::CrackUrl, GetLastError());
    const std::wstring_view host = Component(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring_view url_path = Component(parts.lpszUrlPath, parts.dwUrlPathLength);
    const std::wstring_view extra = Component(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if ((options.max_host_length != 0 && options.max_host_length < host.size()) ||
        (options.max_path_length != 0 && options.max_path_length < url_path.size()) ||
        (options.max_query_length != 0 && options.max_query_length < extra.size()))
        return Fail(response, HttpStage::CrackUrl, ERROR_INSUFFICIENT_BUFFER);

    const DWORD access =
        options.proxy_mode == 1 ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    WinHttpHandle session(
        WinHttpOpen(agent.c_str(), access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (session.get() == nullptr) return Fail(response, HttpStage::Open, GetLastError());
    if (options.set_timeouts) {
        WinHttpSetTimeouts(session.get(), options.resolve_timeout_ms, options.connect_timeout_ms,
                           options.send_timeout_ms, options.receive_timeout_ms);
    }

    const std::wstring host_name(host);
    WinHttpHandle connection(WinHttpConnect(session.get(), host_name.c_str(), parts.nPort, 0));
    if (connection.get() == nullptr) return Fail(response, HttpStage::Connect, GetLastError());

    // A request line always has a path: "http://host?q" asks for "/?q".
    std::wstring path(url_path.empty() ? std::wstring_view(L"/") : url_path);
    if (options.query_in_path) path.append(extra);

    const DWORD request_flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    WinHttpRequestHandle request;
    if (!request.Attach(WinHttpOpenRequest(connection.get(), method.c_str(), path.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, request_flags)) ||
        !request.InstallCallback())
        return Fail(response, HttpStage::OpenRequest, GetLastError());
    WinHttpAsyncState& state = request.state();

    if (options.headers_inline) {
        for (const std::wstring& line : header_lines) {
            state.header_block += line;
            state.header_block += L"\r\n";
        }
        if (state.header_block.size() >= kTwoGiB) return Fail(response, HttpStage::Options, ERROR_INVALID_PARAMETER);
    } else {
        for (const std::wstring& line : header_lines) {
            WinHttpAddRequestHeaders(request.get(), line.c_str(), static_cast<DWORD>(-1),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
        }
    }
    if (options.has_body) state.body.assign(reinterpret_cast<const char*>(options.body.data()), options.body.size());

    if (CancelRequested(options)) {
        response.cancelled = true;
        return;
    }

    uint32_t before = state.Reset();
    const DWORD body_length = static_cast<DWORD>(state.body.size());
    if (!WinHttpSendRequest(request.get(),
                            state.header_block.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : state.header_block.c_str(),
                            static_cast<DWORD>(state.header_block.size()),
                            state.body.empty() ? WINHTTP_NO_REQUEST_DATA : state.body.data(), body_length,
                            body_length, reinterpret_cast<DWORD_PTR>(&state)))
        return Fail(response, HttpStage::Send, GetLastError());
    if (!request.Wait(options, response, HttpStage::Send, before)) return;

    before = state.Reset();
    if (!WinHttpReceiveResponse(request.get(), nullptr)) return Fail(response, HttpStage::Receive, GetLastError());
    if (!request.Wait(options, response, HttpStage::Receive, before)) return;

    DWORD status = 0;
    DWORD status_size = sizeof status;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX)) {
        response.status = status;
    } else {
        response.status = 0;
        response.status_query_error = GetLastError();
    }
    if (options.accept_status && !options.accept_status(response.status)) return;

    const uint64_t largest_body =
        std::min<uint64_t>(std::numeric_limits<int64_t>::max(), response.body.max_size());
    for (;;) {
        if (CancelRequested(options)) {
            response.cancelled = true;
            return;
        }
        before = state.Reset();
        if (!WinHttpQueryDataAvailable(request.get(), nullptr))
            return Fail(response, HttpStage::QueryData, GetLastError());
        if (!request.Wait(options, response, HttpStage::QueryData, before)) return;

        const uint64_t available = state.byte_count.load(std::memory_order_acquire);
        if (available == 0) {
            response.complete = true;
            return;
        }
        // The waiting chunk is left unread: the body never passes the limit
        // and never ends inside a chunk.
        const uint64_t size = response.body.size();
        const uint64_t limit = options.max_body_bytes;
        if (limit != 0 && (size > limit || limit - size < available)) {
            response.truncated = true;
            return;
        }
        if (available > largest_body - size) return Fail(response, HttpStage::Read, ERROR_NOT_ENOUGH_MEMORY);

        const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(available, kReadChunkBytes));
        try {
            state.read_buffer.resize(chunk);
        } catch (const std::bad_alloc&) {
            return Fail(response, HttpStage::Read, ERROR_NOT_ENOUGH_MEMORY);
        }
        before = state.Reset();
        if (!WinHttpReadData(request.get(), state.read_buffer.data(), chunk, nullptr))
            return Fail(response, HttpStage::Read, GetLastError());
        if (!request.Wait(options, response, HttpStage::Read, before)) return;

        const DWORD read = std::min(state.byte_count.load(std::memory_order_acquire), chunk);
        if (!AppendBody(response, state.read_buffer, read))
            return Fail(response, HttpStage::Read, ERROR_NOT_ENOUGH_MEMORY);
        if (read == 0 && options.stop_on_empty_read) {
            response.complete = true;
            return;
        }
    }
    // Handles close in reverse order of creation: request, connection, session.
}

}  // namespace

bool Utf8ToWideStrict(const char* data, size_t size, std::wstring& out) {
    out.clear();
    if (size == 0) return true;
    if (data == nullptr || size >= kTwoGiB) return false;
    const int length = static_cast<int>(size);
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, length, nullptr, 0);
    if (count < 1) return false;
    out.resize(static_cast<size_t>(count));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, data, length, out.data(), count) != count) {
        out.clear();
        return false;
    }
    return true;
}

bool HttpRequestOptions::BuildHeaderLines(std::vector<std::wstring>& lines) const {
    lines.clear();
    lines.reserve(headers.size());
    std::wstring name;
    std::wstring value;
    for (const auto& [utf8_name, utf8_value] : headers) {
        if (utf8_name.empty() || utf8_name.size() >= kTwoGiB || utf8_value.size() >= kTwoGiB ||
            HasLineBreak(utf8_name) || HasLineBreak(utf8_value) ||
            !Utf8ToWideStrict(utf8_name.data(), utf8_name.size(), name) ||
            !Utf8ToWideStrict(utf8_value.data(), utf8_value.size(), value)) {
            lines.clear();
            return false;
        }
        lines.push_back(name + L": " + value);
    }
    return true;
}

HttpResponse PerformHttpRequest(const HttpRequestOptions& options) {
    HttpResponse response;
    try {
        Perform(options, response);
    } catch (const std::bad_alloc&) {
        // Only copies of the caller's record allocate outside the read loop.
        response = HttpResponse{};
        Fail(response, HttpStage::Options, ERROR_NOT_ENOUGH_MEMORY);
    }
    return response;
}

void AbortAllHttpRequests() {
    g_httpShutdown.store(true, std::memory_order_release);
}

namespace detail {
int LiveHttpAsyncStates() {
    return g_liveAsyncStates.load(std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace player::platform

namespace player_core {

bool HttpGetBytes(const std::string& utf8_url, std::vector<uint8_t>* body) { return HttpGetBytes(utf8_url, body, 0); }

bool HttpGetBytes(const std::string& utf8_url, std::vector<uint8_t>* body, uint64_t max_body_bytes) {
    using namespace player::platform;
    if (body == nullptr) return false;
    body->clear();

    HttpRequestOptions options;
    options.url = utf8_url;
    options.method = "GET";
    options.user_agent = kHttpUserAgent;
    options.max_host_length = 256;
    options.max_path_length = 2048;
    options.max_query_length = 2048;
    options.query_in_path = true;
    options.set_timeouts = true;
    options.resolve_timeout_ms = 5000;
    options.connect_timeout_ms = 5000;
    options.send_timeout_ms = 10000;
    options.receive_timeout_ms = 15000;
    options.accept_status = [](uint32_t status) { return status >= 200 && status <= 299; };
    options.max_body_bytes = max_body_bytes;

    HttpResponse response = PerformHttpRequest(options);
    *body = std::move(response.body);
    if (response.truncated) body->clear();
    // A cancelled request or a body cut short is no download: callers cache
    // and parse the bytes as a whole list.
    return response.complete && response.status >= 200 && response.status <= 299 && !body->empty();
}

}  // namespace player_core
