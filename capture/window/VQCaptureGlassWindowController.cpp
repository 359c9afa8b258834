#include "capture/window/VQCaptureGlassWindowController.h"

#include "capture/window/VQCaptureGlassView.h"
#include "capture/window/VQCaptureGlassWindow.h"

#include <QScreen>

VQCaptureGlassWindowController::VQCaptureGlassWindowController() : m_window(new VQCaptureGlassWindow()) {
  m_window->setAttribute(Qt::WA_DeleteOnClose, true);
}

VQCaptureGlassWindowController::~VQCaptureGlassWindowController() { close(); }

void VQCaptureGlassWindowController::dimScreen(QScreen* screen, const QRectF& transparentFrame) {
  if (!m_window || screen == nullptr) {
    return;
  }
  const QRect screenFrame = screen->geometry();
  m_window->setScreen(screen);
  m_window->setGeometry(screenFrame);
  // Global coordinates to the window's, which are the content view's: it fills the window.
  m_window->glassView()->setTransparentFrame(transparentFrame.translated(-QPointF(screenFrame.topLeft())));
  m_window->show();
}

void VQCaptureGlassWindowController::close() {
  if (m_window) {
    m_window->close();  // deletes it
    m_window = nullptr;
  }
}
