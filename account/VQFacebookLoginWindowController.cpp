#include "account/VQFacebookLoginWindowController.h"

#include "account/AccountLogging.h"
#include "account/KORVAServiceOptions.h"
#include "account/VQFacebookAuthHelper.h"
#include "account/VQFacebookLoginWindowControllerDelegate.h"
#include "platform/http/TlsTrust.h"
#include "ui_VQFacebookLoginWindow.h"

#include <QCoreApplication>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

// One browser profile for the sign-in pages, kept on disk so a session with Facebook survives restarts.
QWebEngineProfile* signInProfile() {
  static QPointer<QWebEngineProfile> profile;
  if (!profile) {
    profile = new QWebEngineProfile(QStringLiteral("facebook-sign-in"), QCoreApplication::instance());
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  }
  return profile;
}

// Keeps the sign-in window on https: a page (or a server's redirect) that would take it to plain http,
// or to anything else that is not https, is not followed.
class HttpsOnlyPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (url.scheme() == QLatin1String("https")) {
      return true;
    }
    // Frames inside a page may be blank or inline; the page itself is never anything but https.
    const bool inlineFrame = url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data");
    if (!isMainFrame && inlineFrame) {
      return true;
    }
    qCWarning(lcAccount) << "sign-in window refused to leave https for" << url.scheme();
    return false;
  }
};

}  // namespace

VQFacebookLoginWindowController::VQFacebookLoginWindowController(QObject* parent) : QObject(parent) {}

VQFacebookLoginWindowController::~VQFacebookLoginWindowController() { delete m_window; }

QWidget* VQFacebookLoginWindowController::window() {
  loadWindow();
  return m_window;
}

QWebEngineView* VQFacebookLoginWindowController::webView() {
  loadWindow();
  return m_webView;
}

void VQFacebookLoginWindowController::loadWindow() {
  if (m_window) {
    return;
  }
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
  Ui::VQFacebookLoginWindow form;
  form.setupUi(window);
  auto* view = new QWebEngineView(window);
  auto* page = new HttpsOnlyPage(signInProfile(), view);
  view->setPage(page);
  form.contentLayout->addWidget(view);
  connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) { webViewDidFinishNavigation(ok); });
  connect(page, &QWebEnginePage::certificateError, this,
          [this](const QWebEngineCertificateError& error) { certificateError(error); });
  m_window = window;
  m_webView = view;
}

void VQFacebookLoginWindowController::promptForAuthentication() {
  loadWindow();
  // Makes sure the authorities of the service settings are known before the first page loads.
  korva::account::serviceHttpOptions();
  m_webView->load(VQFacebookAuthHelper::getFacebookLoginURL());
}

void VQFacebookLoginWindowController::showWindow() {
  loadWindow();
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void VQFacebookLoginWindowController::close() {
  if (m_window) {
    m_window->close();
  }
}

void VQFacebookLoginWindowController::webViewDidFinishNavigation(bool succeeded) {
  // A page that did not load (a refused certificate, a refused address) still leaves its address in
  // the view, fragment and all: it says nothing about the sign-in.
  if (!succeeded) {
    return;
  }
  const QUrl current = m_webView->url();
  if (current.toString(QUrl::FullyEncoded).contains(QLatin1String("login.php"))) {
    showWindow();
    return;
  }
  // Only the configured redirect page hands over a token; any other page's fragment is its own.
  if (!VQFacebookAuthHelper::isRedirectURL(current)) {
    return;
  }
  const QString token = VQFacebookAuthHelper::parseFacebookAccessTokenFromURL(current);
  if (!token.isEmpty() && m_delegate) {
    m_delegate->facebookLoginWindowController(this, token);
    close();
  }
}

// The browser has a trust store of its own; a page it refuses is accepted only when its chain verifies
// against the same authorities every other request trusts (system plus service settings).
void VQFacebookLoginWindowController::certificateError(const QWebEngineCertificateError& error) {
  QWebEngineCertificateError decision = error;
  if (decision.isOverridable() &&
      platform::http::verifyServerChain(decision.certificateChain(), decision.url().host())) {
    decision.acceptCertificate();
    return;
  }
  qCWarning(lcAccount) << "certificate refused for" << decision.url().host() << decision.description();
  decision.rejectCertificate();
}

#include "moc_VQFacebookLoginWindowController.cpp"
