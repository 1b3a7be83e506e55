#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace teroa {

// The one error text of a failed operation. Texts travel up unchanged or with a prefix.
struct Failure {
    std::string text;
};

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_).text; }
    Failure failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), error_(std::move(failure.text)) {}  // NOLINT

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }
    Failure failure() const { return Failure{error_}; }

private:
    bool failed_ = false;
    std::string error_;
};

using Status = Result<void>;

inline Status ok_status() { return Status{}; }

}  // namespace teroa

#define TEROA_CONCAT_INNER(a, b) a##b
#define TEROA_CONCAT(a, b) TEROA_CONCAT_INNER(a, b)

// Binds the value of a Result expression to `decl`, or returns its failure from the enclosing
// function (whose return type must accept a Failure).
#define TEROA_TRY(decl, expr) TEROA_TRY_IMPL(TEROA_CONCAT(teroa_try_, __LINE__), decl, expr)
#define TEROA_TRY_IMPL(tmp, decl, expr)  \
    auto tmp = (expr);                   \
    if (!tmp.ok()) return tmp.failure(); \
    decl = std::move(tmp).value()

// Returns the failure of a Status expression from the enclosing function.
#define TEROA_CHECK(expr)                                                  \
    do {                                                                   \
        auto teroa_check_status = (expr);                                  \
        if (!teroa_check_status.ok()) return teroa_check_status.failure(); \
    } while (false)
