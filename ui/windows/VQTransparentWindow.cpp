#include "ui/windows/VQTransparentWindow.h"

VQTransparentWindow::VQTransparentWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAutoFillBackground(false);
}

#include "moc_VQTransparentWindow.cpp"
