#pragma once

#include <QString>

#include <concepts>
#include <functional>
#include <utility>
#include <variant>

namespace platform {

// Why an operation failed, worded for a person (shown or logged as it stands).
struct Error {
  QString message;
};

// An error type carries at least a readable reason; one may add a code callers branch on.
template <typename E>
concept ResultError = requires(const E& error) {
  { error.message } -> std::convertible_to<const QString&>;
};

// A value, or the reason there is none. Every failure the platform layer reports comes back in this form;
// nothing is thrown across layers.
//
//   Result<QImage> picture = generator.copyImageAtTime(t);
//   if (!picture) return picture.error();   // hands the reason on
//   use(*picture);
template <typename T, ResultError E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(m_state); }
  T& value() & { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // Only on failure.
  const E& error() const { return std::get<1>(m_state); }

 private:
  std::variant<T, E> m_state;
};

// Success or the reason for failure, for operations without a value: `return {};` succeeds.
template <ResultError E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only on failure.
  const E& error() const { return std::get<1>(m_state); }

 private:
  std::variant<std::monostate, E> m_state;
};

// How asynchronous work reports its end: called once, with the same result a synchronous call returns.
template <typename T = void, ResultError E = Error>
using Completion = std::function<void(Result<T, E>)>;

}  // namespace platform
