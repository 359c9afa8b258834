#include "capture/window/VQCaptureSizeWindow.h"

VQCaptureSizeWindow::VQCaptureSizeWindow(QWidget* parent) : QDialog(parent) {
  setWindowModality(Qt::WindowModal);
}

#include "moc_VQCaptureSizeWindow.cpp"
