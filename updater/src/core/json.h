#pragma once

// Strict JSON for the updater's records: the reader refuses a byte-order
// mark and duplicate keys, and its errors carry the library's text; no
// exception leaves these functions. The writer is compact and keeps the
// keys in the order they were added.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/src/core/error.h"

namespace core {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// One JSON text, whole.
Result<Json> parse_json(std::string_view text);

// The value is an object whose keys are all among `known`.
Status check_json_fields(const Json& value, std::initializer_list<std::string_view> known);
// The value is an object.
Status check_json_object(const Json& value);

// Fields of an object; a missing field or one of another type is an error.
Result<std::string> json_string_field(const Json& object, std::string_view key);
// Only non-negative integers written without fraction or exponent.
Result<uint64_t> json_unsigned_field(const Json& object, std::string_view key);
// A string or null; a missing field is null.
Result<std::optional<std::string>> json_optional_string_field(const Json& object, std::string_view key);

// Compact text: no blanks, keys in insertion order, UTF-8 as it stands.
std::string write_json(const OrderedJson& value);

}  // namespace core
