#pragma once

#include "platform/archive/ArchiveColor.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <concepts>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace platform::archive {

class Archivable;
class ArchiveValue;

// Arrays and dictionaries remember which class they are stored under (e.g. "NSArray" or
// "NSMutableArray"), because the stored class name is part of a file's format.
enum class Mutability { Immutable, Mutable };

using ArchiveArray = std::vector<ArchiveValue>;
using ArchiveDictionary = std::vector<std::pair<ArchiveValue, ArchiveValue>>;

// One object of an archive's graph: null, a number, a string, data, a URL, an array, a dictionary,
// a boxed size / point / rect, a colour, or an object of a registered class (Archivable).
// Copies are cheap: arrays and dictionaries are shared and never change after they are made.
class ArchiveValue {
 public:
  enum class Kind {
    Null,
    Bool,
    Integer,
    Real,
    String,
    Data,
    Url,
    Array,
    Dictionary,
    Size,
    Point,
    Rect,
    Color,
    Object
  };

  ArchiveValue() = default;  // null
  ArchiveValue(bool value);
  ArchiveValue(int value);
  ArchiveValue(qint64 value);
  ArchiveValue(double value);
  ArchiveValue(const QString& value);
  ArchiveValue(const char* utf8);
  ArchiveValue(const QByteArray& data);
  ArchiveValue(const QUrl& url);
  ArchiveValue(QSizeF size);    // a boxed size (a value object holding a size)
  ArchiveValue(QPointF point);  // a boxed point
  ArchiveValue(QRectF rect);    // a boxed rect
  ArchiveValue(ArchiveColor color);
  ArchiveValue(std::shared_ptr<Archivable> object);  // null pointer → null value
  template <typename T>
  requires std::derived_from<T, Archivable> ArchiveValue(std::shared_ptr<T> object)
      : ArchiveValue(std::shared_ptr<Archivable>(std::move(object))) {}

  static ArchiveValue array(ArchiveArray items, Mutability mutability = Mutability::Immutable);
  static ArchiveValue dictionary(ArchiveDictionary entries, Mutability mutability = Mutability::Immutable);

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isDictionary() const { return kind() == Kind::Dictionary; }
  bool isObject() const { return kind() == Kind::Object; }
  bool isNumber() const { return kind() == Kind::Bool || kind() == Kind::Integer || kind() == Kind::Real; }

  // Each getter gives the empty value of its type when the kind differs.
  bool toBool() const;
  qint64 toInteger() const;  // also from Bool; not from Real
  double toReal() const;     // also from Integer and Bool
  QString toString() const;
  QByteArray toData() const;
  QUrl toUrl() const;
  QSizeF toSize() const;
  QPointF toPoint() const;
  QRectF toRect() const;
  ArchiveColor toColor() const;
  std::shared_ptr<Archivable> toObject() const;
  template <typename T>
  std::shared_ptr<T> toObjectOfClass() const {
    return std::dynamic_pointer_cast<T>(toObject());
  }
  const ArchiveArray& toArray() const;            // empty for other kinds
  const ArchiveDictionary& toDictionary() const;  // empty for other kinds
  Mutability mutability() const;                  // of an array or dictionary

  // The value stored under a string key of a dictionary; null when absent.
  ArchiveValue valueForKey(const QString& key) const;

  // What a shared array, dictionary or data value is, so a writer can store it once however often
  // it is reached: the container (or the bytes) that copies of one value share. Null for other kinds.
  const void* sharedIdentity() const;

  // Structural equality; objects compare by identity.
  friend bool operator==(const ArchiveValue& a, const ArchiveValue& b);

 private:
  struct Container {
    bool isDictionary = false;
    ArchiveArray items;
    ArchiveDictionary entries;
    Mutability mutability = Mutability::Immutable;
  };
  std::variant<std::monostate, bool, qint64, double, QString, QByteArray, QUrl,
               std::shared_ptr<const Container>, QSizeF, QPointF, QRectF, ArchiveColor,
               std::shared_ptr<Archivable>>
      m_value;
};

}  // namespace platform::archive
