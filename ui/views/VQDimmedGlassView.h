#pragma once

#include <QColor>
#include <QWidget>

// A half-transparent overlay (black at alpha 0.5 by default) laid over controls to show them as
// disabled: it darkens what lies beneath and swallows every press and release on its area.
class VQDimmedGlassView : public QWidget {
  Q_OBJECT

 public:
  explicit VQDimmedGlassView(QWidget* parent = nullptr);
  explicit VQDimmedGlassView(const QRect& frame, QWidget* parent = nullptr);

  QColor color() const { return m_color; }
  void setColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QColor m_color{0, 0, 0, 128};
};
