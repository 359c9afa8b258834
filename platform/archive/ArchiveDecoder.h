#pragma once

#include "platform/archive/ArchiveColor.h"
#include "platform/archive/ArchiveMediaTime.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/BinaryPlistReader.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace platform::archive {

class ArchiveReader;

// Reads the keyed values of one object while it is being unarchived; handed to the factory that
// ClassRegistry holds for the object's class.
//
// A missing key reads as the empty value of its type (null, false, 0, empty string, zero size,
// invalid media time). A value of the wrong type, or a damaged reference, makes the object being
// decoded unreadable: the decoder remembers the reason, and once the factory returns the object
// decodes as null (its parent sees null in its place) and the reason is listed in the archive's
// problems. A factory may also give up on its own with failWithReason() or by returning null.
class ArchiveDecoder {
 public:
  bool containsValueForKey(const QString& key) const;

  ArchiveValue decodeObject(const QString& key);
  QString decodeString(const QString& key);

  // What `derive` makes of the object stored under `key`, made once for each stored object however
  // many objects name it: a copy or a long computation made from an object that many share then costs
  // no more than for one. Null when the key is missing or holds null (`derive` is not asked then).
  using Derivation = ArchiveValue (*)(const ArchiveValue&);
  ArchiveValue decodeDerived(const QString& key, Derivation derive);
  QByteArray decodeData(const QString& key);
  QUrl decodeUrl(const QString& key);
  ArchiveColor decodeColor(const QString& key);

  // An object of a registered class that must be a T; null when missing or null.
  template <typename T>
  std::shared_ptr<T> decodeObjectOfClass(const QString& key) {
    const ArchiveValue value = decodeObject(key);
    if (value.isNull()) return nullptr;
    auto object = value.toObjectOfClass<T>();
    if (!object) failWithReason(QStringLiteral("\"%1\" holds an object of an unexpected class").arg(key));
    return object;
  }

  // An array whose elements are registered objects of class T. Elements that could not be decoded
  // are left out (each is listed in the problems); an element of another kind or class makes the
  // whole object unreadable. Missing or null key: an empty list.
  template <typename T>
  std::vector<std::shared_ptr<T>> decodeArrayOfObjects(const QString& key) {
    std::vector<std::shared_ptr<T>> result;
    const ArchiveValue value = decodeArray(key);
    if (!value.isArray()) return result;
    for (const ArchiveValue& item : value.toArray()) {
      if (item.isNull()) continue;
      auto object = item.toObjectOfClass<T>();
      if (!object) {
        failWithReason(QStringLiteral("\"%1\" holds an element of an unexpected class").arg(key));
        return {};
      }
      result.push_back(std::move(object));
    }
    return result;
  }

  // An array, to go through its items: null when missing or null, and when it is not an array (the
  // object then fails). Each call counts the items against the archive's bound on list items, as a
  // list that many objects share is gone through by each of them.
  ArchiveValue decodeArray(const QString& key);

  bool decodeBool(const QString& key);
  qint32 decodeInt32(const QString& key);  // a stored number outside the 32-bit range is unreadable
  qint64 decodeInt64(const QString& key);
  qint64 decodeInteger(const QString& key) { return decodeInt64(key); }
  double decodeDouble(const QString& key);  // integers read as doubles

  QSizeF decodeSize(const QString& key);
  QPointF decodePoint(const QString& key);
  QRectF decodeRect(const QString& key);

  ArchiveMediaTime decodeMediaTime(const QString& key);

  // The stored class name of the object being decoded.
  QString className() const;

  // A stored name or text as a problem quotes it: its first kMaxQuotedLength characters, and its length
  // when it is longer. Problems of a hostile file must not copy what it holds a thousand times over.
  static constexpr qsizetype kMaxQuotedLength = 256;
  static QString quoted(const QString& text);

  // Marks the object being decoded as unreadable, with a reason for the problems list.
  void failWithReason(const QString& reason);
  bool hasFailed() const { return m_failed; }

 private:
  friend class ArchiveReader;
  ArchiveDecoder(ArchiveReader& reader, quint64 record, QString className);

  // The stored value of a key of the record (an object of the property list).
  std::optional<quint64> valueNode(const QString& key) const;
  void wrongType(const QString& key, const char* expected);

  ArchiveReader& m_reader;
  quint64 m_record;  // the object's record in the property list
  QString m_className;
  // For a record of many keys: its keys by their hash, so that no look-up goes through them all.
  std::optional<BinaryPlistReader::KeyIndex> m_keys;
  bool m_failed = false;
};

}  // namespace platform::archive
