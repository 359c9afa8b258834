#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace korva::test {

// Catches the web addresses (http and https) the program hands to the desktop, instead of starting a
// browser, for as long as it exists.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  UrlCatcher();
  ~UrlCatcher() override;

  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url);
};

}  // namespace korva::test
