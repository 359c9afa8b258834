#include "editor/window/VQEditorWindow.h"

#include "ui/windows/WindowLevel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>

VQEditorWindow::VQEditorWindow(QWidget* parent)
    : VQSheetHostWindow(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("VQEditorWindow"));
  setWindowTitle(QStringLiteral("Editor"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setFocusPolicy(Qt::StrongFocus);
}

void VQEditorWindow::setLevel(int level) {
  m_level = level;
  setStaysOnTop(this, level > kNormalWindowLevel);
}

void VQEditorWindow::keyPressEvent(QKeyEvent* event) {
  emit keyPressed(event->key());
  event->accept();
}

void VQEditorWindow::closeEvent(QCloseEvent* event) {
  if (isVisible()) {
    emit windowWillClose();
  }
  event->accept();
}

void VQEditorWindow::moveEvent(QMoveEvent* event) {
  VQSheetHostWindow::moveEvent(event);
  emit windowDidUpdate();
}

void VQEditorWindow::resizeEvent(QResizeEvent* event) {
  VQSheetHostWindow::resizeEvent(event);
  emit windowDidUpdate();
}

#include "moc_VQEditorWindow.cpp"
