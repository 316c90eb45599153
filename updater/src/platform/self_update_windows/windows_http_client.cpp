/*
 * Performs the self-update's GET requests over WinHTTP and streams the answer to the caller's
 * handlers. create() opens one session, which the object owns and closes; get() opens a connection
 * and a request of its own for each call. The response head goes to on_head first, then the body
 * goes piece by piece to on_chunk, and a failed status from either ends the transfer and is
 * returned unchanged. Size and digest rules are left to those handlers.
 */
#include "updater/src/platform/self_update_windows/windows_http_client.h"

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <vector>

#include "updater/src/core/text.h"
#include "updater/src/platform/self_update_windows/file_io.h"
#include "updater/src/platform/self_update_windows/file_operations.h"
#include "updater/src/platform/self_update_windows/install_dir.h"
#include "updater/src/platform/self_update_windows/log.h"
#include "updater/src/platform/windows/autostart.h"

namespace platform::self_update_windows {

using core::Error;
using core::Status;

namespace {

constexpr DWORD kTimeoutMs = 120000;
constexpr DWORD kMaxRedirects = 3;

// Closes its handle on every return path. In get() the request is declared after the connection
// and is therefore closed before it.
struct InternetHandle {
    HINTERNET handle = nullptr;
    ~InternetHandle() {
        if (handle != nullptr) WinHttpCloseHandle(handle);
    }
};

// Call it directly after the failed WinHTTP function, since it reads the thread's last error.
Error http_error(const char* stage) {
    return core::windows_failure(std::string("HTTP request failed while ") + stage, GetLastError());
}

}  // namespace

core::Result<std::unique_ptr<WindowsSelfUpdateHttpClient>> WindowsSelfUpdateHttpClient::create() {
    HINTERNET session = WinHttpOpen(L"RUZUpdate/10.0.4", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    // Windows versions before 8.1 do not know the automatic proxy type, so a failed open is tried
    // again with the older default.
    if (session == nullptr) {
        session = WinHttpOpen(L"RUZUpdate/10.0.4", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (session == nullptr) return http_error("creating the session");
    // These four limits cover name resolution, connecting, sending and receiving separately, so
    // they do not bound the whole request; get() keeps its own deadline for that.
    WinHttpSetTimeouts(session, static_cast<int>(kTimeoutMs), static_cast<int>(kTimeoutMs), static_cast<int>(kTimeoutMs),
                       static_cast<int>(kTimeoutMs));
    // The constructor is private, so std::make_unique cannot reach it. The object takes over the
    // session here.
    return std::unique_ptr<WindowsSelfUpdateHttpClient>(new WindowsSelfUpdateHttpClient(session));
}

WindowsSelfUpdateHttpClient::~WindowsSelfUpdateHttpClient() { WinHttpCloseHandle(static_cast<HINTERNET>(session_)); }

Status WindowsSelfUpdateHttpClient::get(const std::string& url, const HeadHandler& on_head, const ChunkHandler& on_chunk) {
    // A steady clock, so that a change of the system time cannot lengthen or shorten the request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
    std::wstring wide = core::to_utf16(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    wchar_t host[256] = {};
    // WinHttpCrackUrl copies the parts into these buffers. No part is longer than the URL itself,
    // so its length plus two always leaves room for the terminator. A host name that does not fit
    // its 255 characters makes the call fail.
    std::vector<wchar_t> path(wide.size() + 2);
    parts.lpszHostName = host;
    parts.dwHostNameLength = 255;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = static_cast<DWORD>(path.size() - 1);
    std::vector<wchar_t> extra(wide.size() + 2);
    parts.lpszExtraInfo = extra.data();
    parts.dwExtraInfoLength = static_cast<DWORD>(extra.size() - 1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return http_error("reading the URL");
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    InternetHandle connection{WinHttpConnect(static_cast<HINTERNET>(session_), host, parts.nPort, 0)};
    if (connection.handle == nullptr) return http_error("connecting");
    // The query string arrives apart from the path and has to be joined again: "/latest.json" and
    // "?a=1" make one target.
    std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty()) target = L"/";
    InternetHandle request{WinHttpOpenRequest(connection.handle, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0)};
    if (request.handle == nullptr) return http_error("opening the request");
    // Redirects happen inside WinHTTP, so the limit and the policy must be set before the request
    // is sent. The policy refuses a step from HTTPS down to HTTP.
    DWORD redirects = kMaxRedirects;
    WinHttpSetOption(request.handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
    WinHttpSetOption(request.handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (!WinHttpSendRequest(request.handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
        return http_error("sending the request");
    }
    if (!WinHttpReceiveResponse(request.handle, nullptr)) return http_error("receiving the response");

    DWORD status = 0, size = sizeof status;
    if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                             &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return http_error("reading the status");
    }
    // Covers client and server errors alike, and on_head is not called for them. Other statuses
    // are passed on in the head for the handler to judge.
    if (status >= 400 && status <= 599) {
        return Error("HTTP status client error (" + std::to_string(status) + ") for url (" + url + ")");
    }
    core::self_update::ResponseHead head;
    head.status = status;
    wchar_t length_text[32] = {};
    // The size is in bytes, not characters: 64 for this buffer.
    DWORD length_size = sizeof length_text;
    // A missing header is no failure: a chunked response has none, and content_length then stays
    // unset.
    if (WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text,
                            &length_size, WINHTTP_NO_HEADER_INDEX)) {
        wchar_t* end = nullptr;
        const unsigned long long value = wcstoull(length_text, &end, 10);
        // The whole text must be a number; "20000" is taken, while "20000x" or an empty value
        // counts as no length.
        if (end != length_text && *end == L'\0') head.content_length = value;
    }
    if (auto stop = on_head(head); !stop) return stop;

    // Small reads, so that an oversized body stops soon after its size.
    std::vector<char> buffer(16 * 1024);
    while (true) {
        // Checked before each read, so a server that keeps sending slowly cannot stretch the
        // request indefinitely.
        if (std::chrono::steady_clock::now() > deadline) return Error("HTTP request timed out");
        DWORD got = 0;
        if (!WinHttpReadData(request.handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
            return http_error("reading the body");
        }
        // Zero bytes mark the end of the body. Whether enough arrived is for the caller to count.
        if (got == 0) break;
        // The view points into the reused buffer, so a handler must copy what it wants to keep
        // beyond the call.
        if (auto stop = on_chunk(std::string_view(buffer.data(), got)); !stop) return stop;
    }
    return {};
}

}  // namespace platform::self_update_windows
