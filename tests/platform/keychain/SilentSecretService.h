#pragma once

#include "tests/support/ChildProcess.h"

#include <QString>

#include <atomic>
#include <memory>

class QDBusVirtualObject;

namespace korva::test {

// A D-Bus session bus of the test's own (a bus daemon that starts no services), on which a Secret
// Service can be made to appear that takes every call and never answers: what a program sees while the
// desktop's key ring waits on a password prompt nobody answers. Programs reach it through
// DBUS_SESSION_BUS_ADDRESS = address().
class SilentSecretService {
 public:
  SilentSecretService();
  ~SilentSecretService();
  SilentSecretService(const SilentSecretService&) = delete;
  SilentSecretService& operator=(const SilentSecretService&) = delete;

  // Whether the bus runs; address() is empty otherwise.
  bool started() const { return !m_address.isEmpty(); }
  QString address() const { return m_address; }

  // Takes the Secret Service's name: from now on calls to the store go unanswered. False when the
  // name could not be taken.
  bool appear();
  // Leaves the bus: the bus answers every call still waiting with an error at once.
  void leave();
  // How many calls it has taken; any thread may ask.
  int callsTaken() const { return m_calls->load(); }

 private:
  ChildProcess m_bus;
  QString m_address;
  QString m_connectionName;
  std::shared_ptr<std::atomic<int>> m_calls = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<QDBusVirtualObject> m_object;
};

}  // namespace korva::test
