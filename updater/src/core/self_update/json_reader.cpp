/*
 * Wraps the nlohmann parser so that malformed JSON and repeated keys come back as an Error instead
 * of an exception or a silently chosen value. The typed getters share one lookup, which reports a
 * wrong container or a missing key before the type of the value is looked at.
 */
#include "updater/src/core/self_update/json_reader.h"

#include <set>
#include <vector>

namespace core::self_update::json {

Result<nlohmann::json> parse_strict(std::string_view bytes) {
    // One set of keys for each object still open, innermost last. The same name at different
    // depths is therefore allowed: {"a":{"a":1}} passes and {"a":1,"a":2} does not.
    std::vector<std::set<std::string>> open_objects;
    std::string duplicate;
    bool has_duplicate = false;
    auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            open_objects.emplace_back();
        } else if (event == Event::object_end) {
            if (!open_objects.empty()) open_objects.pop_back();
        } else if (event == Event::key && !open_objects.empty() && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            // insert reports false for a key already seen; only the first repeat is kept for the
            // message.
            if (!open_objects.back().insert(key).second && !has_duplicate) {
                has_duplicate = true;
                duplicate = key;
            }
        }
        // Returning false would drop the value from the result.
        return true;
    };
    try {
        nlohmann::json value = nlohmann::json::parse(bytes.begin(), bytes.end(), callback);
        // Looked at after parsing, so a syntax error is reported ahead of a repeated key.
        if (has_duplicate) return Error("duplicate field `" + duplicate + "`");
        return value;
    } catch (const nlohmann::json::exception& e) {
        return Error(e.what());
    }
}

// Finds surplus keys only; an empty object passes, and a missing field is left to the getters.
Status expect_only_fields(const nlohmann::json& object, std::initializer_list<std::string_view> allowed) {
    if (!object.is_object()) return Error("invalid type: expected an object");
    for (const auto& item : object.items()) {
        bool known = false;
        for (auto name : allowed) known = known || item.key() == name;
        if (!known) return Error("unknown field `" + item.key() + "`");
    }
    return std::nullopt;
}

namespace {

// The pointer leads into `object` and is valid only while that object lives unchanged.
Result<const nlohmann::json*> field(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return Error("invalid type: expected an object");
    const auto it = object.find(std::string(key));
    if (it == object.end()) return Error("missing field `" + std::string(key) + "`");
    return &*it;
}

}  // namespace

Result<std::string> string_field(const nlohmann::json& object, std::string_view key) {
    auto value = field(object, key);
    if (!value) return value.error();
    if (!(*value)->is_string()) return Error("invalid type for `" + std::string(key) + "`: expected a string");
    return (*value)->get<std::string>();
}

Result<uint64_t> unsigned_field(const nlohmann::json& object, std::string_view key) {
    auto value = field(object, key);
    if (!value) return value.error();
    // The parser stores non-negative whole numbers as unsigned, so -1, 1.0 and values too large
    // for 64 bits are refused here.
    if (!(*value)->is_number_unsigned()) {
        return Error("invalid type for `" + std::string(key) + "`: expected an unsigned integer");
    }
    return (*value)->get<uint64_t>();
}

Result<bool> bool_field(const nlohmann::json& object, std::string_view key) {
    auto value = field(object, key);
    if (!value) return value.error();
    if (!(*value)->is_boolean()) return Error("invalid type for `" + std::string(key) + "`: expected a boolean");
    return (*value)->get<bool>();
}

// Invalid UTF-8 is replaced instead of making dump throw, and -1 keeps the text on one line.
std::string quote(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace core::self_update::json
