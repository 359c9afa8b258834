#include "capture/window/VQCaptureWindow.h"

#include "ui/windows/WindowLevel.h"

#include "capture/window/VQCaptureWindowDelegate.h"
#include "platform/capture/X11Windows.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

VQCaptureWindow::VQCaptureWindow(QWidget* parent)
    : VQSheetHostWindow(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAutoFillBackground(false);
  setWindowTitle(QStringLiteral("Capture Area"));
  setSizeIncrement(2, 2);
}

void VQCaptureWindow::setLevel(int level) {
  m_level = level;
  applyLevel();
}

void VQCaptureWindow::applyLevel() {
  const bool onTop = m_level > kNormalWindowLevel;
  setStaysOnTop(this, onTop);
  // Its child windows (the library strip) stay at its level: at a lower one, any window clicked
  // over them would cover them for good.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->windowType() == Qt::Tool) {
      setStaysOnTop(child, onTop);
    }
  }
}

void VQCaptureWindow::setMovable(bool movable) {
  VQDraggableWindow::setMovable(movable);
  if (movable) {
    m_keptFrame = QRect();
  } else if (!m_keptFrame.isValid()) {
    m_keptFrame = geometry();
  }
}

void VQCaptureWindow::setResizable(bool resizable) {
  if (resizable == m_resizable) {
    return;
  }
  m_resizable = resizable;
  if (!resizable) {
    // Equal minimum and maximum sizes tell the window manager the size is fixed.
    m_minimumSize = minimumSize();
    setFixedSize(size());
  } else {
    setMinimumSize(m_minimumSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void VQCaptureWindow::setInputRegion(const QRegion& region) {
  m_inputRegion = region;
  if (region.isEmpty()) {
    clearMask();
  } else {
    setMask(region);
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

bool VQCaptureWindow::isMiniaturized() const { return isMinimized(); }

void VQCaptureWindow::showEvent(QShowEvent* event) {
  VQSheetHostWindow::showEvent(event);
  if (QWindow* handle = windowHandle()) {
    handle->setSizeIncrement(sizeIncrement());
  }
  applyLevel();
  platform::capture::setOnAllWorkspacesAndSkipped(windowHandle());
  raise();
  activateWindow();
}

void VQCaptureWindow::keepFrame() {
  m_keepFrameQueued = false;
  if (m_keptFrame.isValid() && geometry() != m_keptFrame) {
    setGeometry(m_keptFrame);
  }
}

void VQCaptureWindow::resizeEvent(QResizeEvent* event) {
  VQSheetHostWindow::resizeEvent(event);
  if (m_keptFrame.isValid() && size() != m_keptFrame.size() && !m_keepFrameQueued) {
    m_keepFrameQueued = true;
    QTimer::singleShot(0, this, [this] { keepFrame(); });
  }
  if (m_delegate != nullptr) {
    m_delegate->windowDidResize(this);
  }
}

void VQCaptureWindow::moveEvent(QMoveEvent* event) {
  VQSheetHostWindow::moveEvent(event);
  if (m_keptFrame.isValid() && pos() != m_keptFrame.topLeft() && !m_keepFrameQueued) {
    // Moved by the window manager (a drag with a modifier, a keyboard move): back to where the
    // capture area is being recorded.
    m_keepFrameQueued = true;
    QTimer::singleShot(0, this, [this] { keepFrame(); });
  }
  if (m_delegate != nullptr) {
    m_delegate->windowDidMove(this);
  }
}

void VQCaptureWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_delegate != nullptr) {
    m_delegate->windowShouldClose(this);
  }
}

#include "moc_VQCaptureWindow.cpp"
