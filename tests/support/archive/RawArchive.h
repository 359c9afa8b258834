#pragma once

// Keyed archives written byte by byte, for tests and benches that need what no writer makes: object
// numbers that share one place in the file, records with a million keys besides their own, texts of
// millions of characters shared by thousands of objects. Nothing here checks what it is given.
//
//   RawArchive archive;
//   const quint64 caption = archive.object(archive.caption(archive.captionParts()));
//   QByteArray bytes = archive.finish(archive.array({caption}));

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korva::test {

// A binary property list: each object's bytes once, under one or more object numbers. References and
// offsets take four bytes.
class RawPlist {
 public:
  using Number = quint32;

  Number add(QByteArray bytes);
  // Another number for the object `number` is, at the same place in the file.
  Number alias(Number number);
  Number ascii(const QByteArray& text);
  Number integer(qint64 value);
  Number uid(quint64 value);
  Number data(const QByteArray& bytes);
  Number array(const std::vector<Number>& items);
  Number dictionary(const std::vector<Number>& keys, const std::vector<Number>& values);

  QByteArray write(Number top) const;

 private:
  std::vector<QByteArray> m_objects;
  std::vector<size_t> m_placeOf;  // object number -> object
};

// A keyed archive on a RawPlist: objects go into $objects and are named by their index there. Records
// name other objects by reference (ref(index)) or hold plain values of the plist itself.
class RawArchive {
 public:
  using Number = RawPlist::Number;
  struct Entry {
    QByteArray key;
    Number value;  // a plist number: ref(index), or a plain value such as plist.integer(2)
  };
  // The objects a caption names: captionParts() makes a set, and tests replace one or another.
  struct CaptionParts {
    quint64 dimensions, duration, text, animation, start, end, font, color, position;
  };

  RawPlist plist;

  RawArchive();

  // Adds an object to $objects; its index there.
  quint64 object(Number number);
  // A reference to the object at `index` of $objects.
  Number ref(quint64 index);
  // A record of class `name` with `entries`, after `junk` keys, each with `junkValue`.
  Number record(const QByteArray& name, const std::vector<Entry>& entries,
                const std::vector<Number>& junk = {}, Number junkValue = 0);
  // `count` distinct keys that no class reads.
  std::vector<Number> junkKeys(quint64 count);

  // Objects added to $objects; their index there.
  quint64 text(const QByteArray& ascii);
  quint64 array(const std::vector<quint64>& items);
  quint64 mediaTime(qint64 value, qint64 scale, const std::vector<Number>& junk = {});
  quint64 color(const QByteArray& components);
  quint64 url(const QByteArray& address);
  quint64 editParameters(quint64 captions);
  CaptionParts captionParts();
  Number caption(const CaptionParts& parts, const std::vector<Number>& junk = {});
  Number recording(quint64 url, quint64 editParameters);

  // The archive whose root is the object at `root`.
  QByteArray finish(quint64 root);

 private:
  Number key(const QByteArray& name);
  quint64 classOf(const QByteArray& name);

  std::vector<Number> m_objects;
  std::unordered_map<quint64, Number> m_refs;
  std::map<QByteArray, Number> m_keys;
  std::map<QByteArray, quint64> m_classes;
  std::vector<quint64> m_timeNames;
};

}  // namespace korva::test
