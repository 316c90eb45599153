// OpenSubtitles' XML-RPC answers over any bytes: the first line names the
// member, the rest is the answer. A value written with the request helpers
// is found again as it was.

#include "player/subtitles/xml_rpc_text.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace player::core::subtitle_services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t line_end = input.find('\n');
    const std::string name(input.substr(0, line_end));
    const std::string_view answer = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

    (void)XmlRpcFindValue(answer, name.c_str());
    for (const std::string& found : XmlRpcFindStructs(answer, name)) (void)XmlRpcFindValue(found, name.c_str());

    std::string body = "<struct>";
    XmlRpcStringMember(body, "token", answer);
    body += "</struct>";
    if (XmlRpcFindValue(body, "token") != answer) std::abort();
    return 0;
}
