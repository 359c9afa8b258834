#pragma once

#include "platform/notify/NotificationCenter.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

namespace korva::test {

// Counts the notifications of one name that one object posts from now on, while it lives.
class NotificationCount : public QObject {
 public:
  NotificationCount(const char* name, const void* poster) {
    // Notifications are delivered from the main queue. One still queued from an object since gone,
    // that had the address `poster` now has, goes out first and is not counted.
    QCoreApplication::sendPostedEvents();
    platform::notify::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(name), [this](const platform::notify::Notification&) { ++count; }, poster);
  }
  int count = 0;
};

}  // namespace korva::test
