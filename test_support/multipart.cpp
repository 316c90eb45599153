/*
 * Parses a form body in one forward pass. ParseMultipartFormData takes the boundary from the
 * Content-Type value, then moves a single position through the body: delimiter, header lines up to
 * a blank line, data up to the next delimiter, and round again until the closing delimiter. The
 * first deviation ends the parse with a form made by Malformed, so parts read before it are
 * dropped. The helpers pass views of the caller's text around, but what goes into a part is
 * copied, so the result may outlive the body.
 */
#include "test_support/multipart.h"

namespace test_support {

namespace {

// Folds ASCII letters byte for byte, whatever the locale, so the result is as long as the input.
// ParseMultipartFormData relies on that when it applies an offset found in the folded text to the
// original.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

MultipartForm Malformed(std::string error) {
    MultipartForm form;
    form.error = std::move(error);
    return form;
}

// `key="value"` at the start of text; the rest after the closing quote.
bool QuotedParameter(std::string_view& text, std::string_view key, std::string& value) {
    // For key `name` and text `name="a"; filename="b"` the prefix is `name="`, value becomes `a`
    // and text is left as `; filename="b"`. On failure both stay as they were.
    const std::string prefix = std::string(key) + "=\"";
    if (text.substr(0, prefix.size()) != prefix) return false;
    const size_t close = text.find('"', prefix.size());
    if (close == std::string_view::npos) return false;
    value = std::string(text.substr(prefix.size(), close - prefix.size()));
    text.remove_prefix(close + 1);
    return true;
}

// Content-Disposition: form-data; name="..."[; filename="..."]
bool ParseDisposition(std::string_view value, MultipartPart& part, std::string& error) {
    constexpr std::string_view kFormData = "form-data; ";
    // The comma expression stores the reason and yields false, so a refusal fits in one statement.
    if (value.substr(0, kFormData.size()) != kFormData) return error = "disposition is not form-data", false;
    value.remove_prefix(kFormData.size());
    if (!QuotedParameter(value, "name", part.name)) return error = "name is missing or not quoted", false;
    // With nothing after the name, file_name stays unset; `filename=""` sets it to an empty
    // string, so the two cases can be told apart.
    if (!value.empty()) {
        constexpr std::string_view kNext = "; ";
        if (value.substr(0, kNext.size()) != kNext) return error = "bad text after the name", false;
        value.remove_prefix(kNext.size());
        std::string file_name;
        if (!QuotedParameter(value, "filename", file_name)) return error = "filename is not quoted", false;
        part.file_name = file_name;
        if (!value.empty()) return error = "bad text after the filename", false;
    }
    return true;
}

}  // namespace

const MultipartPart* MultipartForm::Find(std::string_view name) const {
    for (const MultipartPart& part : parts) {
        // The pointer leads into parts, so it is good only while the form lives and parts is not
        // changed.
        if (part.name == name) return &part;
    }
    return nullptr;
}

MultipartForm ParseMultipartFormData(std::string_view content_type, std::string_view body) {
    const std::string type = Lower(content_type);
    constexpr std::string_view kType = "multipart/form-data;";
    if (type.substr(0, kType.size()) != kType) return Malformed("Content-Type is not multipart/form-data");
    const size_t at = type.find("boundary=", kType.size());
    if (at == std::string::npos) return Malformed("Content-Type has no boundary");
    // Cut from the original text because the case of a boundary matters; 9 is the length of
    // `boundary=`.
    std::string_view boundary = content_type.substr(at + 9);
    if (const size_t end = boundary.find(';'); end != std::string_view::npos) boundary = boundary.substr(0, end);
    boundary = Trim(boundary);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    if (boundary.empty() || boundary.size() > 70) return Malformed("boundary is empty or too long");

    const std::string delimiter = "--" + std::string(boundary);
    // The line break before a delimiter belongs to the delimiter, not to the data. For boundary
    // `X` the data ends where `\r\n--X` begins.
    const std::string separator = "\r\n" + delimiter;
    if (body.substr(0, delimiter.size()) != delimiter) return Malformed("body does not start with the boundary");
    size_t pos = delimiter.size();

    MultipartForm form;
    for (;;) {
        // Here pos stands just behind a delimiter and is at most body.size(), so substr cannot
        // throw; at the very end it gives an empty view, which is refused below.
        if (body.substr(pos, 2) == "--") {
            if (body.substr(pos + 2) != "\r\n") return Malformed("closing delimiter not followed by CR LF alone");
            if (form.parts.empty()) return Malformed("no parts");
            form.ok = true;
            return form;
        }
        if (body.substr(pos, 2) != "\r\n") return Malformed("delimiter not followed by CR LF");
        pos += 2;

        MultipartPart part;
        bool has_disposition = false;
        for (;;) {
            const size_t line_end = body.find("\r\n", pos);
            if (line_end == std::string_view::npos) return Malformed("part headers do not end");
            const std::string_view line = body.substr(pos, line_end - pos);
            pos = line_end + 2;
            if (line.empty()) break;
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) return Malformed("header line without a colon");
            const std::string name = Lower(line.substr(0, colon));
            const std::string_view value = Trim(line.substr(colon + 1));
            if (name == "content-disposition") {
                if (has_disposition) return Malformed("two Content-Disposition headers");
                std::string error;
                if (!ParseDisposition(value, part, error)) return Malformed(error);
                has_disposition = true;
            } else if (name == "content-type") {
                part.content_type = std::string(value);
            } else {
                return Malformed("unexpected part header " + name);
            }
        }
        if (!has_disposition) return Malformed("part without Content-Disposition");

        // The search starts behind the blank line, so a part with empty data still needs the CR LF
        // that opens its separator.
        const size_t data_end = body.find(separator, pos);
        if (data_end == std::string_view::npos) return Malformed("part data does not end with the boundary");
        part.data = std::string(body.substr(pos, data_end - pos));
        form.parts.push_back(std::move(part));
        pos = data_end + separator.size();
    }
}

}  // namespace test_support
