#include "platform/archive/ArchiveValue.h"

#include <cstring>

namespace platform::archive {

namespace {

const ArchiveArray& emptyArray() {
  static const ArchiveArray kEmpty;
  return kEmpty;
}

const ArchiveDictionary& emptyDictionary() {
  static const ArchiveDictionary kEmpty;
  return kEmpty;
}

}  // namespace

ArchiveValue::ArchiveValue(bool value) : m_value(value) {}
ArchiveValue::ArchiveValue(int value) : m_value(qint64(value)) {}
ArchiveValue::ArchiveValue(qint64 value) : m_value(value) {}
ArchiveValue::ArchiveValue(double value) : m_value(value) {}
ArchiveValue::ArchiveValue(const QString& value) : m_value(value) {}
ArchiveValue::ArchiveValue(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}
ArchiveValue::ArchiveValue(const QByteArray& data) : m_value(data) {}
ArchiveValue::ArchiveValue(const QUrl& url) : m_value(url) {}
ArchiveValue::ArchiveValue(QSizeF size) : m_value(size) {}
ArchiveValue::ArchiveValue(QPointF point) : m_value(point) {}
ArchiveValue::ArchiveValue(QRectF rect) : m_value(rect) {}
ArchiveValue::ArchiveValue(ArchiveColor color) : m_value(color) {}

ArchiveValue::ArchiveValue(std::shared_ptr<Archivable> object) {
  if (object) m_value = std::move(object);
}

ArchiveValue ArchiveValue::array(ArchiveArray items, Mutability mutability) {
  auto container = std::make_shared<Container>();
  container->items = std::move(items);
  container->mutability = mutability;
  ArchiveValue value;
  value.m_value = std::shared_ptr<const Container>(std::move(container));
  return value;
}

ArchiveValue ArchiveValue::dictionary(ArchiveDictionary entries, Mutability mutability) {
  auto container = std::make_shared<Container>();
  container->isDictionary = true;
  container->entries = std::move(entries);
  container->mutability = mutability;
  ArchiveValue value;
  value.m_value = std::shared_ptr<const Container>(std::move(container));
  return value;
}

ArchiveValue::Kind ArchiveValue::kind() const {
  switch (m_value.index()) {
    case 0:
      return Kind::Null;
    case 1:
      return Kind::Bool;
    case 2:
      return Kind::Integer;
    case 3:
      return Kind::Real;
    case 4:
      return Kind::String;
    case 5:
      return Kind::Data;
    case 6:
      return Kind::Url;
    case 7:
      return std::get<7>(m_value)->isDictionary ? Kind::Dictionary : Kind::Array;
    case 8:
      return Kind::Size;
    case 9:
      return Kind::Point;
    case 10:
      return Kind::Rect;
    case 11:
      return Kind::Color;
    default:
      return Kind::Object;
  }
}

bool ArchiveValue::toBool() const {
  if (auto b = std::get_if<bool>(&m_value)) return *b;
  if (auto i = std::get_if<qint64>(&m_value)) return *i != 0;
  return false;
}

qint64 ArchiveValue::toInteger() const {
  if (auto i = std::get_if<qint64>(&m_value)) return *i;
  if (auto b = std::get_if<bool>(&m_value)) return *b ? 1 : 0;
  return 0;
}

double ArchiveValue::toReal() const {
  if (auto d = std::get_if<double>(&m_value)) return *d;
  if (auto i = std::get_if<qint64>(&m_value)) return double(*i);
  if (auto b = std::get_if<bool>(&m_value)) return *b ? 1.0 : 0.0;
  return 0.0;
}

QString ArchiveValue::toString() const {
  auto s = std::get_if<QString>(&m_value);
  return s ? *s : QString();
}

QByteArray ArchiveValue::toData() const {
  auto d = std::get_if<QByteArray>(&m_value);
  return d ? *d : QByteArray();
}

QUrl ArchiveValue::toUrl() const {
  auto u = std::get_if<QUrl>(&m_value);
  return u ? *u : QUrl();
}

QSizeF ArchiveValue::toSize() const {
  auto s = std::get_if<QSizeF>(&m_value);
  return s ? *s : QSizeF(0, 0);
}

QPointF ArchiveValue::toPoint() const {
  auto p = std::get_if<QPointF>(&m_value);
  return p ? *p : QPointF();
}

QRectF ArchiveValue::toRect() const {
  auto r = std::get_if<QRectF>(&m_value);
  return r ? *r : QRectF();
}

ArchiveColor ArchiveValue::toColor() const {
  auto c = std::get_if<ArchiveColor>(&m_value);
  return c ? *c : ArchiveColor{};
}

std::shared_ptr<Archivable> ArchiveValue::toObject() const {
  auto o = std::get_if<std::shared_ptr<Archivable>>(&m_value);
  return o ? *o : nullptr;
}

const ArchiveArray& ArchiveValue::toArray() const {
  auto c = std::get_if<std::shared_ptr<const Container>>(&m_value);
  return c && !(*c)->isDictionary ? (*c)->items : emptyArray();
}

const ArchiveDictionary& ArchiveValue::toDictionary() const {
  auto c = std::get_if<std::shared_ptr<const Container>>(&m_value);
  return c && (*c)->isDictionary ? (*c)->entries : emptyDictionary();
}

const void* ArchiveValue::sharedIdentity() const {
  if (auto c = std::get_if<std::shared_ptr<const Container>>(&m_value)) return c->get();
  if (auto d = std::get_if<QByteArray>(&m_value)) return d->isEmpty() ? nullptr : d->constData();
  return nullptr;
}

Mutability ArchiveValue::mutability() const {
  auto c = std::get_if<std::shared_ptr<const Container>>(&m_value);
  return c ? (*c)->mutability : Mutability::Immutable;
}

ArchiveValue ArchiveValue::valueForKey(const QString& key) const {
  for (const auto& [k, v] : toDictionary()) {
    if (k.isString() && k.toString() == key) return v;
  }
  return {};
}

bool operator==(const ArchiveValue& a, const ArchiveValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case ArchiveValue::Kind::Array:
      return a.mutability() == b.mutability() && a.toArray() == b.toArray();
    case ArchiveValue::Kind::Dictionary:
      return a.mutability() == b.mutability() && a.toDictionary() == b.toDictionary();
    case ArchiveValue::Kind::Real: {
      // Bitwise for reals, so NaN equals NaN in round trips and 0.0 differs from -0.0.
      const double x = a.toReal(), y = b.toReal();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case ArchiveValue::Kind::Size:
      return a.toSize().width() == b.toSize().width() && a.toSize().height() == b.toSize().height();
    case ArchiveValue::Kind::Point:
      return a.toPoint().x() == b.toPoint().x() && a.toPoint().y() == b.toPoint().y();
    case ArchiveValue::Kind::Rect:
      return a.toRect().x() == b.toRect().x() && a.toRect().y() == b.toRect().y() &&
             a.toRect().width() == b.toRect().width() && a.toRect().height() == b.toRect().height();
    default:
      return a.m_value == b.m_value;
  }
}

}  // namespace platform::archive
