/*
 * Makes the two HTTP clients and performs the two requests, turning failures into Polish messages
 * that say which stage failed. Both requests end in read_reply(), which sorts failures into
 * transport, status and body and decodes a good body to text; fetch_config() then parses that
 * text, while post_check() hands it on.
 */
#include "updater/src/core/net/update_exchange.h"

#include <limits>

#include "updater/src/core/protocol/protocol.h"

namespace core::net {

namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

struct ExchangeTexts {
    const char* transport;
    const char* status;
    const char* body;
};

// Recognises a status error by its message, so this prefix must match the wording that the HTTP
// client gives.
bool is_status_error(const Error& error) { return error.message.starts_with("HTTP status "); }

Result<std::string> read_reply(Result<std::unique_ptr<HttpResponse>> response, const ExchangeTexts& texts) {
    if (!response) {
        // The client's own error stays attached as the cause behind the stage's message.
        return Error::caused_by(is_status_error(response.error()) ? texts.status : texts.transport, response.error());
    }
    Result<std::string> body = read_whole_body(**response, kNoLimit);
    if (!body) return Error::caused_by(texts.body, body.error());
    return protocol::decode_body(*body);
}

}  // namespace

Result<UpdateClients> build_clients(ClientFactory factory) {
    Result<std::unique_ptr<HttpClient>> check =
        factory(HttpClientSettings{std::string(kCheckUserAgent), std::chrono::seconds(30), 5});
    if (!check) return Error::caused_by("nie można utworzyć klienta kontroli aktualizacji", check.error());
    Result<std::unique_ptr<HttpClient>> config =
        factory(HttpClientSettings{std::string(kConfigUserAgent), std::chrono::seconds(10), 5});
    // The check client is released on this return, as a unique_ptr still holds it.
    if (!config) return Error::caused_by("nie można utworzyć klienta konfiguracji", config.error());
    return UpdateClients{std::move(*check), std::move(*config)};
}

Result<uint32_t> fetch_config(HttpClient& config_client, std::string_view config_url) {
    Result<std::string> text = read_reply(config_client.get(config_url),
                                          {"błąd pobierania konfiguracji", "serwer konfiguracji zwrócił błąd HTTP",
                                           "błąd odczytu konfiguracji"});
    if (!text) return text.error();
    return protocol::parse_config_reply(*text);
}

Result<std::string> post_check(HttpClient& check_client, std::string_view check_url, std::string form) {
    return read_reply(check_client.post(check_url, "application/x-www-form-urlencoded", std::move(form)),
                      {"błąd kontroli aktualizacji", "serwer aktualizacji zwrócił błąd HTTP",
                       "błąd odczytu odpowiedzi aktualizacji"});
}

}  // namespace core::net
