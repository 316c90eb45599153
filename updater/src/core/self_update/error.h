#pragma once

// Results of the self-update operations: success or an error with a message
// and a chain of causes ("message: cause: cause" when logged or shown).

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace core::self_update {

struct Error {
    std::string message;
    std::vector<std::string> causes;

    Error() = default;
    explicit Error(std::string text, std::vector<std::string> cause_chain = {})
        : message(std::move(text)), causes(std::move(cause_chain)) {}

    // A new error whose first cause is this one's whole chain.
    Error wrapped(std::string outer) const;
    // The message followed by each cause, separated by ": ".
    std::string text() const;
};

// Empty on success.
using Status = std::optional<Error>;

template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

}  // namespace core::self_update
