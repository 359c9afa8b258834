#pragma once

#include "platform/http/HttpTypes.h"

#include <QString>
#include <QUrl>

#include <optional>

// The service settings as the account layer reads them: addresses and keys by name, and the HTTP
// options every request to the service uses (the authorities the settings add to the trusted ones).
namespace korva::account {

QUrl serviceURL(const QString& key);
// A Configuration error naming the setting when no usable address stands under `key`; none otherwise.
std::optional<platform::http::Error> configurationError(const QString& key);
QString serviceString(const QString& key);
platform::http::Options serviceHttpOptions();

}  // namespace korva::account
