#pragma once

// Strict reading of the updater's JSON records: named fields of one type
// each, duplicates refused; the error text is the reader's cause.

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/src/core/self_update/error.h"

namespace core::self_update::json {

// Parses `bytes`; a field given twice in any object is an error.
Result<nlohmann::json> parse_strict(std::string_view bytes);

// Every key of `object` is one of `allowed`; `object` is an object.
Status expect_only_fields(const nlohmann::json& object, std::initializer_list<std::string_view> allowed);
Result<std::string> string_field(const nlohmann::json& object, std::string_view key);
Result<uint64_t> unsigned_field(const nlohmann::json& object, std::string_view key);
Result<bool> bool_field(const nlohmann::json& object, std::string_view key);

// Compact JSON text of a string (quotes and escapes).
std::string quote(std::string_view text);

}  // namespace core::self_update::json
