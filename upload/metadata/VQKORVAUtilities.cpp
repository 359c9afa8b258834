#include "upload/metadata/VQKORVAUtilities.h"

#include "platform/config/ServiceSettings.h"

QUrl VQKORVAUtilities::joinedURL(const QUrl& address, const QString& rest) {
  if (address.isEmpty()) {
    return {};
  }
  QString prefix = address.toString(QUrl::FullyEncoded);
  while (prefix.endsWith(QLatin1Char('/'))) {
    prefix.chop(1);
  }
  const QUrl url(prefix + rest, QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

QUrl VQKORVAUtilities::gifDetailURL(const QUrl& siteURL, const QString& gifID) {
  return joinedURL(siteURL, QStringLiteral("/gifs/") + gifID);
}

QUrl VQKORVAUtilities::mediaURL(const QUrl& mediaServerURL, const QString& gifID, const QString& fileName) {
  return joinedURL(mediaServerURL, QStringLiteral("/media/") + gifID + QLatin1Char('/') + fileName);
}

QUrl VQKORVAUtilities::getGIFDetailURL(const QString& gifID) {
  return gifDetailURL(platform::config::ServiceSettings::shared().url(QStringLiteral("web/siteURL")), gifID);
}

QUrl VQKORVAUtilities::getMediaURL(const QString& gifID) {
  return mediaURL(platform::config::ServiceSettings::shared().url(QStringLiteral("web/mediaURL")), gifID,
                  QStringLiteral("korva.gif"));
}

QUrl VQKORVAUtilities::getTumblrMediaURL(const QString& gifID) {
  return mediaURL(platform::config::ServiceSettings::shared().url(QStringLiteral("web/mediaURL")), gifID,
                  QStringLiteral("korva-tumblr.gif"));
}
