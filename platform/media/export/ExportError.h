#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace platform::media {

// A failure of reading, writing or exporting media, worded for a person.
struct ExportError {
  QString message;
};

// The outcome of an operation without a value: nullopt on success.
using ExportStatus = std::optional<ExportError>;

// A value or the reason there is none.
template <typename T>
class ExportResult {
 public:
  ExportResult(T value) : m_value(std::move(value)) {}            // NOLINT: implicit by design
  ExportResult(ExportError error) : m_error(std::move(error)) {}  // NOLINT

  bool ok() const { return m_value.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *m_value; }
  const T& value() const { return *m_value; }
  T& operator*() { return *m_value; }
  T* operator->() { return &*m_value; }
  const ExportError& error() const { return m_error; }

 private:
  std::optional<T> m_value;
  ExportError m_error;
};

}  // namespace platform::media
