#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

namespace platform::notify {

struct Notification {
  QString name;
  const void* object = nullptr;  // the poster, compared by identity only
  QVariantMap userInfo;
};

using Handler = std::function<void(const Notification&)>;

// Broadcasts named notifications. Posting never delivers at once: every notification is queued onto
// the main queue and handed to the observers registered for its name when it runs there. An observer
// is a QObject; its registrations end when it is destroyed.
class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();

  // `object` filters by poster when not null.
  void addObserver(QObject* observer, const QString& name, Handler handler, const void* object = nullptr);
  void removeObserver(QObject* observer);
  void removeObserver(QObject* observer, const QString& name);

  // Safe from any thread.
  void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

 private:
  struct Entry {
    QPointer<QObject> observer;
    QString name;
    const void* object;
    Handler handler;
    quint64 id;
  };
  void deliver(const Notification& notification);

  std::mutex m_mutex;
  std::vector<Entry> m_entries;
  quint64 m_nextId = 1;
};

}  // namespace platform::notify
