#include "capture/window/VQCaptureButton.h"

#include "capture/window/InnerShadow.h"
#include "ui/palette/KORVAColors.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr int kSpinnerPeriodMs = 650;
}

VQCaptureButton::VQCaptureButton(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover, true);
  setMouseTracking(true);
  setupSpinner();
}

VQCaptureButton::~VQCaptureButton() = default;

void VQCaptureButton::setupSpinner() {
  m_spinnerAnimation = new QVariantAnimation(this);
  m_spinnerAnimation->setStartValue(0.0);
  m_spinnerAnimation->setEndValue(360.0);  // one full turn clockwise
  m_spinnerAnimation->setDuration(kSpinnerPeriodMs);
  m_spinnerAnimation->setEasingCurve(QEasingCurve::Linear);
  m_spinnerAnimation->setLoopCount(-1);
  connect(m_spinnerAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_spinnerAngle = value.toDouble();
    update();
  });
}

bool VQCaptureButton::isSpinning() const {
  return m_spinnerAnimation->state() == QAbstractAnimation::Running;
}

void VQCaptureButton::showSpinnerAnimation() {
  if (!isSpinning()) {
    m_spinnerAnimation->start();
  }
}

void VQCaptureButton::stopSpinnerAnimation() {
  m_spinnerAnimation->stop();
  m_spinnerAngle = 0.0;
}

void VQCaptureButton::setIsCapturing(bool capturing) {
  m_isCapturing = capturing;
  if (capturing) {
    showSpinnerAnimation();
  } else {
    stopSpinnerAnimation();
  }
  update();
}

QColor VQCaptureButton::symbolColor() const {
  const QColor red = KORVAColors::KORVARedColor();
  if (!isHovered()) {
    return red;
  }
  return QColor::fromRgbF(qMin(1.0f, red.redF() * 1.2f), qMin(1.0f, red.greenF() * 1.2f),
                          qMin(1.0f, red.blueF() * 1.2f), red.alphaF());
}

void VQCaptureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QRectF bounds = rect();

  QPainterPath disc;
  disc.addEllipse(bounds.adjusted(1, 1, -1, -1));
  painter.fillPath(disc, Qt::white);

  QPainterPath symbol;
  if (m_isCapturing) {
    symbol.addRect(bounds.adjusted(9, 9, -9, -9));
  } else {
    symbol.addEllipse(bounds.adjusted(5, 5, -5, -5));
  }
  painter.fillPath(symbol, symbolColor());

  if (isClicked()) {
    paintInnerShadow(painter, disc, 5.0);
  }

  if (isSpinning()) {
    // The ring: a purple-to-red gradient from the bottom-left to the top-right corner, turned.
    painter.save();
    painter.translate(bounds.center());
    painter.rotate(m_spinnerAngle);
    painter.translate(-bounds.center());
    QLinearGradient gradient(bounds.bottomLeft(), bounds.topRight());
    gradient.setColorAt(0.0, KORVAColors::KORVAPurpleColor());
    gradient.setColorAt(1.0, KORVAColors::KORVARedColor());
    painter.setPen(QPen(QBrush(gradient), 4.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(bounds.adjusted(2, 2, -2, -2));
    painter.restore();
  }
}

void VQCaptureButton::mousePressEvent(QMouseEvent* event) { m_press.press(event); }

void VQCaptureButton::mouseDoubleClickEvent(QMouseEvent* event) { m_press.press(event); }

void VQCaptureButton::mouseMoveEvent(QMouseEvent* event) { PressTracker::swallow(event); }

void VQCaptureButton::mouseReleaseEvent(QMouseEvent* event) {
  if (m_press.release(event) && m_clicksEnabled && m_delegate) {
    m_delegate->captureButtonClicked(this);
  }
}

void VQCaptureButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  m_press.enter();
}

void VQCaptureButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_press.leave();
}

#include "moc_VQCaptureButton.cpp"
