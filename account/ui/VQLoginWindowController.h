#pragma once

#include "account/VQFacebookLoginWindowController.h"
#include "account/VQFacebookLoginWindowControllerDelegate.h"
#include "platform/http/HttpError.h"
#include "ui/button/VQKORVAButtonDelegate.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class VQKORVAButton;
class VQSheetHostWindow;

// The login sheet's window (interface file "VQLoginWindow"): a frameless dialog that takes typing.
class VQLoginWindow : public QDialog {
  Q_OBJECT

 public:
  explicit VQLoginWindow(QWidget* parent = nullptr);

  QLabel* logo = nullptr;
  QLineEdit* emailField = nullptr;
  QLineEdit* passwordField = nullptr;
  VQKORVAButton* loginButton = nullptr;
  VQKORVAButton* loginWithFacebookButton = nullptr;
  QPushButton* signupButton = nullptr;
  QPushButton* forgotPasswordButton = nullptr;
  VQKORVAButton* cancelButton = nullptr;
  QLabel* messageLabel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Runs the login sheet on one window: log in to KORVA with e-mail and password or through Facebook,
// or open the service's sign-up and password-reset pages. The sheet closes once the session has
// the user's profile; a wrong login reads "INCORRECT" on the login button for two seconds.
//
// Made for the window it is shown on (which owns it) and begun as often as needed:
//   auto* login = new VQLoginWindowController(window);
//   login->beginSheet([](bool loggedIn) { ... });
// The typed e-mail address and the Facebook sign-in window are kept from one showing to the next.
class VQLoginWindowController : public QObject,
                                private VQKORVAButtonDelegate,
                                private VQFacebookLoginWindowControllerDelegate {
  Q_OBJECT

 public:
  static constexpr int kIncorrectMilliseconds = 2000;

  explicit VQLoginWindowController(VQSheetHostWindow* parentWindow);
  ~VQLoginWindowController() override;

  // Shows the sheet on the parent window. `completion` runs when it closes, with whether the user is
  // logged in by then. False (and no completion) while the window carries another sheet.
  bool beginSheet(std::function<void(bool loggedIn)> completion = {});
  // Closes the sheet if it is shown (as Cancel does).
  void endSheet();

  // The sheet's window and its parts while it is shown; null otherwise.
  VQLoginWindow* window() const { return m_window; }
  QLabel* logo() const;
  QLineEdit* emailField() const;
  QLineEdit* passwordField() const;
  VQKORVAButton* loginButton() const;
  VQKORVAButton* loginWithFacebookButton() const;
  QPushButton* signupButton() const;
  QPushButton* forgotPasswordButton() const;
  VQKORVAButton* cancelButton() const;
  // Shows why a granted login could not be completed (the profile could not be had).
  QLabel* messageLabel() const;

  // Made on the first Facebook login and kept.
  VQFacebookLoginWindowController* fbLoginWindowController() const { return m_fbLoginWindowController; }

 private:
  void KORVAButtonClicked(VQKORVAButton* button) override;
  void facebookLoginWindowController(VQFacebookLoginWindowController* controller,
                                     const QString& didAuthenticateWithAccessToken) override;

  void windowDidLoad();
  void loginButtonClicked();
  void loginWithFacebookButtonClicked();
  void signupButtonClicked();
  void forgotPasswordButtonClicked();
  void loginWithAccessToken(const QString& token, VQKORVAButton* button);
  void showLoginIncorrect();
  void showMessage(const QString& text);
  // A request that could not be made for the settings: the reason in the message line.
  void showSettingsProblem(const platform::http::Error& error);

  QPointer<VQSheetHostWindow> m_parentWindow;
  QPointer<VQLoginWindow> m_window;
  QPointer<VQFacebookLoginWindowController> m_fbLoginWindowController;
  QString m_emailText;
};
