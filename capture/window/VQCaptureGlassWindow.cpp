#include "capture/window/VQCaptureGlassWindow.h"

#include "capture/window/VQCaptureGlassView.h"

VQCaptureGlassWindow::VQCaptureGlassWindow(QWidget* parent)
    // No window manager frames, moves or focuses it, and it takes no input under any of them: it
    // bypasses the manager and its input region is empty.
    : QWidget(parent, Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                          Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setFocusPolicy(Qt::NoFocus);
  m_glassView = new VQCaptureGlassView(this);
  m_glassView->setGeometry(rect());
}

void VQCaptureGlassWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_glassView->setGeometry(rect());
}

#include "moc_VQCaptureGlassWindow.cpp"
