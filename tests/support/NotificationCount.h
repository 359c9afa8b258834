#pragma once

#include "platform/notify/NotificationCenter.h"

#include <QObject>
#include <QString>

namespace korva::test {

// Counts the notifications of one name that one object posts, while it lives.
class NotificationCount : public QObject {
 public:
  NotificationCount(const char* name, const void* poster) {
    platform::notify::NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(name), [this](const platform::notify::Notification&) { ++count; }, poster);
  }
  int count = 0;
};

}  // namespace korva::test
