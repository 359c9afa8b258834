#pragma once

#include <QString>

namespace platform::http {

// Why a request failed. Messages never carry the request's address or body: queries and forms may
// hold access tokens.
struct Error {
  enum class Kind {
    InvalidRequest,  // not an https address, or a malformed one
    File,            // the file to upload could not be opened
    Transport,       // connection, time-out, protocol
    Tls,             // the server's certificate was not trusted
    Status,          // a status outside 200-299
    ContentType,     // a 2xx reply that is not JSON
    Parse,           // a JSON content type whose body does not parse
    TooLarge,        // the reply passed the size limit
    Redirect,        // the server sent the request on to another origin, which it may not follow
    Configuration,   // the service settings give no usable address for the request
  };
  Kind kind = Kind::Transport;
  int httpStatus = 0;  // 0 when no reply arrived
  QString message;

  QString localizedDescription() const { return message; }
};

}  // namespace platform::http
