#include "editor/player/VQPlayerView.h"

#include "platform/media/player/Player.h"
#include "ui/palette/KORVAColors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

using platform::media::MediaTime;
using platform::media::Player;

VQPlayerView::VQPlayerView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted: the picture and the grey around it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

VQPlayerView::~VQPlayerView() = default;

void VQPlayerView::setPlayer(Player* player) {
  if (m_player) disconnect(m_player, nullptr, this, nullptr);
  m_player = player;
  m_hasPlayerLayer = true;
  if (player) {
    // A new frame changes only the picture; the grey around it stays.
    connect(player, &Player::frameChanged, this, [this] {
      const QRectF picture = videoRect();
      if (picture.isEmpty()) {
        update();
      } else {
        update(picture.toAlignedRect());
      }
    });
    connect(player, &Player::currentItemChanged, this, [this] {
      updateVideoOutputSize();
      update();
    });
    connect(player, &Player::readyForDisplayChanged, this, &VQPlayerView::updateReadyForDisplay);
    connect(player, &QObject::destroyed, this, [this] {
      update();
      updateReadyForDisplay();
    });
  }
  updateVideoOutputSize();
  updateReadyForDisplay();
  update();
}

Player* VQPlayerView::player() const { return m_player; }

QRectF VQPlayerView::videoRect() const {
  if (!m_hasPlayerLayer || !m_player) return QRectF();
  const QSizeF picture = m_player->presentationSize();
  if (picture.isEmpty() || width() <= 0 || height() <= 0) return QRectF();
  const QSizeF fitted = picture.scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return QRectF(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
}

QRect VQPlayerView::deviceVideoRect() const {
  const QRectF logical = videoRect();
  if (logical.isEmpty()) return QRect();
  const qreal ratio = devicePixelRatioF();
  const int left = static_cast<int>(std::lround(logical.left() * ratio));
  const int top = static_cast<int>(std::lround(logical.top() * ratio));
  const int right = static_cast<int>(std::lround(logical.right() * ratio));
  const int bottom = static_cast<int>(std::lround(logical.bottom() * ratio));
  return QRect(QPoint(left, top), QSize(std::max(1, right - left), std::max(1, bottom - top)));
}

bool VQPlayerView::isReadyForDisplay() const { return m_readyForDisplay; }

MediaTime VQPlayerView::displayedItemTime() const {
  if (!m_player || m_player->currentFrame().isNull()) return MediaTime::invalid();
  return m_player->currentFrame().itemTime;
}

void VQPlayerView::paintOverlay(QPainter& /*painter*/, const QRectF& /*videoRect*/,
                                const MediaTime& /*itemTime*/) {}

void VQPlayerView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QColor grey = KORVAColors::KORVADarkGrayColor();
  const QRect device = deviceVideoRect();
  const bool hasFrame = m_player && !m_player->currentFrame().isNull() && !device.isEmpty();
  if (!hasFrame) {
    painter.fillRect(event->rect(), grey);
    return;
  }
  // A new device size (the window moved to another screen) asks the player for frames of that size.
  if (m_player->videoOutputSize() != device.size()) updateVideoOutputSize();
  const qreal ratio = devicePixelRatioF();
  const QRectF target(device.left() / ratio, device.top() / ratio, device.width() / ratio,
                      device.height() / ratio);
  // Grey wherever the picture does not cover: outside the whole pixels the picture surely covers.
  const QPoint innerTopLeft(static_cast<int>(std::ceil(target.left())),
                            static_cast<int>(std::ceil(target.top())));
  const QPoint innerEnd(static_cast<int>(std::floor(target.right())),
                        static_cast<int>(std::floor(target.bottom())));
  const QRect inner(innerTopLeft, QSize(innerEnd.x() - innerTopLeft.x(), innerEnd.y() - innerTopLeft.y()));
  for (const QRect& r : QRegion(event->rect()).subtracted(QRegion(inner))) painter.fillRect(r, grey);
  const platform::media::PlayerFrame& frame = m_player->currentFrame();
  if (frame.image.size() == device.size()) {
    // Frames are made at the device size: copied 1:1 onto the device's own pixels, which on a screen of
    // a fractional pixel ratio too is a plain copy rather than a resampling at a scale of one.
    painter.save();
    painter.setTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    painter.drawImage(QPointF(device.topLeft()), frame.image);
    painter.restore();
  } else {
    // One of an earlier size (during a resize) is scaled here.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, frame.image, QRectF(frame.image.rect()));
  }
  paintOverlay(painter, videoRect(), frame.itemTime);
}

void VQPlayerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateVideoOutputSize();
}

void VQPlayerView::updateVideoOutputSize() {
  if (!m_player) return;
  const QRect device = deviceVideoRect();
  if (!device.isEmpty()) m_player->setVideoOutputSize(device.size());
}

void VQPlayerView::updateReadyForDisplay() {
  const bool ready = m_player && m_player->isReadyForDisplay();
  if (ready == m_readyForDisplay) return;
  m_readyForDisplay = ready;
  emit readyForDisplayChanged(ready);
}

#include "moc_VQPlayerView.cpp"
