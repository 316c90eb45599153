/*
 * Wraps the JSON library so that malformed input comes back as an Error instead of an exception or
 * a silently accepted value. Text goes through parse_json first; the field readers then take
 * single values out of the parsed object and check their types, while check_json_fields rejects
 * keys the caller does not know. Writing is separate and uses the ordered type.
 */
#include "updater/src/core/json.h"

#include <exception>
#include <set>
#include <vector>

namespace core {

namespace {

// For error texts only: the key is not escaped, so a quote inside it appears as it is.
std::string quote_key(std::string_view key) {
    std::string out(1, '"');
    out += key;
    out += '"';
    return out;
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
    // The library's parser skips a leading byte-order mark by itself, so it has to be caught
    // before parsing.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
        return Error("JSON text begins with a byte-order mark");
    }
    // One set of keys per open object, innermost last.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    // The library would accept a repeated key without complaint, so this callback watches the keys
    // as they are read. In {"o":{"k":1,"k":1}} the inner object gets its own set, and the second
    // insert of "k" fails. Returning true keeps every value in the result.
    auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open_objects.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!open_objects.empty()) open_objects.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!open_objects.empty() && parsed.is_string() &&
                !open_objects.back().insert(parsed.get<std::string>()).second && !duplicate) {
                duplicate = parsed.get<std::string>();
            }
            break;
        default:
            break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), watch, true, false);
        // Checked only after a complete parse, so a syntax error later in the text is reported in
        // place of the duplicate.
        if (duplicate) return Error("duplicate JSON key " + quote_key(*duplicate));
        return value;
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

Status check_json_object(const Json& value) {
    if (!value.is_object()) return Error("expected a JSON object");
    return {};
}

Status check_json_fields(const Json& value, std::initializer_list<std::string_view> known) {
    if (Status object = check_json_object(value); !object) return object;
    // Only this level is checked, and known names that are absent pass. Json keeps its keys
    // sorted, so of several unknown fields the alphabetically first is named.
    for (const auto& item : value.items()) {
        bool listed = false;
        for (std::string_view name : known) listed = listed || item.key() == name;
        if (!listed) return Error("unknown JSON field " + quote_key(item.key()));
    }
    return {};
}

Result<std::string> json_string_field(const Json& object, std::string_view key) {
    if (!object.is_object()) return Error("expected a JSON object");
    auto it = object.find(key);
    if (it == object.end()) return Error("missing JSON field " + quote_key(key));
    if (!it->is_string()) return Error("JSON field " + quote_key(key) + " is not a string");
    return it->get<std::string>();
}

Result<uint64_t> json_unsigned_field(const Json& object, std::string_view key) {
    if (!object.is_object()) return Error("expected a JSON object");
    auto it = object.find(key);
    if (it == object.end()) return Error("missing JSON field " + quote_key(key));
    // The parser stores 7 as unsigned, -1 as signed, and 1.0, 1e0 or an integer above 64 bits as
    // floating point; only the first kind passes. A Json built in code from an int is signed and
    // is refused too.
    if (!it->is_number_unsigned()) return Error("JSON field " + quote_key(key) + " is not an unsigned integer");
    return it->get<uint64_t>();
}

Result<std::optional<std::string>> json_optional_string_field(const Json& object, std::string_view key) {
    if (!object.is_object()) return Error("expected a JSON object");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return Error("JSON field " + quote_key(key) + " is not a string or null");
    return std::optional<std::string>(it->get<std::string>());
}

std::string write_json(const OrderedJson& value) {
    // The -1 turns off line breaks and indentation, and false leaves non-ASCII characters
    // unescaped. With `replace`, invalid UTF-8 becomes U+FFFD instead of raising an exception.
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace core
