#include "capture/window/VQCaptureLastButton.h"

#include "capture/window/InnerShadow.h"
#include "ui/palette/KORVAColors.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kBlinkHalfPeriodMs = 1000;
}

VQCaptureLastButton::VQCaptureLastButton(QWidget* parent) : VQKORVAButton(parent) {
  m_titleOpacity = new QGraphicsOpacityEffect(titleLabel());
  m_titleOpacity->setOpacity(1.0);
  titleLabel()->setGraphicsEffect(m_titleOpacity);

  // Fades the title out over 1 s and back in over 1 s, easing in each way, for as long as it runs.
  m_blinkAnimation = new QVariantAnimation(this);
  m_blinkAnimation->setDuration(2 * kBlinkHalfPeriodMs);
  m_blinkAnimation->setStartValue(0.0);
  m_blinkAnimation->setEndValue(1.0);
  m_blinkAnimation->setLoopCount(-1);
  connect(m_blinkAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double phase = value.toDouble();
    const double half = phase < 0.5 ? phase * 2.0 : (1.0 - phase) * 2.0;
    m_titleOpacity->setOpacity(1.0 - half * half);
  });
}

VQCaptureLastButton::~VQCaptureLastButton() = default;

float VQCaptureLastButton::bufferPercentFull() const {
  return static_cast<float>(qMin(m_elapsedTime / kBufferSeconds, 1.0));
}

void VQCaptureLastButton::setElapsedTime(double seconds) {
  if (seconds == m_elapsedTime) {
    return;
  }
  m_elapsedTime = seconds;
  if (isBufferFull()) {
    setTitleText(QString::asprintf("Capture last %.1fs", kBufferSeconds));
    startBlinkAnimation();
  } else {
    setTitleText(QString::asprintf("%.1fs", seconds));
    stopBlinkAnimation();
  }
  update();
}

bool VQCaptureLastButton::isBlinking() const {
  return m_blinkAnimation->state() == QAbstractAnimation::Running;
}

void VQCaptureLastButton::startBlinkAnimation() {
  if (!isBlinking()) {
    m_blinkAnimation->start();
  }
}

void VQCaptureLastButton::stopBlinkAnimation() {
  m_blinkAnimation->stop();
  // The title is never left faded out.
  m_titleOpacity->setOpacity(1.0);
}

void VQCaptureLastButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds = rect();
  painter.fillRect(bounds, KORVAColors::KORVADarkGrayColor());

  const QRectF bar(bounds.topLeft(), QSizeF(bounds.width() * bufferPercentFull(), bounds.height()));
  if (bar.width() > 0) {
    // A gradient through the bar's centre at gradientAngle() (y up), reaching its corners.
    const double radians = gradientAngle() * M_PI / 180.0;
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const double reach =
        std::abs(bar.width() / 2 * direction.x()) + std::abs(bar.height() / 2 * direction.y());
    QLinearGradient gradient(bar.center() - direction * reach, bar.center() + direction * reach);
    gradient.setColorAt(0.0, KORVAColors::KORVARedColor());
    gradient.setColorAt(1.0, KORVAColors::KORVAPurpleColor());
    painter.fillRect(bar, gradient);
  }

  if (isClicked() && innerShadowOnClick()) {
    QPainterPath path;
    path.addRect(bounds);
    paintInnerShadow(painter, path, 5.0);
  }
}

// Until the buffer is full the button swallows presses and releases without reporting anything.
void VQCaptureLastButton::mousePressEvent(QMouseEvent* event) {
  if (isBufferFull()) {
    VQKORVAButton::mousePressEvent(event);
  } else {
    event->accept();
  }
}

void VQCaptureLastButton::mouseReleaseEvent(QMouseEvent* event) {
  if (isBufferFull()) {
    VQKORVAButton::mouseReleaseEvent(event);
  } else {
    event->accept();
  }
}

void VQCaptureLastButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

#include "moc_VQCaptureLastButton.cpp"
