#pragma once

// The error idiom of the OS boundary: a call answers a value or the reason it
// has none, never an exception. Callers test the result, then read the value
// or the error: its kind to decide, its text to show. The registry keeps its
// own error type (Windows error codes), with the same Result around it.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

// Why a call gave no value, in the terms its callers decide on.
enum class ErrorKind {
    not_found,       // no such file, key or object
    gone_or_denied,  // the process has ended, or refuses to be examined at all
    bad_data,        // read, but not in the form expected
    os_error,        // any other failure of the operating system
};

struct Error {
    ErrorKind kind = ErrorKind::os_error;
    std::string text;  // for messages and logs; may be empty

    friend bool operator==(const Error&, const Error&) = default;
};

// A value or an error.
template <typename T, typename E = Error>
class Result {
public:
    Result(T value) : data(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data(std::in_place_index<1>, std::move(error)) {}
    Result(ErrorKind kind) requires std::is_same_v<E, Error> : data(std::in_place_index<1>, Error{kind, {}}) {}

    bool has_value() const { return data.index() == 0; }
    bool ok() const { return has_value(); }
    explicit operator bool() const { return has_value(); }

    // Precondition: has_value() (std::bad_variant_access otherwise).
    T& value() & { return std::get<0>(data); }
    const T& value() const& { return std::get<0>(data); }
    T&& value() && { return std::get<0>(std::move(data)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U>
    T value_or(U&& fallback) && {
        return has_value() ? std::move(*this).value() : static_cast<T>(std::forward<U>(fallback));
    }

    // Precondition: !has_value().
    const E& error() const { return std::get<1>(data); }

private:
    std::variant<T, E> data;
};

// Success or the error, for calls that give nothing back.
template <typename E>
class Result<void, E> {
public:
    Result() = default;
    Result(E error) : failure(std::move(error)) {}
    Result(ErrorKind kind) requires std::is_same_v<E, Error> : failure(Error{kind, {}}) {}

    bool has_value() const { return !failure; }
    bool ok() const { return has_value(); }
    explicit operator bool() const { return has_value(); }
    // Precondition: !has_value().
    const E& error() const { return *failure; }

private:
    std::optional<E> failure;
};

}  // namespace velmora
