#pragma once

#include <QWidget>

// A see-through window: no background of its own, only what its views draw.
class VQTransparentWindow : public QWidget {
  Q_OBJECT

 public:
  explicit VQTransparentWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
};
