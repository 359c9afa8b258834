#include "account/VQKORVAAPIHelper.h"

#include "account/KORVAServiceOptions.h"
#include "account/VQFacebookAuthHelper.h"
#include "app/core/VQUserSettings.h"
#include "platform/core/SingleInstance.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/http/HttpClient.h"
#include "upload/metadata/VQKORVAMetadata.h"

namespace {

platform::SingleInstance<VQKORVAAPIHelper> g_apiHelper;

const QString kUserEndpointKey = QStringLiteral("api/userEndpoint");
const QString kUploadEndpointKey = QStringLiteral("api/uploadEndpoint");
const QString kAppKeyKey = QStringLiteral("api/appKey");

// Logins and the profile are small exchanges a person waits for: a short deadline. An upload moves a
// movie of many megabytes over what may be a slow line: it fails when no byte moves for a minute, or
// at the latest after half an hour.
platform::http::Options optionsFor(VQKORVAAPIHelper::RequestKind kind) {
  platform::http::Options options = korva::account::serviceHttpOptions();
  switch (kind) {
    case VQKORVAAPIHelper::RequestKind::Quick:
      options.inactivityTimeoutMs = 15 * 1000;
      options.totalTimeoutMs = 30 * 1000;
      break;
    case VQKORVAAPIHelper::RequestKind::Upload:
      options.inactivityTimeoutMs = 60 * 1000;
      options.totalTimeoutMs = 30 * 60 * 1000;
      break;
  }
  return options;
}

platform::http::Client userAPI() {
  return platform::http::Client(korva::account::serviceURL(kUserEndpointKey),
                                optionsFor(VQKORVAAPIHelper::RequestKind::Quick));
}

QString appKey() { return korva::account::serviceString(kAppKeyKey); }

// A request whose endpoint the settings do not give is not made: its completion gets a
// Configuration error naming the setting, later on the main queue like any other outcome.
bool refusedBySettings(const QString& endpointKey, const VQKORVAAPIHelper::Completion& completion) {
  std::optional<platform::http::Error> error = korva::account::configurationError(endpointKey);
  if (!error) {
    return false;
  }
  platform::dispatch::mainQueue().async([completion, error] {
    if (completion) {
      completion(std::nullopt, error);
    }
  });
  return true;
}

platform::http::JsonCompletion formatted(VQKORVAAPIHelper::Completion completion) {
  if (!completion) {
    return nullptr;
  }
  return [completion = std::move(completion)](std::optional<QJsonValue> reply,
                                              std::optional<platform::http::Error> error) {
    if (error || !reply) {
      completion(std::nullopt, error);
    } else {
      completion(VQKORVAAPIHelper::formatResponseObject(*reply), std::nullopt);
    }
  };
}

}  // namespace

VQKORVAAPIHelper& VQKORVAAPIHelper::getCurrentInstance() {
  return g_apiHelper.get([] { return std::unique_ptr<VQKORVAAPIHelper>(new VQKORVAAPIHelper()); });
}

QJsonObject VQKORVAAPIHelper::formatResponseObject(const QJsonValue& value) {
  if (value.isObject()) {
    return value.toObject();
  }
  return QJsonObject{{QStringLiteral("response"), value}};
}

platform::http::Parameters VQKORVAAPIHelper::uploadParameters(const VQKORVAMetadata& metadata,
                                                              const QString& key, const QString& accessToken,
                                                              bool isStaff) {
  QString tags = QString::fromLatin1(kSourceTag);
  if (!metadata.tags().isEmpty()) {
    tags += QLatin1Char(',') + metadata.tags();
  }
  platform::http::Parameters parameters = {
      {QStringLiteral("api_key"), key},
      {QStringLiteral("tags"), tags},
      {QStringLiteral("source_post_url"), metadata.sourceURLString()},
      {QStringLiteral("rating"), metadata.ratingString()},
      {QStringLiteral("video_max_duration"), QStringLiteral("30")},
  };
  if (!accessToken.isEmpty()) {
    parameters.append({QStringLiteral("access_token"), accessToken});
    if (isStaff) {
      parameters.append({QStringLiteral("username"), metadata.username()});
      parameters.append({QStringLiteral("channel_id"), metadata.channelID()});
      parameters.append(
          {QStringLiteral("is_hidden"), metadata.isHidden() ? QStringLiteral("1") : QStringLiteral("0")});
    }
  }
  return parameters;
}

void VQKORVAAPIHelper::uploadFileAtURL(const QUrl& fileURL, const VQKORVAMetadata& metadata,
                                       Progress progress, Completion completion,
                                       platform::http::CancellationPtr cancellation) {
  const VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  const QString token = settings.korvaAccessToken();
  const bool loggedIn = !token.isEmpty();
  if (refusedBySettings(loggedIn ? kUserEndpointKey : kUploadEndpointKey, completion)) {
    return;
  }
  const platform::http::Parameters parameters =
      uploadParameters(metadata, appKey(), token, loggedIn && settings.isKORVAStaff());
  const platform::http::Client client(
      korva::account::serviceURL(loggedIn ? kUserEndpointKey : kUploadEndpointKey),
      optionsFor(RequestKind::Upload));
  const platform::http::FilePart file{QStringLiteral("file"), QStringLiteral("file.mp4"),
                                      QStringLiteral("image/mp4"), fileURL.toLocalFile()};
  client.postMultipart(loggedIn ? QStringLiteral("gifs") : QStringLiteral("upload"), parameters, file,
                       std::move(progress), formatted(std::move(completion)), std::move(cancellation));
}

void VQKORVAAPIHelper::loginWithEmail(const QString& email, const QString& password, Completion completion) {
  if (refusedBySettings(kUserEndpointKey, completion)) {
    return;
  }
  userAPI().postMultipart(QStringLiteral("login"),
                          {{QStringLiteral("api_key"), appKey()},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("password"), password}},
                          std::nullopt, nullptr, formatted(std::move(completion)));
}

void VQKORVAAPIHelper::loginWithFacebookAccessToken(const QString& facebookAccessToken,
                                                    Completion completion) {
  if (refusedBySettings(kUserEndpointKey, completion)) {
    return;
  }
  VQFacebookAuthHelper::getCurrentInstance().getFacebookInfoWithAccessToken(
      facebookAccessToken,
      [facebookAccessToken, completion = std::move(completion)](const Reply& me, const Error& error) mutable {
        const QJsonValue id = me ? me->value(QStringLiteral("id")) : QJsonValue();
        if (error || !id.isString() || id.toString().isEmpty()) {
          if (!completion) {
            return;
          }
          if (error) {
            completion(std::nullopt, error);
          } else {
            // A reply without an id is still a failure; say so rather than complete empty-handed.
            platform::http::Error missing;
            missing.kind = platform::http::Error::Kind::Parse;
            missing.message = QStringLiteral("Facebook did not name the account.");
            completion(std::nullopt, missing);
          }
          return;
        }
        userAPI().postMultipart(QStringLiteral("login/facebook"),
                                {{QStringLiteral("api_key"), appKey()},
                                 {QStringLiteral("facebook_id"), id.toString()},
                                 {QStringLiteral("facebook_access_token"), facebookAccessToken}},
                                std::nullopt, nullptr, formatted(std::move(completion)));
      });
}

void VQKORVAAPIHelper::getProfileInfoWithAccessToken(const QString& accessToken, Completion completion) {
  if (refusedBySettings(kUserEndpointKey, completion)) {
    return;
  }
  userAPI().getJson(QStringLiteral("profile"),
                    {{QStringLiteral("api_key"), appKey()}, {QStringLiteral("access_token"), accessToken}},
                    formatted(std::move(completion)));
}
