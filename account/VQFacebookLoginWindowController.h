#pragma once

#include <QObject>
#include <QPointer>

class QWebEngineView;
class QWebEngineCertificateError;
class QWidget;
class VQFacebookLoginWindowControllerDelegate;

// Runs Facebook's sign-in page in an embedded browser, on https only. The window stays hidden unless
// the page asks the user to log in; once the configured redirect page has loaded with an access token
// in its fragment, the delegate gets it and the window closes. The window and its browser are made once and
// reused for later sign-ins (with their cookies).
class VQFacebookLoginWindowController : public QObject {
  Q_OBJECT

 public:
  explicit VQFacebookLoginWindowController(QObject* parent = nullptr);
  ~VQFacebookLoginWindowController() override;

  // Not owned; the owner clears it before it goes away.
  void setDelegate(VQFacebookLoginWindowControllerDelegate* delegate) { m_delegate = delegate; }
  VQFacebookLoginWindowControllerDelegate* delegate() const { return m_delegate; }

  // Made on first use, hidden.
  QWidget* window();
  QWebEngineView* webView();

  // Loads the authorize page in the (still hidden) window.
  void promptForAuthentication();
  void showWindow();
  void close();

 private:
  void loadWindow();
  void webViewDidFinishNavigation(bool succeeded);
  void certificateError(const QWebEngineCertificateError& error);

  VQFacebookLoginWindowControllerDelegate* m_delegate = nullptr;
  QPointer<QWidget> m_window;
  QPointer<QWebEngineView> m_webView;
};
