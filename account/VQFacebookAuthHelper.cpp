#include "account/VQFacebookAuthHelper.h"

#include "account/KORVAServiceOptions.h"
#include "app/core/VQUtilities.h"
#include "platform/core/SingleInstance.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"

namespace {
platform::SingleInstance<VQFacebookAuthHelper> g_facebookAuthHelper;
}

VQFacebookAuthHelper& VQFacebookAuthHelper::getCurrentInstance() {
  return g_facebookAuthHelper.get(
      [] { return std::unique_ptr<VQFacebookAuthHelper>(new VQFacebookAuthHelper()); });
}

QUrl VQFacebookAuthHelper::getFacebookLoginURL() {
  const QUrl authorize = korva::account::serviceURL(QStringLiteral("facebook/authorizeURL"));
  if (authorize.isEmpty()) {
    return {};
  }
  const QString text =
      authorize.toString(QUrl::FullyEncoded) +
      QStringLiteral("?client_id=%1&scope=%2&redirect_uri=%3&type=user_agent&display=popup")
          .arg(korva::account::serviceString(QStringLiteral("facebook/clientId")), QStringLiteral("email"),
               korva::account::serviceURL(QStringLiteral("facebook/redirectURL"))
                   .toString(QUrl::FullyEncoded));
  return QUrl(text);
}

QString VQFacebookAuthHelper::parseFacebookAccessTokenFromURL(const QUrl& url) {
  return VQUtilities::parseFragmentsFromURL(url).value(QStringLiteral("access_token"));
}

namespace {

// An address written without a path ("https://host") names the site's root, which a browser shows
// as "https://host/".
QString pathOf(const QUrl& url) {
  const QString path = url.path(QUrl::FullyEncoded);
  return path.isEmpty() ? QStringLiteral("/") : path;
}

}  // namespace

bool VQFacebookAuthHelper::isRedirectURL(const QUrl& url) {
  const QUrl redirect = korva::account::serviceURL(QStringLiteral("facebook/redirectURL"));
  if (redirect.isEmpty() || !url.isValid()) {
    return false;
  }
  return url.scheme() == redirect.scheme() && url.host().compare(redirect.host(), Qt::CaseInsensitive) == 0 &&
         url.port(443) == redirect.port(443) && pathOf(url) == pathOf(redirect);
}

void VQFacebookAuthHelper::getFacebookInfoWithAccessToken(const QString& accessToken,
                                                          VQKORVAAPIHelper::Completion completion) {
  if (std::optional<platform::http::Error> broken =
          korva::account::configurationError(QStringLiteral("facebook/graphURL"))) {
    platform::dispatch::mainQueue().async([completion = std::move(completion), broken] {
      if (completion) {
        completion(std::nullopt, broken);
      }
    });
    return;
  }
  const platform::http::Client graph(korva::account::serviceURL(QStringLiteral("facebook/graphURL")),
                                     korva::account::serviceHttpOptions());
  graph.getJson(QStringLiteral("me"), {{QStringLiteral("access_token"), accessToken}},
                [completion = std::move(completion)](std::optional<QJsonValue> reply,
                                                     std::optional<platform::http::Error> error) {
                  if (!completion) {
                    return;
                  }
                  if (error || !reply) {
                    completion(std::nullopt, error);
                  } else {
                    completion(formatResponseObject(*reply), std::nullopt);
                  }
                });
}
