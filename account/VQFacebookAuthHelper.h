#pragma once

#include "account/VQKORVAAPIHelper.h"

#include <QString>
#include <QUrl>

// Facebook's part of the sign-in: the authorize address of the implicit OAuth flow, the access
// token from the redirect's fragment, and the Graph reply "me". Addresses and the client id are
// service settings ("facebook/authorizeURL", "facebook/redirectURL", "facebook/graphURL",
// "facebook/clientId").
class VQFacebookAuthHelper {
 public:
  static VQFacebookAuthHelper& getCurrentInstance();

  // authorize?client_id=..&scope=email&redirect_uri=..&type=user_agent&display=popup, values as they stand.
  static QUrl getFacebookLoginURL();
  // The fragment's "access_token", or an empty string.
  static QString parseFacebookAccessTokenFromURL(const QUrl& url);
  // Whether `url` is the configured redirect address: same scheme, host, port and path (query and
  // fragment aside; no path at all is the root "/"). Only that page may hand over a token.
  static bool isRedirectURL(const QUrl& url);

  // GET "me" on the Graph API with the one query parameter "access_token".
  void getFacebookInfoWithAccessToken(const QString& accessToken, VQKORVAAPIHelper::Completion completion);

  static QJsonObject formatResponseObject(const QJsonValue& value) {
    return VQKORVAAPIHelper::formatResponseObject(value);
  }

 private:
  VQFacebookAuthHelper() = default;
};
