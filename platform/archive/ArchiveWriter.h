#pragma once

#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ArchiveResult.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/PlistTree.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform::archive {

class Archivable;

// Builds the $objects list of one archive. Every object gets its index before its contents are
// written, so an object reached again (even from inside itself) is stored once. Arrays,
// dictionaries and data reached again through copies of one value are stored once too: a graph
// with many shared references (as a decoded archive is) keeps its size when it is written again.
class ArchiveWriter {
 public:
  ArchiveWriter();
  ArchiveResult<QByteArray> archive(const ArchiveValue& root);

  // Index in $objects of the value, appending it when it is not there yet.
  quint64 objectIndex(const ArchiveValue& value);
  quint64 stringIndex(const QString& text);
  PlistTree& tree() { return m_tree; }
  void setEntry(PlistTree::Node record, const QString& key, PlistTree::Node node);
  void setObjectEntry(PlistTree::Node record, const QString& key, const ArchiveValue& value);

 private:
  quint64 append(PlistTree::Node node);
  PlistTree::Node newRecord(const QString& className, const QStringList& chain, quint64& index);
  quint64 classIndex(const QString& className, const QStringList& chain);
  PlistTree::Node referenceArray(const ArchiveArray& items);

  PlistTree m_tree;
  std::vector<PlistTree::Node> m_objects;  // the records of $objects, in order
  QHash<const Archivable*, quint64> m_registered;
  QHash<const void*, quint64> m_shared;   // by ArchiveValue::sharedIdentity()
  std::vector<ArchiveValue> m_keptAlive;  // the values m_shared names, so their addresses stay theirs
  QHash<QString, quint64> m_strings;
  QHash<QString, quint64> m_classes;
};

}  // namespace platform::archive
