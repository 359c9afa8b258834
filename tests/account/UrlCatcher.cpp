#include "tests/account/UrlCatcher.h"

#include <QDesktopServices>

namespace korva::test {

UrlCatcher::UrlCatcher() {
  QDesktopServices::setUrlHandler("https", this, "open");
  QDesktopServices::setUrlHandler("http", this, "open");
}

UrlCatcher::~UrlCatcher() {
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
}

void UrlCatcher::open(const QUrl& url) { opened << url; }

}  // namespace korva::test

#include "moc_UrlCatcher.cpp"
