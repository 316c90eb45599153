/*
 * Pins down the strictness of the JSON functions: what the parser refuses, which types the field
 * readers accept, and the exact bytes the writer produces. Several expectations compare whole
 * error messages, so rewording an error in the implementation breaks them.
 */
#include "updater/src/core/json.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(StrictJson, RefusesWhatIsNotOneCleanJsonText) {
    struct Case {
        std::string text;
        const char* contains;
    };
    // `contains` is matched as a part of the message, since the library adds its own position and
    // detail to "parse error". The nested case shows that duplicates are found below the top
    // level, and the \xFF case that invalid UTF-8 is refused.
    const Case cases[] = {
        {"\xEF\xBB\xBF{}", "byte-order mark"},
        {"{\"a\":1,\"a\":2}", "duplicate JSON key \"a\""},
        {"{\"o\":{\"k\":1,\"k\":1}}", "duplicate JSON key \"k\""},
        {"{\"a\":1", "parse error"},
        {"{\"a\":1} x", "parse error"},
        {"{'a':1}", "parse error"},
        {"{\"a\":1,}", "parse error"},
        {"{\"a\":\"\xFF\"}", "parse error"},
        {"", "parse error"},
    };
    for (const Case& c : cases) {
        Result<Json> value = parse_json(c.text);
        // Must stop the test on success, because error() on a Result holding a value throws.
        ASSERT_FALSE(value.ok()) << c.text;
        EXPECT_NE(value.error().message.find(c.contains), std::string::npos) << c.text << ": " << value.error().message;
    }
}

TEST(StrictJson, SameKeyInSiblingObjectsIsNoDuplicate) {
    // "k" occurs four times, but each time in an object of its own, including the two inside one
    // array; a single set of keys for the whole text would fail here.
    Result<Json> value = parse_json("{\"a\":{\"k\":1},\"b\":{\"k\":2},\"c\":[{\"k\":3},{\"k\":4}]}");
    ASSERT_TRUE(value.ok()) << value.error().text();
    EXPECT_EQ((*value)["c"][1]["k"], 4);
}

TEST(StrictJson, FieldReadersCheckTypes) {
    // "big" is UINT64_MAX, the largest integer the parser still stores as unsigned. "f" and "e"
    // equal 1 in value but are written as floating point, so the unsigned reader must refuse them.
    Result<Json> value =
        parse_json("{\"s\":\"x\",\"u\":7,\"neg\":-1,\"f\":1.0,\"e\":1e0,\"n\":null,\"big\":18446744073709551615}");
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(json_string_field(*value, "s").value(), "x");
    EXPECT_EQ(json_string_field(*value, "u").error().message, "JSON field \"u\" is not a string");
    EXPECT_EQ(json_string_field(*value, "zz").error().message, "missing JSON field \"zz\"");
    EXPECT_EQ(json_unsigned_field(*value, "u").value(), 7u);
    EXPECT_EQ(json_unsigned_field(*value, "big").value(), UINT64_MAX);
    for (const char* key : {"neg", "f", "e", "s"}) {
        EXPECT_FALSE(json_unsigned_field(*value, key).ok()) << key;
    }
    EXPECT_FALSE(json_optional_string_field(*value, "n").value().has_value());
    EXPECT_FALSE(json_optional_string_field(*value, "absent").value().has_value());
    EXPECT_EQ(json_optional_string_field(*value, "s").value(), "x");
    EXPECT_FALSE(json_optional_string_field(*value, "u").ok());
}

TEST(StrictJson, UnknownFieldsAreNamed) {
    Result<Json> value = parse_json("{\"a\":1,\"b\":2}");
    ASSERT_TRUE(value.ok());
    EXPECT_TRUE(check_json_fields(*value, {"a", "b", "c"}).ok());
    EXPECT_EQ(check_json_fields(*value, {"a"}).error().message, "unknown JSON field \"b\"");
    // An array is refused for its type before any key is looked at.
    EXPECT_EQ(check_json_fields(Json::array(), {"a"}).error().message, "expected a JSON object");
}

TEST(StrictJson, WriterIsCompactInInsertionOrder) {
    OrderedJson value = OrderedJson::object();
    // The keys are deliberately not in alphabetical order, so a sorting writer would fail. The two
    // bytes C5 82 form one UTF-8 character and must come out unchanged, while the quote, backslash
    // and newline are escaped.
    value["zeta"] = "C:\\Apps\\DEVUrorov.exe";
    value["alpha"] = 1;
    value["mid"] = nullptr;
    value["text"] = "\xC5\x82\"\n";
    EXPECT_EQ(write_json(value), "{\"zeta\":\"C:\\\\Apps\\\\DEVUrorov.exe\",\"alpha\":1,\"mid\":null,\"text\":\"\xC5\x82\\\"\\n\"}");
}

}  // namespace
}  // namespace core
