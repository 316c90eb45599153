#pragma once

// The update server's check reply, the check form and the small value
// parsers the page commands share.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/src/core/error.h"
#include "updater/src/core/local_time.h"

namespace core::protocol {

enum class ResponseKind { NewGet, NewRuz, New00 };

struct CheckResponse {
    ResponseKind kind = ResponseKind::New00;
    std::optional<std::string> installer_url;  // G, as received
    std::optional<std::string> page_url;       // U, normalised
    std::optional<int32_t> left;               // L, percent of the screen
    std::optional<int32_t> top;                // T
    uint32_t width = 394;
    uint32_t height = 253;
    uint32_t countdown = 11;
    bool silent = false;
    bool browser = false;
    bool self_update = false;
};

// The chosen block of a reply, or the first error met while scanning.
Result<CheckResponse> parse_check_response(std::string_view reply);

// The WaitHour of a configuration reply.
Result<uint32_t> parse_config_reply(std::string_view text);

// What the check form is made of.
struct CheckFormInput {
    std::string version;
    std::string language;
    std::string system_language;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    LocalDateTime now;
    std::string updater_version;
    std::string updater_arch;
};

// The check request body, reused as the query of the page addresses; the
// values go in as they stand.
std::string build_check_form(const CheckFormInput& input);
// base "?" form "&" parameters
std::string page_address(std::string_view base, std::string_view form, std::string_view parameters);

inline constexpr std::string_view kNewGetParameters = "NewGET=1";
inline constexpr std::string_view kNewRuzParameters = "NewRUZ=1&NewLU=0&New00=0";
inline constexpr std::string_view kFollowupParameters = "NewGET=2";

// The text after the first occurrence of `key` up to the next "&".
std::optional<std::string_view> query_value(std::string_view text, std::string_view key);
Result<std::optional<uint32_t>> query_u32(std::string_view text, std::string_view key);
Result<std::optional<int32_t>> query_percent(std::string_view text, std::string_view key);
Result<uint32_t> parse_u32(std::string_view value, std::string_view name);
Result<int32_t> parse_percent(std::string_view value, std::string_view name);
// The text from a byte position found by searching the same text.
std::string_view slice_from(std::string_view text, size_t position);

// The text as UTF-8, invalid sequences replaced.
std::string decode_body(std::string_view bytes);

}  // namespace core::protocol
