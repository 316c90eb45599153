#pragma once

// XML-RPC request bodies built as text, and answers searched as text for
// the members the OpenSubtitles client needs. Byte strings (UTF-8); the
// document as a whole is never validated.

#include <string>
#include <string_view>
#include <vector>

namespace player::core::subtitle_services {

// The five XML entities; every other byte unchanged.
std::string XmlEscape(std::string_view text);
// Appends <param><value><string>escaped text</string></value></param>.
void XmlRpcStringParam(std::string& body, std::string_view text);
// Appends a struct member with a string value; the name is not escaped, a
// null name appends nothing.
void XmlRpcStringMember(std::string& body, const char* name, std::string_view value);
// The decoded value of the first member of that name; empty when there is
// none or it is malformed, and for a null name.
std::string XmlRpcFindValue(std::string_view text, const char* name);
// Every struct that holds a member of that name, "<struct>" to its
// matching "</struct>", in document order.
std::vector<std::string> XmlRpcFindStructs(std::string_view text, std::string_view member_name);

}  // namespace player::core::subtitle_services
