#pragma once

#include "platform/archive/ArchiveColor.h"
#include "platform/archive/ArchiveMediaTime.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/PlistTree.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

namespace platform::archive {

class ArchiveWriter;

// Writes the keyed values of one object while it is being archived (see Archivable::encodeWithCoder).
// Made by KeyedArchiver; a model never creates one itself.
class ArchiveEncoder {
 public:
  // An object value: string, data, URL, array, dictionary, boxed size, colour, registered object ...
  // A null value is written as the archive's null reference.
  void encodeObject(const QString& key, const ArchiveValue& value);
  void encodeString(const QString& key, const QString& value);
  void encodeData(const QString& key, const QByteArray& value);
  void encodeUrl(const QString& key, const QUrl& value);
  void encodeColor(const QString& key, const ArchiveColor& value);

  // Plain values, stored inline in the object's record.
  void encodeBool(const QString& key, bool value);
  void encodeInt32(const QString& key, qint32 value);
  void encodeInt64(const QString& key, qint64 value);
  void encodeInteger(const QString& key, qint64 value) { encodeInt64(key, value); }
  void encodeDouble(const QString& key, double value);

  // Geometry as strings "{w, h}", "{x, y}" and "{{x, y}, {w, h}}".
  void encodeSize(const QString& key, QSizeF value);
  void encodePoint(const QString& key, QPointF value);
  void encodeRect(const QString& key, QRectF value);

  // A media time (see ArchiveMediaTime for the stored form).
  void encodeMediaTime(const QString& key, const ArchiveMediaTime& value);

 private:
  friend class ArchiveWriter;
  ArchiveEncoder(ArchiveWriter& writer, PlistTree::Node record) : m_writer(writer), m_record(record) {}

  ArchiveWriter& m_writer;
  PlistTree::Node m_record;  // the object's record being filled
};

}  // namespace platform::archive
