/*
 * Flattens a chain of errors into one list, so "disk full" wrapped in "write failed" and then in
 * "update failed" reads "update failed: write failed: disk full".
 */
#include "updater/src/core/error.h"

namespace core {

Error Error::caused_by(std::string text, const Error& cause) {
    Error error(std::move(text));
    error.causes.reserve(cause.causes.size() + 1);
    error.causes.push_back(cause.message);
    error.causes.insert(error.causes.end(), cause.causes.begin(), cause.causes.end());
    return error;
}

std::string Error::text() const {
    std::string out = message;
    for (const std::string& cause : causes) {
        out += ": ";
        out += cause;
    }
    return out;
}

}  // namespace core
