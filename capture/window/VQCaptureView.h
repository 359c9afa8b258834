#pragma once

#include <QWidget>

// The capture area: a faint green rectangle with a border that marks what will be recorded. While a
// capture runs it is made fully clear (alpha 0) so that it does not show in the recording.
class VQCaptureView : public QWidget {
  Q_OBJECT

 public:
  explicit VQCaptureView(QWidget* parent = nullptr);

  qreal alphaValue() const { return m_alphaValue; }
  // Takes effect in the next paint, which is done at once.
  void setAlphaValue(qreal alpha);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal m_alphaValue = 1.0;
};
