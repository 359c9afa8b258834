#pragma once

#include "capture/window/VQCaptureButtonDelegate.h"
#include "ui/button/PressTracker.h"

#include <QWidget>

class QVariantAnimation;

// The round record button: a white disc with a red dot, or while capturing a red square inside a
// purple-to-red ring that spins clockwise. Clicks count on release inside and never move the window.
class VQCaptureButton : public QWidget {
  Q_OBJECT

 public:
  explicit VQCaptureButton(QWidget* parent = nullptr);
  ~VQCaptureButton() override;

  VQCaptureButtonDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptureButtonDelegate* delegate) { m_delegate = delegate; }

  // Clicks are reported only while on. Not QWidget::setEnabled: the button keeps its look, its
  // pressed look and its hover either way.
  bool clicksEnabled() const { return m_clicksEnabled; }
  void setClicksEnabled(bool enabled) { m_clicksEnabled = enabled; }

  bool isCapturing() const { return m_isCapturing; }
  void setIsCapturing(bool capturing);
  bool isClicked() const { return m_press.isPressed(); }
  bool isHovered() const { return m_press.isHovered(); }

  bool isSpinning() const;
  // The ring's current turn, degrees clockwise.
  double spinnerAngle() const { return m_spinnerAngle; }

  // The symbol's fill: the palette red, 20 % brighter while hovered.
  QColor symbolColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void setupSpinner();
  void showSpinnerAnimation();
  void stopSpinnerAnimation();

  VQCaptureButtonDelegate* m_delegate = nullptr;
  bool m_clicksEnabled = true;
  bool m_isCapturing = false;
  PressTracker m_press{this};
  double m_spinnerAngle = 0.0;
  QVariantAnimation* m_spinnerAnimation = nullptr;
};
