#pragma once

// Errors with causes and a small result type for the updater's operations.
// A logged or shown error is its message followed by each cause, separated
// by ": ".

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace core {

struct Error {
    std::string message;
    std::vector<std::string> causes;  // outermost first

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}

    // This message with the whole of `cause` (its message and causes) after it.
    static Error caused_by(std::string text, const Error& cause);
    // The message, then each cause, separated by ": ".
    std::string text() const;
};

// A Windows error code with the system's text, as a cause:
// "Windows error 5 (Access is denied.)"
Error windows_error(uint32_t code);
// The calling thread's last Windows error.
Error last_windows_error();
// `text` with the Windows error `code` as its cause.
Error windows_failure(std::string text, uint32_t code);

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const { return std::get<1>(state_); }
    Error& error() { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    Error& error() { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace core
