#pragma once

#include "platform/archive/ArchiveResult.h"
#include "platform/archive/BinaryPlistFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // The bytes a string or data object takes in the file (one per character of an ASCII string, two per
  // unit of a UTF-16 one), which a copy of it takes at most twice; 0 for other types.
  quint64 copySize(Object object) const;
  // Whether a string object holds exactly `text`, without making a copy of it.
  bool stringEquals(Object object, QStringView text) const;

  // An array's items, or a dictionary's entries (0 for other types).
  quint64 count(Object container) const;
  Object item(Object array, quint64 index) const;
  Object key(Object dictionary, quint64 index) const;
  Object value(Object dictionary, quint64 index) const;
  // The value of the first entry whose key is `key`. Goes through the keys one by one: for a dictionary
  // looked up many times, a KeyIndex reads fewer.
  std::optional<Object> valueForKey(Object dictionary, QStringView key) const;

  // Where an object lies in the file. Objects at one place are one object, whatever their numbers;
  // nullopt for a number outside the list.
  std::optional<quint64> placeOf(Object object) const;

  // The keys of one dictionary by their hash: made once, in time in proportion to the keys' text, and
  // then each look-up compares only the keys whose hash is the wanted key's.
  class KeyIndex {
   public:
    KeyIndex(const BinaryPlistReader& list, Object dictionary);
    std::optional<Object> valueForKey(QStringView key) const;

   private:
    const BinaryPlistReader& m_list;
    Object m_dictionary;
    std::vector<std::pair<size_t, quint64>> m_entries;  // (hash of the key, entry), by hash then entry
  };

 private:
  BinaryPlistReader(const QByteArray& data, const bplist::Layout& layout) : m_data(data), m_layout(layout) {}
  bplist::Frame frame() const { return bplist::Frame(m_data); }
  bplist::ObjectHeader header(Object object) const;
  quint64 unsignedAt(quint64 pos, int width) const;
  // A hash of a string object's text, equal for equal texts however they are stored (ASCII or UTF-16);
  // `units` is room to reuse.
  size_t hashOfString(Object object, std::u16string& units) const;
  Object reference(quint64 firstRef, quint64 index) const;

  QByteArray m_data;
  bplist::Layout m_layout;
};

using PlistType = BinaryPlistReader::Type;

}  // namespace platform::archive
