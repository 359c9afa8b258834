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

namespace {

// The id as it goes into an address: percent-encoded, though an id of the service's alphabet has
// nothing to encode; empty for any other id.
QString encodedID(const QString& gifID) {
  if (!VQKORVAUtilities::isValidGIFID(gifID)) {
    return {};
  }
  return QString::fromLatin1(QUrl::toPercentEncoding(gifID));
}

}  // namespace

bool VQKORVAUtilities::isValidGIFID(const QString& gifID) {
  if (gifID.isEmpty()) {
    return false;
  }
  for (const QChar c : gifID) {
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    const bool digit = u >= u'0' && u <= u'9';
    if (!letter && !digit && u != u'-' && u != u'_') {
      return false;
    }
  }
  return true;
}

QUrl VQKORVAUtilities::gifDetailURL(const QUrl& siteURL, const QString& gifID) {
  const QString id = encodedID(gifID);
  return id.isEmpty() ? QUrl() : joinedURL(siteURL, QStringLiteral("/gifs/") + id);
}

QUrl VQKORVAUtilities::mediaURL(const QUrl& mediaServerURL, const QString& gifID, const QString& fileName) {
  const QString id = encodedID(gifID);
  return id.isEmpty()
             ? QUrl()
             : joinedURL(mediaServerURL, QStringLiteral("/media/") + id + QLatin1Char('/') + fileName);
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
