/*
 * Builds the menu's view from the interface file on the first call to view() or any button
 * accessor, then styles the buttons once in viewDidLoad. Clicks on profile and logout come back
 * through KORVAButtonClicked and go on to the delegate. The user name is stored only as the name
 * button's title.
 */
#include "account/ui/VQLoggedInMenuViewController.h"

#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/palette/KORVAColors.h"

#include "ui_VQLoggedInMenuView.h"

VQLoggedInMenuViewController::VQLoggedInMenuViewController(QObject* parent) : QObject(parent) {}

VQLoggedInMenuViewController::~VQLoggedInMenuViewController() {
  // The controller deletes a view only while no window has taken it. Once a window owns the view,
  // the buttons may outlive this controller, so only their delegates are cleared. The QPointer is
  // null if the view is already gone.
  if (m_view && m_view->parent() == nullptr) {
    delete m_view;
  } else if (m_view) {
    for (VQKORVAButton* button : {m_profileButton, m_logoutButton}) {
      button->setDelegate(nullptr);
    }
  }
}

QWidget* VQLoggedInMenuViewController::view() {
  if (!m_view) {
    m_view = new QWidget;
    Ui::VQLoggedInMenuView ui;
    ui.setupUi(m_view);
    m_usernameButton = ui.usernameButton;
    m_profileButton = ui.profileButton;
    m_logoutButton = ui.logoutButton;
    viewDidLoad();
  }
  return m_view;
}

VQKORVAButton* VQLoggedInMenuViewController::usernameButton() {
  // Builds the view first, so the returned pointer is never the null initial value; the same holds
  // for the other two accessors.
  view();
  return m_usernameButton;
}

VQKORVAButton* VQLoggedInMenuViewController::profileButton() {
  view();
  return m_profileButton;
}

VQKORVAButton* VQLoggedInMenuViewController::logoutButton() {
  view();
  return m_logoutButton;
}

// Before setUsername this is whatever title the interface file gave the button.
QString VQLoggedInMenuViewController::username() { return usernameButton()->titleText(); }

void VQLoggedInMenuViewController::setUsername(const QString& username) {
  usernameButton()->setTitleText(username);
}

void VQLoggedInMenuViewController::viewDidLoad() {
  // The name only shows: dimmed, and it does not light up under the pointer.
  VQKORVAButtonStyler::stylePopoverMenuButton(m_usernameButton, m_usernameButton->titleText());
  QColor dimmedWhite(Qt::white);
  dimmedWhite.setAlphaF(0.4f);
  m_usernameButton->setTitleColor(dimmedWhite);
  m_usernameButton->setBackgroundColor(KORVAColors::KORVADarkGrayColor());
  m_usernameButton->setHoveredBackgroundColor(KORVAColors::KORVADarkGrayColor());
  // No delegate, so clicks on the name do nothing.
  m_usernameButton->setDelegate(nullptr);
  VQKORVAButtonStyler::stylePopoverMenuButton(m_profileButton, QStringLiteral("View Profile"));
  VQKORVAButtonStyler::stylePopoverMenuButton(m_logoutButton, QStringLiteral("Log Out"));
  m_profileButton->setDelegate(this);
  m_logoutButton->setDelegate(this);
}

void VQLoggedInMenuViewController::KORVAButtonClicked(VQKORVAButton* button) {
  // Any button other than profile or logout is ignored, and so is everything while no delegate is
  // set.
  if (m_delegate == nullptr) {
    return;
  }
  if (button == m_logoutButton) {
    m_delegate->loggedInMenuLogoutButtonClicked();
  } else if (button == m_profileButton) {
    m_delegate->loggedInMenuViewProfileButtonClicked();
  }
}

#include "moc_VQLoggedInMenuViewController.cpp"
