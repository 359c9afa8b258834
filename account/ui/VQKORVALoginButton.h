#pragma once

#include "account/ui/VQLoggedInMenuViewController.h"
#include "account/ui/VQLoginWindowController.h"
#include "ui/button/VQKORVAButtonDelegate.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class VQKORVAButton;
class VQTextLabel;

// The account control of the editor window. Logged out it is a "Log In" button that opens the login
// sheet on its window; logged in it shows the user's avatar and a drop-down glyph, and a click opens
// a small menu (user name, "View Profile", "Log Out") below it. Follows the login and logout
// notifications of the session.
class VQKORVALoginButton : public QWidget, private VQKORVAButtonDelegate, private VQLoggedInMenuViewDelegate {
  Q_OBJECT

 public:
  explicit VQKORVALoginButton(QWidget* parent = nullptr);
  ~VQKORVALoginButton() override;

  // Shows the face that fits the session.
  void updateLoginStatus();

  VQKORVAButton* loginButton() const { return m_loginButton; }
  QWidget* loggedInButtonView() const { return m_loggedInButtonView; }
  QLabel* avatarImageView() const { return m_avatarImageView; }
  VQTextLabel* carrotLabel() const { return m_carrotLabel; }
  VQLoggedInMenuViewController* menuViewController() const { return m_menuViewController; }
  // The menu's window; shown while the menu is open.
  QWidget* menuPopover() const { return m_menuPopover; }
  // Made on the first click on "Log In", for the control's window, and kept.
  VQLoginWindowController* loginWindowController() const { return m_loginWindowController; }

  QImage avatarImage() const { return m_avatarImage; }
  void setAvatarImage(const QImage& image);
  QString username() const { return m_username; }
  void setUsername(const QString& username);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void KORVAButtonClicked(VQKORVAButton* button) override;
  void loggedInMenuLogoutButtonClicked() override;
  void loggedInMenuViewProfileButtonClicked() override;
  void layoutFaces();
  void showMenu();

  VQKORVAButton* m_loginButton = nullptr;
  QPointer<VQLoginWindowController> m_loginWindowController;
  QWidget* m_loggedInButtonView = nullptr;
  QLabel* m_avatarImageView = nullptr;
  VQTextLabel* m_carrotLabel = nullptr;
  VQLoggedInMenuViewController* m_menuViewController = nullptr;
  QPointer<QWidget> m_menuPopover;
  QImage m_avatarImage;
  QString m_username;
};
