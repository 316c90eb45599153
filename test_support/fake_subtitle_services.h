#pragma once

// Loopback stand-ins of the online subtitle services: OpenSubtitles
// (XML-RPC and REST), Napisy24 with the maker's links page, and
// NapiProjekt. Each records what it was sent; tests may replace any route
// through server().

#include "test_support/fake_service.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

std::string Base64Encode(std::string_view bytes);

// NapiProjekt: POST /api/api-napiprojekt3.php with a strict multipart form;
// a known downloaded_subtitles_id answers success with the subtitle in
// base64, any other id answers a failure status.
class FakeNapiProjekt {
public:
    FakeNapiProjekt();
    void AddSubtitle(std::string md5, std::string bytes);
    std::vector<HttpRecordedRequest> Requests() const;
    std::string BaseUrl() const { return server_.BaseUrl(); }
    FakeServiceServer& server() { return server_; }

private:
    mutable std::mutex mutex_;  // guards subtitles_; leaf lock, connection threads
    std::map<std::string, std::string> subtitles_;
    FakeServiceServer server_;  // last: stops before the map goes
};

std::string NapiProjektSuccessAnswer(std::string_view base64_content);

// One result struct of a SearchSubtitles answer.
struct FakeOpenSubtitlesResult {
    std::string id = "1";
    std::string iso639 = "en";
    std::string language_name = "English";
    std::string file_name = "movie.srt";
    std::string add_date = "2020-01-01 00:00:00";
    std::string zip_link;
    std::string matched_by = "moviehash";
    std::string movie_year = "2010";
};

// OpenSubtitles XML-RPC (POST /xml-rpc: LogIn, SearchSubtitles, LogOut)
// and REST (GET /api/v1/subtitles...). The token is "fake-token".
class FakeOpenSubtitles {
public:
    FakeOpenSubtitles();
    void SetResults(std::vector<FakeOpenSubtitlesResult> results);
    // The REST answer's imdb_id value as written in JSON ("123", "\"0042\"", "null").
    void SetImdbValue(std::string json_value);
    std::vector<HttpRecordedRequest> XmlRpcRequests() const;
    std::vector<HttpRecordedRequest> RestRequests() const;
    std::string BaseUrl() const { return server_.BaseUrl(); }
    FakeServiceServer& server() { return server_; }

private:
    HttpScriptedResponse AnswerXmlRpc(const HttpRecordedRequest& request) const;
    mutable std::mutex mutex_;  // guards results_ and imdb_; leaf lock, connection threads
    std::vector<FakeOpenSubtitlesResult> results_;
    std::string imdb_ = "null";
    FakeServiceServer server_;
};

std::string XmlRpcStatusAnswer(std::string_view status, std::string_view token);
std::string XmlRpcSearchAnswer(std::string_view status, const std::vector<FakeOpenSubtitlesResult>& results);

// The Napisy24 field encoding undone, written from its description: byte i
// of the value was XORed with ((i + 1)^2 + key) mod 256 and written as two
// upper-case hex digits, low nibble first. Empty on malformed text.
std::string DecodeNapisy24Field(std::string_view encoded, uint8_t key);

// Napisy24 behind the maker's links page: GET /DEVUrorovLinks/links.php
// names POST /napisy24/get and /napisy24/send on the same server. CheckSub
// answers "OK-2||" and the archive of a known movie hash, else "OK-1"; Check
// answers check_answer; Send answers "OK".
class FakeNapisy24 {
public:
    explicit FakeNapisy24(uint8_t key);
    void AddArchive(std::string movie_hash, std::string zip);
    void SetCheckAnswer(std::string answer);
    // The form fields of each request to a path, decoded unless plain.
    std::vector<MultipartForm> Forms(std::string_view path) const;
    std::string Decoded(const MultipartForm& form, std::string_view name) const;
    std::vector<HttpRecordedRequest> LinksRequests() const;
    std::string BaseUrl() const { return server_.BaseUrl(); }
    FakeServiceServer& server() { return server_; }

private:
    uint8_t key_;
    mutable std::mutex mutex_;  // guards archives_ and check_; leaf lock, connection threads
    std::map<std::string, std::string> archives_;
    std::string check_ = "OK-0";
    FakeServiceServer server_;
};

}  // namespace test_support
