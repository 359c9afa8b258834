#include "ui/windows/WindowLevel.h"

#include <QWidget>
#include <QWindow>

void setStaysOnTop(QWidget* window, bool onTop) {
  if (QWindow* handle = window->windowHandle()) {
    handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
  } else {
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  }
}
