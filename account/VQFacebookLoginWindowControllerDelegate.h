#pragma once

#include <QString>

class VQFacebookLoginWindowController;

// Told when the Facebook sign-in window has obtained an access token (the login sheet).
class VQFacebookLoginWindowControllerDelegate {
 public:
  virtual ~VQFacebookLoginWindowControllerDelegate() = default;
  virtual void facebookLoginWindowController(VQFacebookLoginWindowController* controller,
                                             const QString& didAuthenticateWithAccessToken) = 0;
};
