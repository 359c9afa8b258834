#include "capture/window/VQCaptureWindow.h"

#include "capture/window/VQCaptureWindowDelegate.h"

#include <QWindow>

VQCaptureWindow::VQCaptureWindow(QWidget* parent)
    : VQDraggableWindow(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAutoFillBackground(false);
  setWindowTitle(QStringLiteral("Capture Area"));
}

void VQCaptureWindow::setLevel(int level) {
  m_level = level;
  applyLevel();
}

void VQCaptureWindow::applyLevel() {
  const bool onTop = m_level > kNormalWindowLevel;
  // QWindow changes the hint in place; QWidget::setWindowFlags would hide and re-create the window.
  if (QWindow* handle = windowHandle()) {
    handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
  } else {
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  }
}

void VQCaptureWindow::userResize(const QSizeF& proposed) {
  if (!m_resizable) {
    return;
  }
  QSizeF size = proposed;
  if (m_delegate != nullptr) {
    size = m_delegate->windowWillResize(this, proposed);
  }
  const QSize whole(qMax(minimumWidth(), static_cast<int>(size.width())),
                    qMax(minimumHeight(), static_cast<int>(size.height())));
  if (whole != this->size()) {
    resize(whole);
  }
}

void VQCaptureWindow::miniaturize() {
  setLevel(kNormalWindowLevel);
  showMinimized();
}

void VQCaptureWindow::deminiaturize() {
  showNormal();
  setLevel(kCaptureWindowLevel);
  raise();
  activateWindow();
}

bool VQCaptureWindow::isMiniaturized() const {
  return isMinimized();
}

void VQCaptureWindow::showEvent(QShowEvent* event) {
  VQDraggableWindow::showEvent(event);
  applyLevel();
  raise();
  activateWindow();
}

void VQCaptureWindow::resizeEvent(QResizeEvent* event) {
  VQDraggableWindow::resizeEvent(event);
  if (m_delegate != nullptr) {
    m_delegate->windowDidResize(this);
  }
}

void VQCaptureWindow::moveEvent(QMoveEvent* event) {
  VQDraggableWindow::moveEvent(event);
  if (m_delegate != nullptr) {
    m_delegate->windowDidMove(this);
  }
}
