/*
 * Holds the stored-name-to-factory table behind one shared mutex: registration takes it
 * exclusively while look-ups share it, so readers on several threads run together.
 */
#include "platform/archive/ClassRegistry.h"

#include <mutex>

namespace platform::archive {

ClassRegistry& ClassRegistry::shared() {
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::registerClass(const QString& storedName, Factory factory) {
  std::unique_lock lock(m_mutex);
  m_factories.insert(storedName, std::move(factory));
}

bool ClassRegistry::contains(const QString& storedName) const {
  std::shared_lock lock(m_mutex);
  return m_factories.contains(storedName);
}

ClassRegistry::Factory ClassRegistry::factoryFor(const QString& storedName, const QStringList& chain) const {
  std::shared_lock lock(m_mutex);
  // The stored name always wins; only if it has no factory is each chain name tried, in chain
  // order, and the first hit returned.
  if (auto it = m_factories.constFind(storedName); it != m_factories.cend()) return *it;
  for (const QString& name : chain) {
    if (auto it = m_factories.constFind(name); it != m_factories.cend()) return *it;
  }
  return {};
}

}  // namespace platform::archive
