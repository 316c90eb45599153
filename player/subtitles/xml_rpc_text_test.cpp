/*
 * Checks the XML-RPC text helpers on small hand-built fragments. A table runs XmlRpcFindValue over
 * typed, untyped, escaped and malformed values; the other tests compare built bodies byte for byte
 * and cut structs out of nested answers. Expected values describe a text search, not a validating
 * parser, so several cases fix what happens to odd input. A change to the search order or to
 * entity decoding shows up here first.
 */
#include "player/subtitles/xml_rpc_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace player::core::subtitle_services;

// Puts value_xml in unescaped, so a caller can pass type tags, entities or broken markup.
std::string Member(const std::string& name, const std::string& value_xml) {
    return "<member><name>" + name + "</name><value>" + value_xml + "</value></member>";
}

TEST(XmlRpcFindValue, ReadsValuesAndEntitiesAsWritten) {
    // what is printed when the comparison fails, to tell the cases apart.
    struct Case {
        const char* what;
        std::string text;
        const char* name;
        std::string expected;
    };
    // Numeric references come out as UTF-8: 233 is 0xE9, which becomes the two bytes C3 A9, and
    // 0x1F600 needs four. In the case without a closing type tag, "</string>" does occur, but
    // after the "</value>" that ends the member, so the result is empty and not text from beyond
    // it.
    const Case cases[] = {
        {"typed string", Member("status", "<string>200 OK</string>"), "status", "200 OK"},
        {"untyped", Member("status", "200 OK"), "status", "200 OK"},
        {"int", Member("seconds", "<int>42</int>"), "seconds", "42"},
        {"attributes on value and type", "<name>a</name><value x=\"1\"><string id=\"s\">v</string></value>", "a",
         "v"},
        {"decoded once", Member("t", "<string>&amp;amp;</string>"), "t", "&amp;"},
        {"named entities", Member("t", "<string>&lt;&gt;&quot;&apos;</string>"), "t", "<>\"'"},
        {"decimal reference", Member("t", "<string>&#233;</string>"), "t", "\xC3\xA9"},
        {"hex reference", Member("t", "<string>&#x1F600;</string>"), "t", "\xF0\x9F\x98\x80"},
        {"beyond Unicode", Member("t", "<string>a&#x110000;b</string>"), "t", "ab"},
        {"strtoul skips a blank", Member("t", "<string>&# 65;</string>"), "t", "A"},
        {"trailing letter", Member("t", "<string>&#65x;</string>"), "t", "&#65x;"},
        {"unknown name", Member("t", "<string>&foo;</string>"), "t", "&foo;"},
        {"empty name", Member("t", "<string>&;</string>"), "t", "&;"},
        {"no semicolon", Member("t", "<string>a & b</string>"), "t", "a & b"},
        {"name inside another value wins",
         "<member><name>outer</name><value><string>a<name>inner</name><value>first</value></string></value>"
         "</member>" + Member("inner", "second"),
         "inner", "first"},
        {"missing closing type tag", "<name>t</name><value><string>abc</value></member><string>x</string>", "t",
         ""},
        {"missing member", Member("a", "1"), "b", ""},
        {"no value after the name", "<name>a</name>", "a", ""},
        {"non-ASCII bytes kept", Member("t", "<string>\xC5\xBC\xC3\xB3\xC5\x82w</string>"), "t",
         "\xC5\xBC\xC3\xB3\xC5\x82w"},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlRpcFindValue(c.text, c.name), c.expected) << c.what;
    // A null name returns before the search key is built, as adding a null pointer to a
    // std::string is undefined.
    EXPECT_EQ(XmlRpcFindValue(Member("a", "1"), nullptr), "");
}

TEST(XmlRpcText, EscapesOnlyTheFiveEntities) {
    // The two bytes C5 BC and the newline pass through unchanged, because escaping looks at single
    // ASCII characters.
    EXPECT_EQ(XmlEscape("a<b>&\"'\xC5\xBC\n"), "a&lt;b&gt;&amp;&quot;&apos;\xC5\xBC\n");
    std::string body;
    XmlRpcStringMember(body, nullptr, "x");
    EXPECT_EQ(body, "");
    // The name goes in raw while the value is escaped, so a name with special characters must be
    // escaped by the caller.
    XmlRpcStringMember(body, "a&b", "<1>");
    EXPECT_EQ(body, "<member><name>a&b</name><value><string>&lt;1&gt;</string></value></member>");
}

TEST(XmlRpcText, LogInBodyFromTheHelpers) {
    std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>LogIn</methodName><params>";
    // An empty text still appends a full param. XML-RPC parameters are told apart by position, so
    // leaving one out would shift those after it.
    XmlRpcStringParam(body, "");
    XmlRpcStringParam(body, "");
    XmlRpcStringParam(body, "en");
    XmlRpcStringParam(body, "DEVUrorov v10.0");
    body += "</params></methodCall>";
    EXPECT_EQ(body,
              "<?xml version=\"1.0\"?><methodCall><methodName>LogIn</methodName><params>"
              "<param><value><string></string></value></param>"
              "<param><value><string></string></value></param>"
              "<param><value><string>en</string></value></param>"
              "<param><value><string>DEVUrorov v10.0</string></value></param>"
              "</params></methodCall>");
}

TEST(XmlRpcFindStructs, YieldsEachResultWholeWithNestedStructs) {
    // The nested struct lacks the searched member. It is there to make the first "</struct>" the
    // wrong place to stop: from the start of first, depth runs 1, 2, 1, 0.
    const std::string first =
        "<struct>" + Member("IDSubMovieFile", "<string>1</string>") +
        Member("Extra", "<struct>" + Member("x", "<int>1</int>") + "</struct>") + "</struct>";
    const std::string second = "<struct>" + Member("IDSubMovieFile", "<string>2</string>") + "</struct>";
    // The outer struct holds both results, so at each marker two structs are open and the inner
    // one must be taken. The outer one has no such member of its own and is not returned.
    const std::string answer = "<methodResponse><params><param><value><struct>" +
                               Member("status", "<string>200 OK</string>") +
                               "<member><name>data</name><value><array><data><value>" + first +
                               "</value><value>" + second +
                               "</value></data></array></value></member></struct></value></param></params>"
                               "</methodResponse>";
    const auto structs = XmlRpcFindStructs(answer, "IDSubMovieFile");
    ASSERT_EQ(structs.size(), 2u);
    EXPECT_EQ(structs[0], first);
    EXPECT_EQ(structs[1], second);
    // A returned piece is ordinary answer text and can be searched by itself, so the value found
    // is the second result's and not the first's.
    EXPECT_EQ(XmlRpcFindValue(structs[1], "IDSubMovieFile"), "2");

    // A marker with no struct before it ends the scan.
    const std::string orphan = Member("IDSubMovieFile", "0") + second;
    // Empty although a complete struct with the member follows: the marker finds no open struct
    // and the loop ends there.
    EXPECT_TRUE(XmlRpcFindStructs(orphan, "IDSubMovieFile").empty());

    // A marker after a struct that closed belongs to the struct around both;
    // with none around it, the scan ends (it once took the closed struct
    // again and again without end).
    const std::string after_nested =
        "<struct>" + Member("Extra", "<struct></struct>") + Member("IDSubMovieFile", "3") + "</struct>";
    // Before the first marker the stack gains the outer struct, then gains and loses the empty
    // one, which leaves the outer on top. The scan then resumes behind it and still finds second.
    const auto outer = XmlRpcFindStructs("<array>" + after_nested + second + "</array>", "IDSubMovieFile");
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_EQ(outer[0], after_nested);
    EXPECT_EQ(outer[1], second);
    // The one struct is pushed and popped before the marker is reached, so the stack is empty and
    // nothing is returned.
    EXPECT_TRUE(XmlRpcFindStructs("<struct></struct>" + Member("IDSubMovieFile", "4"), "IDSubMovieFile").empty());
}

}  // namespace
