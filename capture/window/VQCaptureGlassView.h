#pragma once

#include <QRectF>
#include <QWidget>

// Half-transparent black over its whole bounds except a clear hole with corners of radius 3.
class VQCaptureGlassView : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kHoleCornerRadius = 3.0;

  explicit VQCaptureGlassView(QWidget* parent = nullptr);

  // The hole, in this view's coordinates.
  QRectF transparentFrame() const { return m_transparentFrame; }
  void setTransparentFrame(const QRectF& frame);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF m_transparentFrame;
};
