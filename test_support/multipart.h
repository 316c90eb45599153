#pragma once

// A strict reader of multipart/form-data bodies (RFC 7578) for fake
// services: a body that deviates is reported as malformed with the reason,
// never guessed at.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct MultipartPart {
    std::string name;
    std::optional<std::string> file_name;
    std::string content_type;  // empty when the part has none
    std::string data;          // raw bytes
};

struct MultipartForm {
    bool ok = false;
    std::string error;  // why it is malformed
    std::vector<MultipartPart> parts;

    // The first part of that name, or null.
    const MultipartPart* Find(std::string_view name) const;
};

// content_type is the request's Content-Type header, which names the boundary.
MultipartForm ParseMultipartFormData(std::string_view content_type, std::string_view body);

}  // namespace test_support
