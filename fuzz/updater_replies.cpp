// The update server's answers over any bytes: the first byte picks the
// check reply, the configuration reply or the query helpers; the body is
// decoded as the updater decodes it. A parsed page address is normalised
// once and for all: parsing the reply again gives the same.

#include <cstdlib>
#include <string>
#include <string_view>

#include "updater/src/core/protocol/protocol.h"

using namespace core::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string body = decode_body(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    switch (data[0] % 3) {
    case 0: {
        auto response = parse_check_response(body);
        if (response && response->page_url) {
            auto again = parse_check_response(body);
            if (!again || again->page_url != response->page_url) std::abort();
        }
        break;
    }
    case 1:
        (void)parse_config_reply(body);
        break;
    default:
        (void)query_u32(body, "W=");
        (void)query_percent(body, "L=");
        if (auto value = query_value(body, "C=")) (void)parse_u32(*value, "C");
        break;
    }
    return 0;
}
