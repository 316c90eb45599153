#pragma once

// The maker's voice-over service on loopback: "OwnedMovie.php",
// "CheckAI.php" and "CheckAI_Send.php" under "/ZELAI/", answered from
// scripts chosen by script and form field "w", every form recorded in order
// with its scrambled fields decoded.

#include "test_support/fake_service.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct VoiceoverForm {
    std::string script;  // "CheckAI.php"
    // Name and value in the order sent; scrambled fields decoded, file
    // parts as their bytes.
    std::vector<std::pair<std::string, std::string>> fields;
    std::map<std::string, std::string> file_names;  // file parts only

    std::string Names() const;  // "postAction,u,c,..."
    // The first value of that name, or nothing.
    std::optional<std::string> Field(std::string_view name) const;
};

// The scrambled text decoded with the product's key; nothing when it is
// not an even run of upper-case hex digits.
std::optional<std::string> DecodeVoiceoverField(std::string_view hex);

class FakeVoiceoverService {
public:
    FakeVoiceoverService();

    // Answers for script and w ("" for forms without one), served in turn;
    // the last repeats. Unscripted forms get 404.
    void Script(std::string script, std::string w, std::vector<HttpScriptedResponse> answers);
    void Script(std::string script, std::string w, std::vector<std::string> bodies);

    std::vector<VoiceoverForm> Forms() const;
    // "http://127.0.0.1:<port>/ZELAI/"
    std::string BaseUrl() const { return server_.BaseUrl() + "/ZELAI/"; }
    FakeServiceServer& server() { return server_; }

private:
    HttpScriptedResponse Answer(const HttpRecordedRequest& request);

    struct Entry {
        std::vector<HttpScriptedResponse> answers;
        size_t next = 0;
    };
    mutable std::mutex mutex_;  // guards scripts_ and forms_; leaf lock, connection threads
    std::map<std::string, Entry> scripts_;
    std::vector<VoiceoverForm> forms_;
    FakeServiceServer server_;  // last: stops before the rest goes
};

}  // namespace test_support
