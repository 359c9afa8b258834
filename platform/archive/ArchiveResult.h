#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace platform::archive {

enum class ArchiveErrorCode {
  FileUnreadable,    // the file could not be opened or read
  FileUnwritable,    // the file (or its temporary sibling) could not be written or renamed
  TooLarge,          // the input is bigger or more deeply nested than an archive of ours can be
  NotAPropertyList,  // not a well-formed binary property list
  NotAKeyedArchive,  // a property list, but without the keyed-archive frame ($archiver, $top, $objects ...)
  BadRoot,           // the root object is missing or could not be decoded
  EncodeFailed,      // the property list could not be serialised
};

struct ArchiveError {
  ArchiveErrorCode code;
  QString message;
};

// A value or the reason there is none. Archive operations return this instead of throwing.
template <typename T>
class [[nodiscard]] ArchiveResult {
 public:
  ArchiveResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
  ArchiveResult(ArchiveError error) : m_state(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return m_state.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(m_state); }
  T& value() & { return std::get<0>(m_state); }
  T&& value() && { return std::get<0>(std::move(m_state)); }
  const ArchiveError& error() const { return std::get<1>(m_state); }

 private:
  std::variant<T, ArchiveError> m_state;
};

template <>
class [[nodiscard]] ArchiveResult<void> {
 public:
  ArchiveResult() = default;
  ArchiveResult(ArchiveError error) : m_error(std::move(error)), m_failed(true) {}

  bool ok() const { return !m_failed; }
  explicit operator bool() const { return ok(); }
  const ArchiveError& error() const { return m_error; }

 private:
  ArchiveError m_error{ArchiveErrorCode::EncodeFailed, {}};
  bool m_failed = false;
};

}  // namespace platform::archive
