#pragma once

#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/ClassRegistry.h"

#include <plist/plist.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace platform::archive {

// The items of a plist array in order, found in one walk.
std::vector<plist_t> arrayItems(plist_t array);

// Rebuilds objects from the $objects list of one archive. Each object is built once and shared by
// every reference to it; an object that refers back to itself while being built, a reference out of
// range or nesting deeper than kMaxDepth is refused.
class ArchiveReader {
 public:
  static constexpr int kMaxDepth = 64;

  ArchiveReader(plist_t objects, const ClassRegistry& registry);

  // The object a reference node (a UID) points at. nullopt when the reference itself is damaged
  // (not a reference, out of range, a loop, too deep); a null value when the object it points at
  // could not be rebuilt (the reason is in problems()).
  std::optional<ArchiveValue> resolve(plist_t reference);

  const QStringList& problems() const { return m_problems; }
  void addProblem(const QString& problem) { m_problems.append(problem); }

 private:
  enum class State : unsigned char { New, Building, Built };

  std::optional<ArchiveValue> objectAt(quint64 index);
  ArchiveValue build(quint64 index, plist_t node);
  ArchiveValue buildFromRecord(quint64 index, plist_t record);
  std::optional<ArchiveValue> builtin(const QString& name, ArchiveDecoder& decoder);
  std::optional<ArchiveArray> referenceList(ArchiveDecoder& decoder, const QString& key);

  // The $objects list, indexed once: libplist finds an array's item by walking the list from its
  // start, which made every reference cost time in proportion to the archive's size.
  std::vector<plist_t> m_objects;
  quint64 m_count;
  const ClassRegistry& m_registry;
  std::vector<State> m_state;
  std::vector<ArchiveValue> m_built;
  int m_depth = 0;
  QStringList m_problems;
};

}  // namespace platform::archive
