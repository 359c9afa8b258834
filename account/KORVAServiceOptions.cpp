#include "account/KORVAServiceOptions.h"

#include "platform/config/ServiceSettings.h"
#include "platform/http/TlsTrust.h"

namespace korva::account {

QUrl serviceURL(const QString& key) { return platform::config::ServiceSettings::shared().url(key); }

std::optional<platform::http::Error> configurationError(const QString& key) {
  if (!serviceURL(key).isEmpty()) {
    return std::nullopt;
  }
  platform::http::Error error;
  error.kind = platform::http::Error::Kind::Configuration;
  error.message = QStringLiteral("Broken service settings: %1.")
                      .arg(platform::config::ServiceSettings::shared().problemWith(key));
  return error;
}

QString serviceString(const QString& key) { return platform::config::ServiceSettings::shared().string(key); }

platform::http::Options serviceHttpOptions() {
  platform::http::Options options;
  options.extraCaCertificates = platform::config::ServiceSettings::shared().extraCaCertificates();
  // Pages of the same services shown in the embedded browser are checked against the same roots.
  platform::http::trustCaCertificates(options.extraCaCertificates);
  return options;
}

}  // namespace korva::account
