/*
 * A single control that stacks two faces and shows the one matching the session: a login button
 * that opens the login sheet, or a logged-in face with avatar and drop-down glyph that opens a
 * popup menu. updateLoginStatus reads the session and the user settings, and runs again on every
 * login and logout notification. layoutFaces stretches both faces over the whole control and
 * redraws the avatar at the new height. Menu choices come back through the delegate methods, which
 * act on the session and then close the popup.
 */
#include "account/ui/VQKORVALoginButton.h"

#include "account/VQUserSettingsKORVASession.h"
#include "account/ui/VQLoginWindowController.h"
#include "app/core/VQUserSettings.h"
#include "app/core/VQUtilities.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/button/VQKORVAButtonStyler.h"
#include "ui/fields/VQTextLabel.h"
#include "ui/palette/KORVAColors.h"
#include "ui/palette/KORVAFonts.h"
#include "ui/windows/ScreenPlacement.h"
#include "ui/windows/VQSheetHostWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Width of the column at the right edge that holds the drop-down glyph; the avatar sits directly
// to its left.
constexpr int kCarrotWidth = 20;
constexpr qreal kAvatarCornerRadius = 2.0;
constexpr qreal kMenuCornerRadius = 6.0;

// The menu's window: a borderless dark-grey panel with rounded corners and no arrow that closes
// when it loses the keyboard or the application goes to the background. A click outside closes it
// and goes no further, so clicking the control again does not reopen it at once.
class MenuPopover : public QWidget {
 public:
  explicit MenuPopover(QWidget* content, QWidget* parent)
      : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state != Qt::ApplicationActive) {
        close();
      }
    });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(KORVAColors::KORVADarkGrayColor());
    painter.drawRoundedRect(rect(), kMenuCornerRadius, kMenuCornerRadius);
  }
};

// Draws at side × dpr physical pixels and tags the pixmap with that ratio, so it stays sharp on
// dense screens while painting in logical units. With side 30 and dpr 2, the pixmap is 60×60 and
// is drawn into a 30×30 rounded clip.
QPixmap roundedPixmap(const QImage& image, int side, qreal dpr) {
  QPixmap pixmap(QSize(side, side) * dpr);
  pixmap.setDevicePixelRatio(dpr);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, side, side), kAvatarCornerRadius, kAvatarCornerRadius);
  painter.setClipPath(clip);
  // Filled, centred: the picture covers the square.
  const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
  // Example: a 300×200 image at side 30 scales to 45×30, giving x offset (30 − 45) / 2 = −7.5. The
  // clip cuts 7.5 from each side.
  painter.drawImage(
      QRectF((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled.width(), scaled.height()),
      image);
  return pixmap;
}

}  // namespace

// The avatar label is a child of the control, not of the logged-in face. Hiding that face
// therefore leaves the avatar visible, which is why the logged-out branch raises the login button
// above it.
VQKORVALoginButton::VQKORVALoginButton(QWidget* parent)
    : QWidget(parent),
      m_loginButton(new VQKORVAButton(this)),
      m_loggedInButtonView(new QWidget(this)),
      m_avatarImageView(new QLabel(this)),
      m_carrotLabel(new VQTextLabel(m_loggedInButtonView)),
      m_menuViewController(new VQLoggedInMenuViewController(this)) {
  // paintEvent fills the whole rect black, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);

  VQKORVAButtonStyler::styleLoginMenuButton(m_loginButton);
  m_loginButton->setDelegate(this);

  m_carrotLabel->setText(QStringLiteral("dropdown"));
  m_carrotLabel->setFont(KORVAFonts::SSStandardFontWithSize(12.0));
  m_carrotLabel->setTextColor(Qt::white);
  m_carrotLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The logged-in face only shows; its clicks reach the control.
  m_loggedInButtonView->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_avatarImageView->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_menuViewController->setDelegate(this);
  // Adding the menu view to the popover's layout reparents it to the popover, which then owns it.
  // The menu controller's destructor then leaves the view alone.
  m_menuPopover = new MenuPopover(m_menuViewController->view(), this);

  // Geometry comes first, so the avatar drawn in updateLoginStatus uses the label's real height;
  // resizeEvent redraws it later from m_avatarImage.
  layoutFaces();
  updateLoginStatus();

  // Observers are removed in the destructor. Both notifications only re-run updateLoginStatus.
  auto& center = platform::notify::NotificationCenter::defaultCenter();
  for (const char* name :
       {VQUserSettingsKORVASession::kLoginNotification, VQUserSettingsKORVASession::kLogoutNotification}) {
    center.addObserver(this, QString::fromLatin1(name),
                       [this](const platform::notify::Notification&) { updateLoginStatus(); });
  }
}

// The child widgets are deleted later by the QWidget base destructor, so their callbacks into this
// object are cut off here first.
VQKORVALoginButton::~VQKORVALoginButton() {
  platform::notify::NotificationCenter::defaultCenter().removeObserver(this);
  m_loginButton->setDelegate(nullptr);
  m_menuViewController->setDelegate(nullptr);
}

void VQKORVALoginButton::layoutFaces() {
  const int w = width();
  const int h = height();
  m_loginButton->setGeometry(rect());
  m_loggedInButtonView->setGeometry(rect());
  // Example: a 200×30 control puts the avatar at x 150–180 (200 − 20 − 30) and the glyph at x
  // 180–200, centred by h / 2 − 10.
  m_avatarImageView->setGeometry(w - kCarrotWidth - h, 0, h, h);
  m_carrotLabel->setGeometry(w - kCarrotWidth, h / 2 - 10, kCarrotWidth, 20);
  // Redraws the kept image at the avatar label's current height, clearing the label while the
  // height is still 0.
  setAvatarImage(m_avatarImage);
}

void VQKORVALoginButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutFaces();
}

void VQKORVALoginButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

void VQKORVALoginButton::updateLoginStatus() {
  if (VQUserSettingsKORVASession::isLoggedIntoKORVA()) {
    const VQUserSettings& settings = VQUserSettings::getCurrentInstance();
    m_loginButton->hide();
    // The avatar is a local file copy. A null image (no copy, or unreadable) keeps the previous
    // avatar instead of clearing it, and an empty user name likewise keeps the old name.
    const QImage avatar(settings.korvaAvatarURL().toLocalFile());
    if (!avatar.isNull()) {
      setAvatarImage(avatar);
    }
    if (!settings.korvaUsername().isEmpty()) {
      setUsername(settings.korvaUsername());
    }
    m_loggedInButtonView->show();
    m_loggedInButtonView->raise();
  } else {
    m_loggedInButtonView->hide();
    m_loginButton->show();
    m_loginButton->raise();  // covers the avatar
    // Closing the menu on logout keeps it from showing the old name.
    if (m_menuPopover) {
      m_menuPopover->close();
    }
  }
}

void VQKORVALoginButton::setAvatarImage(const QImage& image) {
  // The image is kept even when it cannot be drawn yet, so a later layoutFaces with a real height
  // draws it.
  m_avatarImage = image;
  const int side = m_avatarImageView->height();
  if (image.isNull() || side <= 0) {
    m_avatarImageView->clear();
    return;
  }
  m_avatarImageView->setPixmap(roundedPixmap(image, side, devicePixelRatioF()));
}

void VQKORVALoginButton::setUsername(const QString& username) {
  m_username = username;
  m_menuViewController->setUsername(username);
}

void VQKORVALoginButton::KORVAButtonClicked(VQKORVAButton* button) {
  if (button != m_loginButton) {
    return;
  }
  // Without a sheet host window the click does nothing. The controller is a QObject child of that
  // window, held in a QPointer, and made again if the window deleted it. Its false return while a
  // sheet is shown is ignored.
  auto* host = qobject_cast<VQSheetHostWindow*>(window());
  if (host == nullptr) {
    return;
  }
  if (!m_loginWindowController) {
    m_loginWindowController = new VQLoginWindowController(host);
  }
  m_loginWindowController->beginSheet();
}

void VQKORVALoginButton::mousePressEvent(QMouseEvent* event) {
  // Clicks reach here through the logged-in face, which is transparent to the mouse. While logged
  // out, the raised login button takes them.
  if (event->button() == Qt::LeftButton && VQUserSettingsKORVASession::isLoggedIntoKORVA()) {
    showMenu();
  }
  // Both press and release are accepted so neither goes on to the parent.
  event->accept();
}

void VQKORVALoginButton::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void VQKORVALoginButton::showMenu() {
  if (!m_menuPopover || m_menuPopover->isVisible()) {
    return;
  }
  // The size is fixed before placing, so dropDownOrigin works with the real menu size.
  m_menuPopover->adjustSize();
  m_menuPopover->move(ScreenPlacement::dropDownOrigin(this, m_menuPopover->size()));
  m_menuPopover->show();
}

void VQKORVALoginButton::loggedInMenuLogoutButtonClicked() {
  // The menu is closed here whether or not the logout notification has already run
  // updateLoginStatus.
  VQUserSettingsKORVASession::korvaLogout();
  if (m_menuPopover) {
    m_menuPopover->close();
  }
}

void VQKORVALoginButton::loggedInMenuViewProfileButtonClicked() {
  const QUrl channel = VQUserSettingsKORVASession::korvaChannelURL();
  // The URL is empty without a user name or a valid site address; the menu closes either way.
  if (!channel.isEmpty()) {
    VQUtilities::openBrowserWithURL(channel);
  }
  if (m_menuPopover) {
    m_menuPopover->close();
  }
}

#include "moc_VQKORVALoginButton.cpp"
