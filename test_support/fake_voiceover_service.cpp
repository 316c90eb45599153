/*
 * Answers multipart POSTs under a fixed path prefix with scripted responses and keeps a decoded
 * copy of each form. Script files answers under the path remainder and the "w" field joined by
 * "|". Answer parses a request, unscrambles certain fields, records the form, then looks up that
 * key. Scripts and recorded forms share one mutex, so tests can call Script and Forms while
 * requests arrive.
 */
#include "test_support/fake_voiceover_service.h"

#include "player/voiceover/voiceover_scramble.h"
#include "test_support/multipart.h"

#include <set>

namespace test_support {
namespace {

constexpr std::string_view kPrefix = "/ZELAI/";

// Accepts uppercase digits only; a lowercase "a" gives -1, which makes the whole field fail to
// decode.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsScrambled(std::string_view name) {
    static const std::set<std::string_view> names = {"u", "c", "hm", "hs", "fs", "tm", "dm", "fp"};
    return names.count(name) != 0;
}

}  // namespace

std::optional<std::string> DecodeVoiceoverField(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int low = HexDigit(hex[i]);
        const int high = HexDigit(hex[i + 1]);
        if (low < 0 || high < 0) return std::nullopt;
        // The low nibble comes first, so "14" is 0x41 before the XOR. Key positions count from 1.
        out.push_back(static_cast<char>((low | (high << 4)) ^ player_core::ScrambleKey(i / 2 + 1)));
    }
    return out;
}

std::string VoiceoverForm::Names() const {
    std::string names;
    for (const auto& [name, value] : fields) names += (names.empty() ? "" : ",") + name;
    return names;
}

// With duplicate names the first value wins.
std::optional<std::string> VoiceoverForm::Field(std::string_view name) const {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return std::nullopt;
}

FakeVoiceoverService::FakeVoiceoverService() {
    FakeRouteOptions options;
    options.prefix = true;
    options.expect_multipart = true;
    server_.RouteWith("POST", std::string(kPrefix),
                      [this](const HttpRecordedRequest& request) { return Answer(request); }, options);
}

void FakeVoiceoverService::Script(std::string script, std::string w, std::vector<HttpScriptedResponse> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Scripting the same key again replaces its answers and restarts at the first.
    scripts_[script + "|" + w] = Entry{std::move(answers), 0};
}

void FakeVoiceoverService::Script(std::string script, std::string w, std::vector<std::string> bodies) {
    std::vector<HttpScriptedResponse> answers;
    for (std::string& body : bodies) answers.push_back(HttpScriptedResponse::Body(200, std::move(body)));
    Script(std::move(script), std::move(w), std::move(answers));
}

std::vector<VoiceoverForm> FakeVoiceoverService::Forms() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return forms_;
}

HttpScriptedResponse FakeVoiceoverService::Answer(const HttpRecordedRequest& request) {
    const MultipartForm parsed = ParseMultipartFormData(request.Header("Content-Type"), request.body);
    VoiceoverForm form;
    form.script = std::string(TargetPath(request.target).substr(kPrefix.size()));
    std::string w;
    for (const MultipartPart& part : parsed.parts) {
        std::string value = part.data;
        if (part.file_name) {
            form.file_names[part.name] = *part.file_name;
        } else if (IsScrambled(part.name)) {
            // A field that fails to decode is recorded with a marker around its raw text, so a
            // test can see it.
            value = DecodeVoiceoverField(part.data).value_or("<not scrambled: " + part.data + ">");
        }
        // Must precede the move of value below.
        if (part.name == "w") w = value;
        form.fields.emplace_back(part.name, std::move(value));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the lookup, so requests answered with 404 also appear in Forms.
    forms_.push_back(std::move(form));
    auto found = scripts_.find(forms_.back().script + "|" + w);
    if (found == scripts_.end() || found->second.answers.empty())
        return HttpScriptedResponse::Body(404, "no script");
    Entry& entry = found->second;
    // The last answer repeats once the list runs out: two answers are served as 0, 1, 1.
    const size_t index = entry.next < entry.answers.size() ? entry.next++ : entry.answers.size() - 1;
    return entry.answers[index];
}

}  // namespace test_support
