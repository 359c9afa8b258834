#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <shared_mutex>

namespace platform::archive {

class Archivable;
class ArchiveDecoder;

// Maps the class names stored in archives to factories that rebuild the objects.
//
//   ClassRegistry::shared().registerClass(QStringLiteral("VQEditParameters"),
//   &VQEditParameters::initWithCoder);
//
// The archive's own value classes (arrays, dictionaries, strings, numbers, data, URLs, boxed
// geometry, colours) need no registration. An object whose stored class name is unknown is
// rebuilt by the first known name of its stored class chain; with none known it decodes as null
// and the archive lists the problem. Safe to use from several threads.
class ClassRegistry {
 public:
  // Returns the rebuilt object, or null when the record cannot make one.
  using Factory = std::function<std::shared_ptr<Archivable>(ArchiveDecoder&)>;

  ClassRegistry() = default;
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  // The process-wide registry that archives are read with by default.
  static ClassRegistry& shared();

  // Registers (or replaces) the factory for a stored class name.
  void registerClass(const QString& storedName, Factory factory);
  bool contains(const QString& storedName) const;

  // The factory for the stored name, else for the first name of the chain that has one; empty if none.
  Factory factoryFor(const QString& storedName, const QStringList& chain = {}) const;

 private:
  mutable std::shared_mutex m_mutex;
  QHash<QString, Factory> m_factories;
};

}  // namespace platform::archive
