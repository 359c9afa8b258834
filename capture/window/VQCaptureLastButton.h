#pragma once

#include "ui/button/VQKORVAButton.h"

class QGraphicsOpacityEffect;
class QVariantAnimation;

// The elapsed-time button of a running capture. Over the first 30 s a gradient bar fills it and it
// shows the seconds ("12.3s") but takes no clicks; from 30 s on it offers "Capture last 30.0s" with
// a blinking title, and a click goes to the delegate.
class VQCaptureLastButton : public VQKORVAButton {
  Q_OBJECT

 public:
  static constexpr double kBufferSeconds = 30.0;

  explicit VQCaptureLastButton(QWidget* parent = nullptr);
  ~VQCaptureLastButton() override;

  double elapsedTime() const { return m_elapsedTime; }
  void setElapsedTime(double seconds);
  void reset() { setElapsedTime(0.0); }

  bool isBufferFull() const { return m_elapsedTime >= kBufferSeconds; }
  float bufferPercentFull() const;
  // The gradient's direction in degrees (counter-clockwise positive): one full turn every 30 s.
  double gradientAngle() const { return -(m_elapsedTime / kBufferSeconds) * 360.0; }

  bool isBlinking() const;
  void startBlinkAnimation();
  void stopBlinkAnimation();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  double m_elapsedTime = 0.0;
  QGraphicsOpacityEffect* m_titleOpacity = nullptr;
  QVariantAnimation* m_blinkAnimation = nullptr;
};
