#pragma once

#include <QColor>
#include <QWidget>

// The bar of controls under the capture area, filled with its background colour (black).
class VQCaptureControlsView : public QWidget {
  Q_OBJECT

 public:
  explicit VQCaptureControlsView(QWidget* parent = nullptr);

  QColor backgroundColor() const { return m_backgroundColor; }
  void setBackgroundColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_backgroundColor{Qt::black};
};
