#pragma once

#include "platform/http/HttpError.h"
#include "platform/http/HttpTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class VQKORVAMetadata;

// Client of the KORVA web API: upload, e-mail login, Facebook login and profile. Holds no state:
// the session (token, staff flag) is read from the user settings when each request is built. One
// request per operation; its completion runs once on the main queue with the reply dictionary or
// an error. Main thread only.
class VQKORVAAPIHelper {
 public:
  using Reply = std::optional<QJsonObject>;
  using Error = std::optional<platform::http::Error>;
  using Completion = std::function<void(const Reply& reply, const Error& error)>;
  using Progress = std::function<void(float fraction)>;

  // Every request has a deadline that suits it and fails with the usual time-out error when it passes.
  enum class RequestKind {
    Quick,   // logins and the profile
    Upload,  // bounded by bytes sent going idle, and a generous total
  };

  // The tag every upload carries before the user's own.
  static constexpr const char* kSourceTag = "vadarizerero";

  static VQKORVAAPIHelper& getCurrentInstance();

  // Logged in: POST "gifs" on the user API with the token (and the staff fields for staff);
  // otherwise POST "upload" on the anonymous upload API. Progress is the fraction of the body sent.
  // A cancelled upload is aborted and never completes.
  void uploadFileAtURL(const QUrl& fileURL, const VQKORVAMetadata& metadata, Progress progress,
                       Completion completion, platform::http::CancellationPtr cancellation = nullptr);
  void loginWithEmail(const QString& email, const QString& password, Completion completion);
  // Asks the Graph API for "me" first; when that fails or has no "id", the service is not asked
  // and the completion gets the failure.
  void loginWithFacebookAccessToken(const QString& facebookAccessToken, Completion completion);
  void getProfileInfoWithAccessToken(const QString& accessToken, Completion completion);

  // A dictionary stays as it is; any other JSON value becomes {"response": value}.
  static QJsonObject formatResponseObject(const QJsonValue& value);

  // The upload's form fields for the given session (exposed for the upload sheet's tests).
  static platform::http::Parameters uploadParameters(const VQKORVAMetadata& metadata, const QString& appKey,
                                                     const QString& accessToken, bool isStaff);

 private:
  VQKORVAAPIHelper() = default;
};
