#include "platform/notify/NotificationCenter.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace platform::notify {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler,
                                     const void* object) {
  if (!observer || !handler) {
    return;
  }
  std::lock_guard lock(m_mutex);
  const bool firstForObserver = std::none_of(m_entries.begin(), m_entries.end(),
                                             [observer](const Entry& e) { return e.observer == observer; });
  m_entries.push_back(Entry{observer, name, object, std::move(handler), m_nextId++});
  if (firstForObserver) {
    QObject::connect(
        observer, &QObject::destroyed, observer, [this, observer] { removeObserver(observer); },
        Qt::DirectConnection);
  }
}

void NotificationCenter::removeObserver(QObject* observer) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_entries,
                [observer](const Entry& e) { return e.observer.isNull() || e.observer == observer; });
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name) {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_entries, [&](const Entry& e) {
    return e.observer.isNull() || (e.observer == observer && e.name == name);
  });
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo) {
  Notification notification{name, object, userInfo};
  dispatch::mainQueue().async([this, notification] { deliver(notification); });
}

void NotificationCenter::deliver(const Notification& notification) {
  // Handlers run without the lock so they may add or remove observers; an observer removed by an
  // earlier handler of the same notification is skipped.
  std::vector<quint64> ids;
  {
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries) {
      if (!e.observer.isNull() && e.name == notification.name &&
          (!e.object || e.object == notification.object)) {
        ids.push_back(e.id);
      }
    }
  }
  for (quint64 id : ids) {
    Handler handler;
    {
      std::lock_guard lock(m_mutex);
      auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
      if (it == m_entries.end() || it->observer.isNull()) {
        continue;
      }
      handler = it->handler;
    }
    handler(notification);
  }
}

}  // namespace platform::notify
