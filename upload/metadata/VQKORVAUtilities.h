#pragma once

#include <QString>
#include <QUrl>

// The link forms of an uploaded GIF, from the id the service returns. The web site's and the media
// server's addresses come from the service settings ("web/siteURL", "web/mediaURL"). Each link is
// the prefix, the id and the suffix joined as text; an empty URL when that is not a valid address,
// or when the id holds anything outside the service's id alphabet (the links end up inside the
// queries of share addresses, where "&" or "=" would add parameters of their own).
struct VQKORVAUtilities {
  // Letters, digits, "-" and "_", at least one: the characters of the service's GIF ids.
  static bool isValidGIFID(const QString& gifID);

  static QUrl getGIFDetailURL(const QString& gifID);
  static QUrl getMediaURL(const QString& gifID);
  static QUrl getTumblrMediaURL(const QString& gifID);

  // The same forms over explicit addresses (scheme and host, no path).
  static QUrl gifDetailURL(const QUrl& siteURL, const QString& gifID);
  static QUrl mediaURL(const QUrl& mediaServerURL, const QString& gifID, const QString& fileName);
  // Prefix + text as one address, or an empty URL when the text is not a valid address.
  static QUrl joinedURL(const QUrl& address, const QString& rest);
};
