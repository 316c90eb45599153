/*
 * Checks which message each kind of failure produces, with real clients and a scripted server, and
 * how a failed client creation is reported. One server is rescripted step by step, so the order
 * counts: it is stopped last, to provoke transport errors.
 */
#include "updater/src/core/net/update_exchange.h"

#include <gtest/gtest.h>

#include "test_support/http_server.h"

namespace core::net {
namespace {

using test_support::HttpScriptedResponse;
using test_support::HttpTestServer;

TEST(UpdateExchange, ErrorTextsAndBodies) {
    Result<UpdateClients> clients = build_clients();
    ASSERT_TRUE(clients.ok());
    HttpTestServer server;

    server.RespondAlways(HttpScriptedResponse::Body(200, "OK\r\nWaitHour=12\r\n"));
    Result<uint32_t> hours = fetch_config(*clients->config_client, server.Url("/c"));
    ASSERT_TRUE(hours.ok()) << hours.error().text();
    EXPECT_EQ(*hours, 12u);

    // A 503 reaches read_reply() as an error from get() or post(), not as a response, and must
    // select the status text rather than the transport text.
    server.RespondAlways(HttpScriptedResponse::Body(503, "busy"));
    EXPECT_EQ(fetch_config(*clients->config_client, server.Url("/c")).error().message,
              "serwer konfiguracji zwrócił błąd HTTP");
    EXPECT_EQ(post_check(*clients->check_client, server.Url("/k"), "a=1").error().message,
              "serwer aktualizacji zwrócił błąd HTTP");

    // Invalid UTF-8 becomes replacement characters.
    server.RespondAlways(HttpScriptedResponse::Body(200, "NEW00:\xff"));
    Result<std::string> reply = post_check(*clients->check_client, server.Url("/k"), "a=1");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(*reply, "NEW00:\xEF\xBF\xBD");

    // 100 bytes are announced and 3 scripted before the reset, so the status arrives and the body
    // read fails.
    HttpScriptedResponse reset = HttpScriptedResponse::Body(200, "OK\n");
    reset.end = test_support::HttpResponseEnd::Reset;
    reset.content_length = 100;
    server.RespondAlways(reset);
    EXPECT_EQ(fetch_config(*clients->config_client, server.Url("/c")).error().message, "błąd odczytu konfiguracji");

    server.Stop();
    EXPECT_EQ(fetch_config(*clients->config_client, server.Url("/c")).error().message, "błąd pobierania konfiguracji");
    EXPECT_EQ(post_check(*clients->check_client, server.Url("/k"), "a=1").error().message,
              "błąd kontroli aktualizacji");
}

TEST(UpdateExchange, ClientFailures) {
    // ClientFactory is a plain function pointer, so the lambda may not capture; a static counter
    // is reachable without capturing. It is set to 0 below because it outlives the test when tests
    // are repeated in one process.
    static int calls = 0;
    calls = 0;
    auto fail_second = [](const HttpClientSettings& settings) -> Result<std::unique_ptr<HttpClient>> {
        if (++calls == 2) return Error("no");
        return make_winhttp_client(settings);
    };
    Result<UpdateClients> second = build_clients(fail_second);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().text(), "nie można utworzyć klienta konfiguracji: no");
    auto fail_first = [](const HttpClientSettings&) -> Result<std::unique_ptr<HttpClient>> { return Error("no"); };
    EXPECT_EQ(build_clients(fail_first).error().message, "nie można utworzyć klienta kontroli aktualizacji");
}

}  // namespace
}  // namespace core::net
