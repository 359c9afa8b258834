#pragma once

#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveMediaTime.h"
#include "platform/archive/ArchiveReadLimits.h"
#include "platform/archive/ArchiveValue.h"
#include "platform/archive/BinaryPlistReader.h"
#include "platform/archive/ClassRegistry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::archive {

// Rebuilds objects from the $objects list of one archive. Each stored object is built once and shared
// by every reference to it (objects at one place in the file are one object, whatever their numbers);
// an object that refers back to itself while being built, a reference out of range or nesting deeper
// than kMaxDepth is refused.
//
// What one archive can make is bounded (ArchiveReadLimits), whatever its references, and reading it
// takes time in proportion to the file: nothing is read twice for being referred to twice (a media
// time named by many objects is worked out once, a record's keys are looked up through an index).
// With the default limits that is some hundreds of megabytes at most (bench_library_load measures the
// worst), where the largest library the program can write (just under 64 MiB: 8,000 clips with 14
// captions each) takes about half the objects and an eighth of the items, and no archive under the
// file cap can copy more text than its file holds. An archive past any limit is refused whole
// (exhausted()).
class ArchiveReader {
 public:
  using Object = BinaryPlistReader::Object;
  static constexpr int kMaxDepth = 64;
  // Names of a stored class chain read: no class of ours has more than a few.
  static constexpr quint64 kMaxClassChain = 64;
  // Problems listed one by one; the rest are counted in one last line.
  static constexpr int kMaxProblems = 1000;
  // Characters of one problem kept (a stored name or text in it is quoted: ArchiveDecoder::quoted).
  static constexpr qsizetype kMaxProblemLength = 1000;

  ArchiveReader(const BinaryPlistReader& list, Object objects, const ClassRegistry& registry,
                const ArchiveReadLimits& limits = {});

  const BinaryPlistReader& list() const { return m_list; }

  // The object a reference (a UID object of the list) points at. nullopt when the reference itself
  // is damaged (not a reference, out of range, a loop, too deep); a null value when the object it
  // points at could not be rebuilt (the reason is in problems()).
  std::optional<ArchiveValue> resolve(Object reference);

  // A media time stored in its usual form (a dictionary of four plain integers) at `index`, read
  // without building the dictionary; nullopt when it is stored any other way. Worked out once for each
  // stored object.
  std::optional<ArchiveMediaTime> plainMediaTime(quint64 index);

  // What a derivation made of the object at `index` (ArchiveDecoder::decodeDerived), once it did.
  std::optional<ArchiveValue> derived(quint64 index, ArchiveDecoder::Derivation derivation) const;
  void rememberDerived(quint64 index, ArchiveDecoder::Derivation derivation, ArchiveValue value);

  // Counts `count` items of a list that an object goes through (a list shared by many objects is gone
  // through once by each) against the bound on items; false once past it.
  bool spendListItems(quint64 count) { return spend(m_elements, count, m_limits.maxElements); }

  // Whether the archive asked for more than its limits allow: what was built is incomplete.
  bool exhausted() const { return m_exhausted; }
  QStringList problems() const;
  void addProblem(const QString& problem);

 private:
  enum class State : unsigned char { Building, Built };
  struct Slot {
    State state = State::Building;
    ArchiveValue value;
  };
  struct ClassInfo {
    bool valid = false;
    QString name;
    // How its objects are read: as this value class, else by this factory, else not at all.
    QString valueClass;
    ClassRegistry::Factory factory;
  };

  std::optional<ArchiveValue> objectAt(quint64 index);
  ArchiveValue build(quint64 index, Object node);
  ArchiveValue buildFromRecord(quint64 index, Object record);
  const ClassInfo& classOf(Object record);
  static bool isValueClass(const QString& name);
  std::optional<ArchiveValue> builtin(const QString& name, ArchiveDecoder& decoder);
  std::optional<ArchiveArray> referenceList(ArchiveDecoder& decoder, const QString& key);
  std::optional<Object> storedObject(quint64 index) const;
  quint64 placeOf(Object object) const;
  std::optional<ArchiveMediaTime> readPlainMediaTime(Object record);
  bool spend(quint64& used, quint64 amount, quint64 limit);
  // A copy of a string or data object, counted against maxCopiedBytes (empty once past it).
  QString text(Object node);
  QByteArray bytes(Object node);

  const BinaryPlistReader& m_list;
  Object m_objects;
  quint64 m_count;
  const ClassRegistry& m_registry;
  ArchiveReadLimits m_limits;
  // By the place in the file of the list's object, not the archive's index: indices that share one
  // stored object share what was built from it, so no object is built twice.
  std::unordered_map<quint64, Slot> m_slots;
  std::unordered_map<quint64, ClassInfo> m_classes;
  std::unordered_map<quint64, std::optional<ArchiveMediaTime>> m_plainTimes;
  std::unordered_map<quint64, std::vector<std::pair<ArchiveDecoder::Derivation, ArchiveValue>>> m_derived;
  int m_depth = 0;
  quint64 m_built = 0;
  quint64 m_elements = 0;
  quint64 m_copied = 0;
  bool m_exhausted = false;
  QStringList m_problems;
  qsizetype m_problemsLeftOut = 0;
};

}  // namespace platform::archive
