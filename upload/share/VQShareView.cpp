#include "upload/share/VQShareView.h"

#include "app/core/VQUtilities.h"
#include "platform/config/ServiceSettings.h"
#include "upload/metadata/VQKORVAUtilities.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

namespace {

struct ServiceEntry {
  const char* image;
  const char* settingsKey;  // the service's share address in the service settings; null for e-mail
};

constexpr ServiceEntry kServices[VQShareView::kButtonCount] = {
    {"email", nullptr},
    {"facebook", "share/facebookURL"},
    {"twitter", "share/twitterURL"},
    {"reddit", "share/redditURL"},
    {"tumblr", "share/tumblrURL"},
    {"pinterest", "share/pinterestURL"},
};

// The share images are drawn at the screen's pixel ratio from the program's SVG resources.
QPixmap shareImage(const QString& name) {
  QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
  if (!renderer.isValid()) {
    return {};
  }
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  const QSize size(static_cast<int>(VQShareView::kButtonWidth), static_cast<int>(VQShareView::kButtonHeight));
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

// Service prefix, without the slashes it may end in.
QString prefixOf(const char* key) {
  const QUrl url = platform::config::ServiceSettings::shared().url(QString::fromLatin1(key));
  if (url.isEmpty()) {
    return {};
  }
  QString text = url.toString(QUrl::FullyEncoded);
  while (text.endsWith(QLatin1Char('/'))) {
    text.chop(1);
  }
  return text;
}

// The characters a URL's query may hold unescaped; everything else, the space included, becomes %XX.
QUrl encodedURL(const QString& text) {
  const QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@/?"));
  const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

}  // namespace

// ---- VQShareButton

VQShareButton::VQShareButton(QWidget* parent) : QAbstractButton(parent) {
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
}

void VQShareButton::setImage(const QPixmap& image) {
  m_image = image;
  update();
}

void VQShareButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_image.isNull()) {
    const QSizeF size = m_image.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_image);
  }
}

void VQShareButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (isEnabled() && !m_rolloverImage.isNull()) {
    m_unrolloverImage = m_image;
    setImage(m_rolloverImage);
  }
}

void VQShareButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  if (!m_unrolloverImage.isNull()) {
    setImage(m_unrolloverImage);
    m_unrolloverImage = QPixmap();
  }
}

// ---- VQUploadRequiredView

VQUploadRequiredView::VQUploadRequiredView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  m_uploadLabel = new QLabel(QStringLiteral("You need to click UPLOAD before you can share"), this);
  m_uploadLabel->setAlignment(Qt::AlignCenter);
  m_uploadLabel->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
  m_uploadLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_uploadLabel->hide();
}

void VQUploadRequiredView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

void VQUploadRequiredView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_uploadLabel->setGeometry(0, static_cast<int>(height() * 0.5 - 7.0), width(), 15);
}

void VQUploadRequiredView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  m_uploadLabel->show();
}

void VQUploadRequiredView::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_uploadLabel->hide();
}

// Presses stop here: neither the covered buttons nor the views below see them.
void VQUploadRequiredView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VQUploadRequiredView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void VQUploadRequiredView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// ---- VQShareView

VQShareView::VQShareView(QWidget* parent) : QWidget(parent) {
  for (int i = 0; i < kButtonCount; ++i) {
    m_buttons[i] = new VQShareButton(this);
  }
  m_uploadRequiredView = new VQUploadRequiredView(this);
  setUpShareButtons();
}

void VQShareView::setUpShareButtons() {
  for (int i = 0; i < kButtonCount; ++i) {
    VQShareButton* b = m_buttons[i];
    const QString name = QString::fromLatin1(kServices[i].image);
    b->setImage(shareImage(name));
    b->setRolloverImage(shareImage(name + QStringLiteral("_rollover")));
    b->setToolTip(QString());
    const auto service = static_cast<Service>(i);
    connect(b, &QAbstractButton::clicked, this, [this, service] { share(service); });
    b->setEnabled(false);
  }
  m_uploadRequiredView->raise();
}

void VQShareView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Six buttons, the first flush left and the last flush right, with equal gaps (negative when the
  // row is narrower than the buttons, which then overlap).
  const double gap = (width() - kButtonCount * kButtonWidth) / (kButtonCount - 1);
  for (int i = 0; i < kButtonCount; ++i) {
    m_buttons[i]->setGeometry(QRectF(i * (gap + kButtonWidth), 0, kButtonWidth, kButtonHeight).toRect());
  }
  m_uploadRequiredView->setGeometry(rect());
}

void VQShareView::setUploadedKORVAGIFID(const std::optional<QString>& gifID) {
  m_uploadedKORVAGIFID = gifID;
  m_uploadRequiredView->setVisible(!gifID.has_value());
  setShareButtonsEnabled(gifID.has_value());
}

void VQShareView::setShareButtonsEnabled(bool enabled) {
  for (VQShareButton* b : m_buttons) {
    b->setEnabled(enabled);
  }
}

QUrl VQShareView::shareURL(Service service) const {
  if (!m_uploadedKORVAGIFID) {
    return {};
  }
  const QString id = *m_uploadedKORVAGIFID;
  const QUrl pageURL = VQKORVAUtilities::getGIFDetailURL(id);
  if (pageURL.isEmpty()) {
    return {};
  }
  const QString page = pageURL.toString(QUrl::FullyEncoded);
  QString text;
  if (service == Service::Email) {
    text = QStringLiteral("mailto: ?body=") + page + QStringLiteral(" (via KORVA)");
    return encodedURL(text);
  }
  const QString prefix = prefixOf(kServices[static_cast<int>(service)].settingsKey);
  if (prefix.isEmpty()) {
    return {};
  }
  switch (service) {
    case Service::Facebook:
      text = prefix + QStringLiteral("/sharer/sharer.php?u=") + page;
      break;
    case Service::Twitter:
      text = prefix + QStringLiteral("/home?status=") + page + QStringLiteral(" via @korva");
      break;
    case Service::Reddit:
      text = prefix + QStringLiteral("/submit?url=") + page;
      break;
    case Service::Tumblr: {
      const QUrl media = VQKORVAUtilities::getTumblrMediaURL(id);
      if (media.isEmpty()) {
        return {};
      }
      text = prefix + QStringLiteral("/widgets/share/tool?canonicalUrl=") + page +
             QStringLiteral("&content=") + media.toString(QUrl::FullyEncoded) +
             QStringLiteral("&title=&caption=(via KORVA)&clickthroughUrl=") + page +
             QStringLiteral("&posttype=photo&tags=korva");
      break;
    }
    case Service::Pinterest: {
      const QUrl media = VQKORVAUtilities::getMediaURL(id);
      if (media.isEmpty()) {
        return {};
      }
      text = prefix + QStringLiteral("/pin/create/button/?url=") + page + QStringLiteral("&media=") +
             media.toString(QUrl::FullyEncoded) + QStringLiteral("&description=via KORVA");
      break;
    }
    case Service::Email:
      break;
  }
  return encodedURL(text);
}

void VQShareView::share(Service service) {
  const QUrl url = shareURL(service);
  if (!url.isEmpty()) {
    VQUtilities::openBrowserWithURL(url);
  }
}

#include "moc_VQShareView.cpp"
