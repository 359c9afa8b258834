#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

// One running copy per user: two copies would each rewrite the library archive from their own list
// and delete each other's movies. The first copy holds a lock and listens on a local socket in the
// user's runtime folder; a later copy finds the lock held, tells the first one to come forward and
// exits.
class VQSingleInstance : public QObject {
  Q_OBJECT

 public:
  // `folder` holds the lock and the socket; empty uses the user's runtime folder.
  explicit VQSingleInstance(QString folder = QString(), QObject* parent = nullptr);
  ~VQSingleInstance() override;

  // True when this copy is now the running one; `activate` then runs each time a later copy starts.
  bool claim(std::function<void()> activate);
  // Tells the running copy to come forward. False when it could not be reached.
  bool handOver();

 private:
  QString m_folder;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
  std::function<void()> m_activate;
};
