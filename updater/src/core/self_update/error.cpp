/*
 * Keeps nested errors as one flat list, outermost first: wrapping "b: c" in "a" gives the text "a:
 * b: c".
 */
#include "updater/src/core/self_update/error.h"

namespace core::self_update {

Error Error::wrapped(std::string outer) const {
    std::vector<std::string> chain;
    chain.reserve(causes.size() + 1);
    chain.push_back(message);
    chain.insert(chain.end(), causes.begin(), causes.end());
    return Error(std::move(outer), std::move(chain));
}

std::string Error::text() const {
    std::string out = message;
    for (const auto& cause : causes) {
        out += ": ";
        out += cause;
    }
    return out;
}

}  // namespace core::self_update
