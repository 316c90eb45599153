// Serves a 64 MiB body from the loopback test server and fetches it with
// the player's HTTP executor on command, so that another client can fetch
// the same body from the same server in the same run:
//   stdin:  "fetch" (the executor), "winhttp" (a plain synchronous WinHTTP
//           loop with 64 KiB reads: what WinHTTP itself reaches here) or "quit"
//   stdout: "port <n>" once; then per fetch "<bytes> <seconds>"
#include "player/platform/http.h"
#include "test_support/http_server.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The lower bound of the executor's overhead: no async mode, no waits.
std::vector<uint8_t> FetchSynchronously(uint16_t port) {
    std::vector<uint8_t> body;
    HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                    WINHTTP_NO_PROXY_BYPASS, 0);
    HINTERNET connection = session ? WinHttpConnect(session, L"127.0.0.1", port, 0) : nullptr;
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", L"/body.bin", nullptr, WINHTTP_NO_REFERER,
                                                        WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                   : nullptr;
    if (request && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
        WinHttpReceiveResponse(request, nullptr)) {
        std::vector<uint8_t> buffer(65536);
        DWORD read = 0;
        while (WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read) && read > 0)
            body.insert(body.end(), buffer.begin(), buffer.begin() + read);
    }
    for (HINTERNET handle : {request, connection, session}) {
        if (handle) WinHttpCloseHandle(handle);
    }
    return body;
}

}  // namespace

int wmain() {
    using namespace player::platform;
    constexpr size_t kBodyBytes = 64u << 20;
    std::string body(kBodyBytes, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);

    test_support::HttpTestServer server;
    if (!server.listening()) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    server.RespondAlways(test_support::HttpScriptedResponse::Body(200, body));
    std::printf("port %u\n", server.port());
    std::fflush(stdout);

    const std::string url = server.Url("/body.bin");
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (std::string command; std::getline(std::cin, command);) {
        if (!command.empty() && command.back() == '\r') command.pop_back();
        if (command == "quit") break;
        if (command != "fetch" && command != "winhttp") continue;
        LARGE_INTEGER start, stop;
        QueryPerformanceCounter(&start);
        std::vector<uint8_t> received;
        if (command == "fetch") {
            HttpRequestOptions options;
            options.url = url;
            options.method = "GET";
            options.query_in_path = true;
            HttpResponse response = PerformHttpRequest(options);
            if (response.complete) received = std::move(response.body);
        } else {
            received = FetchSynchronously(server.port());
        }
        QueryPerformanceCounter(&stop);
        const bool same = received.size() == body.size() &&
                          std::equal(received.begin(), received.end(), body.begin(),
                                     [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
        if (!same) {
            std::printf("failed with %zu bytes\n", received.size());
            std::fflush(stdout);
            return 1;
        }
        std::printf("%zu %.3f\n", received.size(), double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart));
        std::fflush(stdout);
    }
    return 0;
}
