/*
 * Answers subtitle requests over HTTP from state that a test sets through the fakes. The
 * constructors register the routes, and the handlers look up their data under the fake's mutex
 * when a request comes in, so a test can change the answers between two requests. The text of the
 * answers is built by free functions, which a test that replaces a route can use as well. Recorded
 * requests are kept by the server, not by the fakes.
 */
#include "test_support/fake_subtitle_services.h"

#include <utility>

namespace test_support {
namespace {

constexpr std::string_view kNapiProjektPath = "/api/api-napiprojekt3.php";

// Puts the value in as it stands, with no XML escaping, so callers pass text that is already valid
// inside an element.
std::string Member(std::string_view name, std::string_view value) {
    std::string out = "<member><name>";
    out += name;
    out += "</name><value><string>";
    out += value;
    out += "</string></value></member>";
    return out;
}

std::string Envelope(std::string_view members) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>" + std::string(members) +
           "</struct></value></param></params></methodResponse>";
}

}  // namespace

// Three bytes become four digits of six bits each, and a rest of one or two bytes is padded with
// "=". "M" is 0x4D: v is 0x4D0000, the digits are 19 and 16, and the result is "TQ==".
std::string Base64Encode(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size is unsigned: size - 2 would wrap to a huge number for
    // input shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter where char is signed: a byte such as 0xE9 would otherwise be
        // negative and spill ones over the higher bits.
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint8_t(bytes[i]) << 16;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// The content can stand in CDATA unescaped because the Base64 digits never form the closing "]]>".
std::string NapiProjektSuccessAnswer(std::string_view base64_content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result><status>success</status><subtitles><id>1</id>"
           "<content><![CDATA[" +
           std::string(base64_content) + "]]></content></subtitles></result>";
}

FakeNapiProjekt::FakeNapiProjekt() {
    FakeRouteOptions options;
    options.expect_multipart = true;
    server_.RouteWith(
        "POST", std::string(kNapiProjektPath),
        [this](const HttpRecordedRequest& request) {
            const MultipartForm form = ParseMultipartFormData(request.Header("Content-Type"), request.body);
            const MultipartPart* id = form.Find("downloaded_subtitles_id");
            std::lock_guard lock(mutex_);
            // A form without the id field is treated like an unknown id. Both get HTTP status 200;
            // the failure shows only in the body.
            const auto found = id ? subtitles_.find(id->data) : subtitles_.end();
            if (found == subtitles_.end()) {
                return HttpScriptedResponse::Body(200, "<result><status>fail</status></result>");
            }
            return HttpScriptedResponse::Body(200, NapiProjektSuccessAnswer(Base64Encode(found->second)));
        },
        options);
}

void FakeNapiProjekt::AddSubtitle(std::string md5, std::string bytes) {
    std::lock_guard lock(mutex_);
    subtitles_[std::move(md5)] = std::move(bytes);
}

std::vector<HttpRecordedRequest> FakeNapiProjekt::Requests() const { return server_.AllRequests(); }

// An empty token leaves the member out altogether, which is how the LogOut answer is made.
std::string XmlRpcStatusAnswer(std::string_view status, std::string_view token) {
    std::string members = Member("status", status);
    if (!token.empty()) members += Member("token", token);
    members += "<member><name>seconds</name><value><double>0.01</double></value></member>";
    return Envelope(members);
}

// No results still give a data member, holding an empty array.
std::string XmlRpcSearchAnswer(std::string_view status, const std::vector<FakeOpenSubtitlesResult>& results) {
    std::string members = Member("status", status);
    members += "<member><name>data</name><value><array><data>";
    for (const FakeOpenSubtitlesResult& r : results) {
        members += "<value><struct>";
        members += Member("IDSubMovieFile", r.id);
        members += Member("MatchedBy", r.matched_by);
        members += Member("SubFileName", r.file_name);
        members += Member("SubAddDate", r.add_date);
        members += Member("LanguageName", r.language_name);
        members += Member("ISO639", r.iso639);
        members += Member("MovieYear", r.movie_year);
        members += Member("ZipDownloadLink", r.zip_link);
        members += "</struct></value>";
    }
    members += "</data></array></value></member>";
    return Envelope(members);
}

FakeOpenSubtitles::FakeOpenSubtitles() {
    server_.RouteWith("POST", "/xml-rpc", [this](const HttpRecordedRequest& request) { return AnswerXmlRpc(request); });
    FakeRouteOptions prefix;
    prefix.prefix = true;
    server_.RouteWith(
        "GET", "/api/v1/subtitles",
        [this](const HttpRecordedRequest&) {
            // The request is not looked at: whatever is asked, the answer has one entry, with the
            // imdb_ value current at that moment.
            std::lock_guard lock(mutex_);
            return HttpScriptedResponse::Body(
                200, "{\"total_count\":1,\"data\":[{\"id\":\"7\",\"attributes\":{\"feature_details\":{\"imdb_id\":" +
                         imdb_ + ",\"title\":\"Movie\"}}}]}");
        },
        prefix);
}

// Finds the method by searching the body for the exact methodName element, without parsing XML.
// Extra spaces inside the element therefore lead to the 400 at the end.
HttpScriptedResponse FakeOpenSubtitles::AnswerXmlRpc(const HttpRecordedRequest& request) const {
    const std::string_view body = request.body;
    if (body.find("<methodName>LogIn</methodName>") != std::string_view::npos) {
        return HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200 OK", "fake-token"));
    }
    if (body.find("<methodName>SearchSubtitles</methodName>") != std::string_view::npos) {
        // Just this branch takes the lock, since the login and logout answers use no shared state.
        std::lock_guard lock(mutex_);
        return HttpScriptedResponse::Body(200, XmlRpcSearchAnswer("200 OK", results_));
    }
    if (body.find("<methodName>LogOut</methodName>") != std::string_view::npos) {
        return HttpScriptedResponse::Body(200, XmlRpcStatusAnswer("200 OK", ""));
    }
    return HttpScriptedResponse::Body(400, "unknown method");
}

void FakeOpenSubtitles::SetResults(std::vector<FakeOpenSubtitlesResult> results) {
    std::lock_guard lock(mutex_);
    results_ = std::move(results);
}

void FakeOpenSubtitles::SetImdbValue(std::string json_value) {
    std::lock_guard lock(mutex_);
    imdb_ = std::move(json_value);
}

std::vector<HttpRecordedRequest> FakeOpenSubtitles::XmlRpcRequests() const {
    return server_.RequestsTo("POST", "/xml-rpc");
}

std::vector<HttpRecordedRequest> FakeOpenSubtitles::RestRequests() const {
    return server_.RequestsTo("GET", "/api/v1/subtitles");
}

// Takes two digits for one byte. With key 5, "74" gives low 7 and high 4, so 0x47; the mask for
// the first byte is 1 + 5 = 6, and 0x47 XOR 6 is "A". Lower-case digits count as malformed.
std::string DecodeNapisy24Field(std::string_view encoded, uint8_t key) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (encoded.size() % 2 != 0) return {};
    std::string out;
    for (size_t i = 0; i < encoded.size() / 2; ++i) {
        const int low = nibble(encoded[2 * i]);
        const int high = nibble(encoded[2 * i + 1]);
        if (low < 0 || high < 0) return {};
        const unsigned position = static_cast<unsigned>(i) + 1;
        // The cast keeps the low eight bits: at position 16 the square is 256, so the mask is the
        // key itself.
        const uint8_t mask = static_cast<uint8_t>(position * position + key);
        out += static_cast<char>(static_cast<uint8_t>(high * 16 + low) ^ mask);
    }
    return out;
}

FakeNapisy24::FakeNapisy24(uint8_t key) : key_(key) {
    server_.RouteWith("GET", "/DEVUrorovLinks/links.php", [this](const HttpRecordedRequest&) {
        LinksPageOptions options;
        // Built on each request from the server's own address, so a client that follows the page
        // comes back to this fake.
        options.get_url = server_.Url("/napisy24/get");
        options.send_url = server_.Url("/napisy24/send");
        return HttpScriptedResponse::Body(200, MakerLinksPage(options));
    });
    FakeRouteOptions multipart;
    multipart.expect_multipart = true;
    server_.RouteWith(
        "POST", "/napisy24/get",
        [this](const HttpRecordedRequest& request) {
            const MultipartForm form = ParseMultipartFormData(request.Header("Content-Type"), request.body);
            std::lock_guard lock(mutex_);
            // A missing or malformed hash decodes to empty text and is looked up like any other,
            // so it normally ends in "OK-1".
            const auto found = archives_.find(Decoded(form, "fh"));
            if (found == archives_.end()) return HttpScriptedResponse::Body(200, "OK-1");
            return HttpScriptedResponse::Body(200, "OK-2||" + found->second);
        },
        multipart);
    server_.RouteWith(
        "POST", "/napisy24/send",
        [this](const HttpRecordedRequest& request) {
            const MultipartForm form = ParseMultipartFormData(request.Header("Content-Type"), request.body);
            const MultipartPart* action = form.Find("postAction");
            std::lock_guard lock(mutex_);
            // The action is compared as sent, without decoding. Anything but an exact "Check", a
            // missing field included, is answered "OK".
            return HttpScriptedResponse::Body(200, action && action->data == "Check" ? check_ : "OK");
        },
        multipart);
}

void FakeNapisy24::AddArchive(std::string movie_hash, std::string zip) {
    std::lock_guard lock(mutex_);
    archives_[std::move(movie_hash)] = std::move(zip);
}

void FakeNapisy24::SetCheckAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    check_ = std::move(answer);
}

// Parses the recorded bodies again and leaves the field data as sent; pass a form to Decoded to
// get the value of an encoded field.
std::vector<MultipartForm> FakeNapisy24::Forms(std::string_view path) const {
    std::vector<MultipartForm> forms;
    for (const HttpRecordedRequest& request : server_.RequestsTo("POST", path)) {
        forms.push_back(ParseMultipartFormData(request.Header("Content-Type"), request.body));
    }
    return forms;
}

// A missing field and a malformed one both give empty text; use form.Find to tell them apart.
std::string FakeNapisy24::Decoded(const MultipartForm& form, std::string_view name) const {
    const MultipartPart* part = form.Find(name);
    return part ? DecodeNapisy24Field(part->data, key_) : std::string();
}

std::vector<HttpRecordedRequest> FakeNapisy24::LinksRequests() const {
    return server_.RequestsTo("GET", "/DEVUrorovLinks/links.php");
}

}  // namespace test_support
