#pragma once

#include "ui/button/VQKORVAButtonDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class VQKORVAButton;

// Told which entry of the logged-in menu was chosen.
class VQLoggedInMenuViewDelegate {
 public:
  virtual ~VQLoggedInMenuViewDelegate() = default;
  virtual void loggedInMenuLogoutButtonClicked() = 0;
  virtual void loggedInMenuViewProfileButtonClicked() = 0;
};

// The small menu of a logged-in account (interface file "VQLoggedInMenuView"): the user name, which
// only shows, then "View Profile" and "Log Out".
class VQLoggedInMenuViewController : public QObject, private VQKORVAButtonDelegate {
  Q_OBJECT

 public:
  explicit VQLoggedInMenuViewController(QObject* parent = nullptr);
  ~VQLoggedInMenuViewController() override;

  // Made on first use; owned by whoever takes it into a window (deleted with the controller otherwise).
  QWidget* view();

  VQKORVAButton* usernameButton();
  VQKORVAButton* profileButton();
  VQKORVAButton* logoutButton();

  QString username();
  void setUsername(const QString& username);

  // Not owned.
  void setDelegate(VQLoggedInMenuViewDelegate* delegate) { m_delegate = delegate; }

 private:
  void viewDidLoad();
  void KORVAButtonClicked(VQKORVAButton* button) override;

  QPointer<QWidget> m_view;
  VQKORVAButton* m_usernameButton = nullptr;
  VQKORVAButton* m_profileButton = nullptr;
  VQKORVAButton* m_logoutButton = nullptr;
  VQLoggedInMenuViewDelegate* m_delegate = nullptr;
};
