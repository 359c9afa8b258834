/*
 * Runs the login sheet. beginSheet makes a fresh window each time, windowDidLoad styles and wires
 * it, and the host window shows it; on close the typed e-mail is kept and m_window cleared. The
 * e-mail and Facebook routes both end in loginWithAccessToken, which asks the session to check the
 * token and closes the sheet once the profile loads. Each reply holds a QPointer guard and, where
 * it matters, compares against the window it began for. A closed sheet or destroyed controller
 * gets no updates, yet a granted token still logs in.
 */
#include "account/ui/VQLoginWindowController.h"

#include "account/KORVAServiceOptions.h"
#include "account/VQFacebookLoginWindowController.h"
#include "account/VQKORVAAPIHelper.h"
#include "account/VQUserSettingsKORVASession.h"
#include "app/core/VQUtilities.h"
#include "ui/button/Customizable.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/windows/VQSheetHostWindow.h"
#include "upload/metadata/VQKORVAUtilities.h"

#include "ui_VQLoginWindow.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {

// Takes data.access_token from the reply. An error, no reply or a missing field all give an empty
// string, which callers treat as a refusal.
QString grantedToken(const VQKORVAAPIHelper::Reply& reply, const VQKORVAAPIHelper::Error& error) {
  if (error || !reply) {
    return {};
  }
  return reply->value(QStringLiteral("data")).toObject().value(QStringLiteral("access_token")).toString();
}

// Joins a path such as "/join" to the configured site address; with no site address configured,
// nothing opens.
void openSitePage(const QString& page) {
  const QUrl site = korva::account::serviceURL(QStringLiteral("web/siteURL"));
  if (!site.isEmpty()) {
    VQUtilities::openBrowserWithURL(VQKORVAUtilities::joinedURL(site, page));
  }
}

}  // namespace

VQLoginWindow::VQLoginWindow(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  Ui::VQLoginWindow ui;
  ui.setupUi(this);
  logo = ui.logo;
  emailField = ui.emailField;
  passwordField = ui.passwordField;
  loginButton = ui.loginButton;
  loginWithFacebookButton = ui.loginWithFacebookButton;
  signupButton = ui.signupButton;
  forgotPasswordButton = ui.forgotPasswordButton;
  cancelButton = ui.cancelButton;
  messageLabel = ui.messageLabel;
}

void VQLoginWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), KORVAColors::KORVADarkGrayHoveredColor());
}

// The host window owns the controller. m_parentWindow is a QPointer, so beginSheet refuses once
// that window is gone.
VQLoginWindowController::VQLoginWindowController(VQSheetHostWindow* parentWindow)
    : QObject(parentWindow), m_parentWindow(parentWindow) {}

VQLoginWindowController::~VQLoginWindowController() {
  // The Facebook controller is a child and is deleted only after this body runs, so its delegate
  // is cleared first.
  if (m_fbLoginWindowController) {
    m_fbLoginWindowController->setDelegate(nullptr);
  }
  if (m_window) {
    // The buttons call back into this controller; the window may outlive it by a moment.
    for (VQKORVAButton* button :
         {m_window->loginButton, m_window->loginWithFacebookButton, m_window->cancelButton}) {
      button->setDelegate(nullptr);
    }
  }
}

bool VQLoginWindowController::beginSheet(std::function<void(bool loggedIn)> completion) {
  // Refuses when the host window is gone or this controller's sheet is already shown.
  if (!m_parentWindow || m_window) {
    return false;
  }
  auto* window = new VQLoginWindow(m_parentWindow);
  m_window = window;
  windowDidLoad();
  const bool begun =
      m_parentWindow->beginSheet(window, [this, guard = QPointer<VQLoginWindowController>(this), window,
                                          completion = std::move(completion)](int) {
        // `this` is touched only after the guard confirms the controller still exists. The
        // identity check keeps a late close of an older window from clearing a newer one. The
        // completion runs even if the controller is gone.
        if (guard) {
          m_emailText = window->emailField->text();
          if (m_window == window) {
            m_window = nullptr;
          }
        }
        if (completion) {
          completion(VQUserSettingsKORVASession::isLoggedIntoKORVA());
        }
      });
  if (!begun) {
    // The host refused, so m_window is reset and a later beginSheet can try again.
    m_window = nullptr;
    return false;
  }
  window->emailField->setFocus();
  return true;
}

void VQLoginWindowController::endSheet() {
  // m_window is not cleared here; the close handler set in beginSheet does that.
  if (m_window) {
    m_window->done(QDialog::Rejected);
  }
}

QLabel* VQLoginWindowController::logo() const { return m_window ? m_window->logo : nullptr; }
QLineEdit* VQLoginWindowController::emailField() const { return m_window ? m_window->emailField : nullptr; }
QLineEdit* VQLoginWindowController::passwordField() const {
  return m_window ? m_window->passwordField : nullptr;
}
VQKORVAButton* VQLoginWindowController::loginButton() const {
  return m_window ? m_window->loginButton : nullptr;
}
VQKORVAButton* VQLoginWindowController::loginWithFacebookButton() const {
  return m_window ? m_window->loginWithFacebookButton : nullptr;
}
QPushButton* VQLoginWindowController::signupButton() const {
  return m_window ? m_window->signupButton : nullptr;
}
QPushButton* VQLoginWindowController::forgotPasswordButton() const {
  return m_window ? m_window->forgotPasswordButton : nullptr;
}
VQKORVAButton* VQLoginWindowController::cancelButton() const {
  return m_window ? m_window->cancelButton : nullptr;
}
QLabel* VQLoginWindowController::messageLabel() const { return m_window ? m_window->messageLabel : nullptr; }

// Runs once per new window, before it is shown. It routes Return in the password field into the
// same login path as the button, and refills the e-mail typed at the last showing.
void VQLoginWindowController::windowDidLoad() {
  VQLoginWindow* window = m_window;
  window->logo->setFont(KORVAFonts::nexaBlackFontWithSize(23.0));
  QPalette logoPalette = window->logo->palette();
  logoPalette.setColor(QPalette::WindowText, Qt::white);
  window->logo->setPalette(logoPalette);

  VQKORVAButtonStyler::styleLoginWithFacebookButton(window->loginWithFacebookButton);
  VQKORVAButtonStyler::styleLoginButton(window->loginButton);
  VQKORVAButtonStyler::styleCancelButton(window->cancelButton);
  for (VQKORVAButton* button : {window->loginButton, window->loginWithFacebookButton, window->cancelButton}) {
    button->setDelegate(this);
  }
  Customizable::setTitleColor(window->signupButton, KORVAColors::KORVABlueColor());
  Customizable::setTitleColor(window->forgotPasswordButton, Qt::white);
  connect(window->signupButton, &QPushButton::clicked, this, &VQLoginWindowController::signupButtonClicked);
  connect(window->forgotPasswordButton, &QPushButton::clicked, this,
          &VQLoginWindowController::forgotPasswordButtonClicked);
  connect(window->passwordField, &QLineEdit::returnPressed, this,
          &VQLoginWindowController::loginButtonClicked);

  QPalette messagePalette = window->messageLabel->palette();
  messagePalette.setColor(QPalette::WindowText, KORVAColors::KORVARedColor());
  window->messageLabel->setPalette(messagePalette);
  window->messageLabel->setFont(KORVAFonts::openSansRegularFontWithSize(11.0));
  window->messageLabel->clear();

  window->emailField->setText(m_emailText);
}

void VQLoginWindowController::KORVAButtonClicked(VQKORVAButton* button) {
  // Clicks arriving after the sheet closed are ignored.
  if (!m_window) {
    return;
  }
  if (button == m_window->loginButton) {
    loginButtonClicked();
  } else if (button == m_window->loginWithFacebookButton) {
    loginWithFacebookButtonClicked();
  } else if (button == m_window->cancelButton) {
    endSheet();
  }
}

void VQLoginWindowController::signupButtonClicked() { openSitePage(QStringLiteral("/join")); }

void VQLoginWindowController::forgotPasswordButtonClicked() {
  openSitePage(QStringLiteral("/password/reset"));
}

void VQLoginWindowController::loginButtonClicked() {
  if (!m_window || !m_window->loginButton->clicksEnabled()) {
    // Return in the password field while a request runs or "INCORRECT" shows sends nothing more.
    return;
  }
  const QString email = m_window->emailField->text();
  const QString password = m_window->passwordField->text();
  // An empty field fails at once, with no request.
  if (email.isEmpty() || password.isEmpty()) {
    showLoginIncorrect();
    return;
  }
  // The button stays disabled while the request runs. The password is cleared immediately rather
  // than left in the field.
  m_window->loginButton->setClicksEnabled(false);
  m_window->passwordField->clear();
  m_window->messageLabel->clear();
  const QPointer<VQLoginWindowController> guard(this);
  VQKORVAAPIHelper::getCurrentInstance().loginWithEmail(
      email, password, [guard](const VQKORVAAPIHelper::Reply& reply, const VQKORVAAPIHelper::Error& error) {
        const QString token = grantedToken(reply, error);
        if (!guard) {
          // The sheet's window went away meanwhile: a granted login still counts.
          if (!token.isEmpty()) {
            VQUserSettingsKORVASession::korvaLoginWithAccessToken(token, nullptr);
          }
          return;
        }
        if (token.isEmpty()) {
          guard->showLoginIncorrect();
          // A Configuration error means the request could not be made with the current settings;
          // its reason goes into the message line as well.
          if (error && error->kind == platform::http::Error::Kind::Configuration) {
            guard->showSettingsProblem(*error);
          }
          return;
        }
        // loginButton() is null if the sheet closed meanwhile; loginWithAccessToken then
        // re-enables nothing.
        guard->loginWithAccessToken(token, guard->loginButton());
      });
}

void VQLoginWindowController::loginWithFacebookButtonClicked() {
  // Without the sign-in page's addresses there is no page to show.
  for (const char* key : {"facebook/authorizeURL", "facebook/redirectURL"}) {
    if (auto broken = korva::account::configurationError(QString::fromLatin1(key))) {
      showSettingsProblem(*broken);
      return;
    }
  }
  // Made once, as a child of this controller, and reused by later showings.
  if (!m_fbLoginWindowController) {
    m_fbLoginWindowController = new VQFacebookLoginWindowController(this);
    m_fbLoginWindowController->setDelegate(this);
  }
  m_fbLoginWindowController->promptForAuthentication();
}

// Swaps the Facebook token for a KORVA token. This also works with no sheet shown: the button is
// then left alone and only the exchange and login happen.
void VQLoginWindowController::facebookLoginWindowController(VQFacebookLoginWindowController*,
                                                            const QString& facebookAccessToken) {
  if (m_window) {
    // Disabled so a second exchange cannot start while one runs.
    m_window->loginWithFacebookButton->setClicksEnabled(false);
    m_window->messageLabel->clear();
  }
  const QPointer<VQLoginWindowController> guard(this);
  VQKORVAAPIHelper::getCurrentInstance().loginWithFacebookAccessToken(
      facebookAccessToken,
      [guard](const VQKORVAAPIHelper::Reply& reply, const VQKORVAAPIHelper::Error& error) {
        const QString token = grantedToken(reply, error);
        if (!guard) {
          if (!token.isEmpty()) {
            VQUserSettingsKORVASession::korvaLoginWithAccessToken(token, nullptr);
          }
          return;
        }
        if (token.isEmpty()) {
          // No message for a refusal: the Facebook route simply becomes usable again. Broken
          // settings are said, though: trying again would not help.
          if (guard->m_window) {
            guard->m_window->loginWithFacebookButton->setClicksEnabled(true);
          }
          if (error && error->kind == platform::http::Error::Kind::Configuration) {
            guard->showSettingsProblem(*error);
          }
          return;
        }
        guard->loginWithAccessToken(token, guard->loginWithFacebookButton());
      });
}

void VQLoginWindowController::loginWithAccessToken(const QString& token, VQKORVAButton* button) {
  const QPointer<VQLoginWindowController> guard(this);
  // Both callbacks compare against the window current at call time. A reply meant for a sheet that
  // was closed and reopened meanwhile therefore neither closes nor writes to the new one.
  const QPointer<VQLoginWindow> window(m_window);
  VQUserSettingsKORVASession::korvaLoginWithAccessToken(
      token,
      [guard, window] {
        if (guard && window && guard->m_window == window) {
          guard->endSheet();
        }
      },
      [guard, window](const QString& message) {
        if (guard && window && guard->m_window == window) {
          guard->showMessage(message);
        }
      });
  // The button is usable again at once: a failed profile leaves the sheet open for another try.
  if (button != nullptr) {
    button->setClicksEnabled(true);
  }
}

// Disabling the button for kIncorrectMilliseconds also blocks Return, because loginButtonClicked
// checks clicksEnabled.
void VQLoginWindowController::showLoginIncorrect() {
  if (!m_window) {
    return;
  }
  VQKORVAButton* button = m_window->loginButton;
  button->setClicksEnabled(false);
  button->setTitleText(QStringLiteral("INCORRECT"));
  button->setBackgroundColor(KORVAColors::KORVARedColor());
  button->setHoveredBackgroundColor(KORVAColors::KORVARedColor());
  // Bound to the button: a sheet closed meanwhile takes the reset with it.
  QTimer::singleShot(kIncorrectMilliseconds, button, [button] {
    button->setTitleText(QStringLiteral("LOGIN"));
    button->setBackgroundColor(KORVAColors::KORVAPurpleColor());
    button->setHoveredBackgroundColor(KORVAColors::KORVAPurpleHoveredColor());
    button->setClicksEnabled(true);
  });
}

void VQLoginWindowController::showSettingsProblem(const platform::http::Error& error) {
  if (m_window) {
    // The tooltip repeats the text, so a message the label cuts short can still be read in full.
    m_window->messageLabel->setText(error.message);
    m_window->messageLabel->setToolTip(error.message);
  }
}

void VQLoginWindowController::showMessage(const QString& text) {
  if (m_window) {
    // Example: the text "Timed out." gives "Your account could not be loaded: Timed out. Please
    // try again."
    m_window->messageLabel->setText(
        QStringLiteral("Your account could not be loaded: %1 Please try again.").arg(text));
  }
}

#include "moc_VQLoginWindowController.cpp"
