#pragma once

#include "platform/http/HttpTypes.h"

#include <QUrl>

namespace platform::http {

// A client for one service endpoint. Every request is https with the peer's certificate verified;
// redirects are followed as `Options::redirects` allows (by default only within the request's own
// origin; any other ends the request with a Redirect error). Within the origin a 307 or 308 sends the
// request again with the same method and a body made anew; 301, 302 and 303 go on with a GET. A
// request runs in the background and its completion is called exactly once on the main queue, never
// before the call that started it has returned.
class Client {
 public:
  // Paths are resolved below `baseURL`'s path ("gifs" on https://h/v1/user/ is https://h/v1/user/gifs).
  explicit Client(QUrl baseURL, Options options = {});

  // multipart/form-data POST: one part per parameter, then the file part when there is one, streamed
  // from disk with the request's Content-Length. The reply must be 2xx with a JSON content type.
  // A cancelled request is aborted and never completes.
  void postMultipart(const QString& path, const Parameters& parameters, const std::optional<FilePart>& file,
                     Progress progress, JsonCompletion completion,
                     CancellationPtr cancellation = nullptr) const;

  // GET with the parameters as a percent-encoded query. The reply must be 2xx with a JSON content type.
  void getJson(const QString& path, const Parameters& parameters, JsonCompletion completion) const;

  // GET of a whole body of any type (an image), at most `options.maxReplyBytes` long.
  static void getData(const QUrl& url, const Options& options, DataCompletion completion);

  QUrl urlForPath(const QString& path) const;

  static Parameters sortedParameters(Parameters parameters);
  static QString percentEncodedQuery(const Parameters& parameters);
  // A reply counts as JSON for application/json, text/json and text/javascript.
  static bool isJsonContentType(const QByteArray& contentTypeHeader);

 private:
  QUrl m_baseURL;
  Options m_options;
};

}  // namespace platform::http
