/*
 * Fills one object's record in the ArchiveWriter while the object is archived. Object-like values
 * go through setObjectEntry, and booleans and numbers are added inline as nodes made by the
 * writer's tree. Geometry is written as text, and media times as four-entry dictionaries, both in
 * the forms the decoder parses back.
 */
#include "platform/archive/ArchiveEncoder.h"

#include "platform/archive/ArchiveFormat.h"
#include "platform/archive/ArchiveWriter.h"
#include "platform/archive/GeometryText.h"

namespace platform::archive {

void ArchiveEncoder::encodeObject(const QString& key, const ArchiveValue& value) {
  m_writer.setObjectEntry(m_record, key, value);
}

void ArchiveEncoder::encodeString(const QString& key, const QString& value) {
  encodeObject(key, ArchiveValue(value));
}

void ArchiveEncoder::encodeData(const QString& key, const QByteArray& value) {
  encodeObject(key, ArchiveValue(value));
}

void ArchiveEncoder::encodeUrl(const QString& key, const QUrl& value) {
  // An empty URL is written as the null reference, not as a URL object.
  encodeObject(key, value.isEmpty() ? ArchiveValue() : ArchiveValue(value));
}

void ArchiveEncoder::encodeColor(const QString& key, const ArchiveColor& value) {
  encodeObject(key, ArchiveValue(value));
}

void ArchiveEncoder::encodeBool(const QString& key, bool value) {
  m_writer.setEntry(m_record, key, m_writer.tree().boolean(value));
}

// Written as a 64-bit integer; the decoder checks the 32-bit range when it reads the value back.
void ArchiveEncoder::encodeInt32(const QString& key, qint32 value) { encodeInt64(key, value); }

void ArchiveEncoder::encodeInt64(const QString& key, qint64 value) {
  // Stored integers are signed 64-bit: the bit pattern carries the sign.
  m_writer.setEntry(m_record, key, m_writer.tree().integer(value));
}

void ArchiveEncoder::encodeDouble(const QString& key, double value) {
  m_writer.setEntry(m_record, key, m_writer.tree().real(value));
}

void ArchiveEncoder::encodeSize(const QString& key, QSizeF value) { encodeString(key, sizeToText(value)); }

void ArchiveEncoder::encodePoint(const QString& key, QPointF value) { encodeString(key, pointToText(value)); }

void ArchiveEncoder::encodeRect(const QString& key, QRectF value) { encodeString(key, rectToText(value)); }

void ArchiveEncoder::encodeMediaTime(const QString& key, const ArchiveMediaTime& value) {
  // The timescale and flags are widened to 64-bit integers, the only integer kind the decoder's
  // check accepts. The epoch is always written, although a missing one is also accepted when
  // reading.
  encodeObject(key, ArchiveValue::dictionary({
                        {format::kTimeValue, ArchiveValue(value.value)},
                        {format::kTimeScale, ArchiveValue(qint64(value.timescale))},
                        {format::kTimeFlags, ArchiveValue(qint64(value.flags))},
                        {format::kTimeEpoch, ArchiveValue(value.epoch)},
                    }));
}

}  // namespace platform::archive
