#pragma once

#include "platform/hotkey/KeyCombination.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace platform::hotkey {

// System-wide hot keys: a key combination grabbed on the root window of the display, whatever
// application has the keyboard focus. A press runs its action on the main thread.
//
// X11 backend: a connection of its own to $DISPLAY, read through a socket notifier on the main
// thread. Each combination is grabbed with and without Caps Lock and Num Lock, so those locks do not
// stop it. Without a display the service is unavailable and says why.
// Main thread only.
class HotKeyService : public QObject {
  Q_OBJECT
 public:
  enum class Status { Registered, Unavailable, TakenByAnotherProgram, InvalidKey };

  static HotKeyService& shared();

  HotKeyService();
  ~HotKeyService() override;

  bool isAvailable() const;
  // Why the service is unavailable; empty when it is available.
  QString unavailableReason() const;

  // Grabs the combination for the name, releasing what the name held before. On any status but
  // Registered the name holds nothing afterwards.
  Status registerHotKey(const QString& name, const KeyCombination& combination, std::function<void()> action);
  // Releases the name's grab, if any.
  void unregisterHotKey(const QString& name);
  // Whether the name holds a grab now.
  bool isRegistered(const QString& name) const;

 private:
  class Backend;
  std::unique_ptr<Backend> m_backend;
};

}  // namespace platform::hotkey
