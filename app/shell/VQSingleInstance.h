#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;

// One running copy per user: two copies would each rewrite the library archive from their own list
// and delete each other's movies. The first copy holds a lock and listens on a local socket in the
// user's runtime folder; a later copy finds the lock held, tells the first one to come forward and
// exits. A copy that is quitting takes no more hand-overs: a copy started meanwhile waits for it to end
// and then runs in its place.
class VQSingleInstance : public QObject {
  Q_OBJECT

 public:
  // How long a start waits for a running copy that is quitting to end: longer than a quit waits for
  // the work it stops (exports, the secret store).
  static constexpr std::chrono::milliseconds kQuittingCopyWait{30000};

  enum class Start {
    Run,         // this copy is the running one now
    HandedOver,  // the running copy was told to come forward; this one ends
    Failed,      // the running copy could not be reached, and did not end in time
  };

  // `folder` holds the lock and the socket; empty uses the user's runtime folder.
  explicit VQSingleInstance(QString folder = QString(), QObject* parent = nullptr);
  ~VQSingleInstance() override;

  // Makes this copy the running one, or hands over to the running copy. `activate` runs each time a
  // later copy starts while this one runs.
  Start start(std::function<void()> activate);
  // For a quit that is going ahead: later copies are told so instead of being handed over, and wait
  // until this one has ended (the lock goes with this object).
  void stopHandOvers();

 private:
  enum class HandOver {
    Accepted,  // the running copy comes forward (or took the request without answering)
    Quitting,  // it is quitting
    Unreachable,
  };

  QString path(const char* name) const;
  void listen();
  HandOver handOver() const;

  QString m_folder;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
  std::function<void()> m_activate;
};
