// Result<T, E>: a value or an error, never both. Errors are values across
// module boundaries; nothing above the platform layer throws to its caller.
//
//   Result<int, std::string> parse(std::string_view s) {
//     if (s.empty()) return fail(std::string("empty"));
//     return 42;
//   }
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace vc {

// Failure wraps an error so that Result can tell it from a value even when T and E are the same
// type, and fail builds that wrapper from its argument's decayed type. Result holds exactly one
// alternative in a variant, with the value at index 0 and the error at index 1. Each accessor
// asserts that the side it reads is the one held. The void form keeps a default-built error and a
// flag instead.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // Takes anything T can be built from and converts it to T first; Result itself and T are left to
  // the copy, move and plain value constructors.
  template <class U, std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, Result> &&
                                          !std::is_same_v<std::decay_t<U>, T>,
                                      int> = 0>
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  // Any Failure whose error E can be built from is accepted, so fail("text") can become a Result
  // whose E is std::string.
  template <class G>
  Result(Failure<G> failure) : state_(std::in_place_index<1>, E(std::move(failure.error))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  // On an rvalue the value is moved out, which lets a move-only T such as std::unique_ptr leave
  // the result.
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!ok()); return std::get<1>(state_); }
  const E& error() const& { assert(!ok()); return std::get<1>(state_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  // A default-built result is a success; E must be default constructible because error_ is always
  // present.
  Result() = default;
  template <class G>
  Result(Failure<G> failure) : error_(E(std::move(failure.error))), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  void value() const { assert(ok()); }

  E& error() & { assert(!ok()); return error_; }
  const E& error() const& { assert(!ok()); return error_; }
  E&& error() && { assert(!ok()); return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace vc
