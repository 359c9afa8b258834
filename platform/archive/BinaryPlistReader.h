#pragma once

#include "platform/archive/ArchiveResult.h"
#include "platform/archive/BinaryPlistFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform::archive {

// A binary property list read where it lies: each value is read from the file's bytes when asked
// for, so an object referred to a million times is still one object, and reading takes no memory
// beyond the file. Texts keep every UTF-16 unit stored (a leading U+FEFF, NUL, a lone surrogate).
//
//   auto list = BinaryPlistReader::open(bytes);        // checks the whole frame first
//   if (!list) return list.error();
//   auto objects = list.value().valueForKey(list.value().top(), u"$objects");
class BinaryPlistReader {
 public:
  using Object = quint64;
  // Other: a date or any other kind that no archive value is made of.
  enum class Type { Bool, Integer, Real, Data, String, Uid, Array, Dictionary, Other };

  // Checks the list (checkBinaryPlist) and keeps a shallow copy of `data`.
  static ArchiveResult<BinaryPlistReader> open(const QByteArray& data);

  Object top() const { return m_layout.topObject; }
  Type type(Object object) const;

  // Each reads an object of its type; another type reads as the empty value.
  bool boolean(Object object) const;
  qint64 integer(Object object) const;  // eight bytes and more read as a two's complement
  double real(Object object) const;
  quint64 uid(Object object) const;
  QString string(Object object) const;
  QByteArray data(Object object) const;
  // The bytes a copy of a string (two per UTF-16 unit) or data object takes; 0 for other types.
  quint64 copySize(Object object) const;
  // Whether a string object holds exactly `text`, without making a copy of it.
  bool stringEquals(Object object, QStringView text) const;

  // An array's items, or a dictionary's entries (0 for other types).
  quint64 count(Object container) const;
  Object item(Object array, quint64 index) const;
  Object key(Object dictionary, quint64 index) const;
  Object value(Object dictionary, quint64 index) const;
  // The value of the first entry whose key is `key`.
  std::optional<Object> valueForKey(Object dictionary, QStringView key) const;

 private:
  BinaryPlistReader(const QByteArray& data, const bplist::Layout& layout) : m_data(data), m_layout(layout) {}
  bplist::Frame frame() const { return bplist::Frame(m_data); }
  bplist::ObjectHeader header(Object object) const;
  quint64 unsignedAt(quint64 pos, int width) const;
  Object reference(quint64 firstRef, quint64 index) const;

  QByteArray m_data;
  bplist::Layout m_layout;
};

using PlistType = BinaryPlistReader::Type;

}  // namespace platform::archive
