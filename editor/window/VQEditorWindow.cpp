#include "editor/window/VQEditorWindow.h"

#include "ui/windows/WindowLevel.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>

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
  // A sheet counts from the moment it is attached (before it is mapped, so that it maps in front)
  // until it has ended.
  connect(this, &VQSheetHostWindow::willBeginSheet, this, &VQEditorWindow::updateLevel);
  connect(this, &VQSheetHostWindow::didEndSheet, this, &VQEditorWindow::updateLevel);
}

void VQEditorWindow::setLevel(int level) {
  m_level = level;
  updateLevel();
}

void VQEditorWindow::addCompanionWindow(QWidget* companion) {
  if (companion == nullptr || m_companions.contains(companion)) {
    return;
  }
  m_companions.append(companion);
  companion->installEventFilter(this);
  connect(companion, &QObject::destroyed, this, [this] {
    m_companions.removeAll(nullptr);
    updateLevel();
  });
  updateLevel();
}

bool VQEditorWindow::showsSheetOrCompanion() const {
  return attachedSheet() != nullptr ||
         std::any_of(m_companions.begin(), m_companions.end(),
                     [](const QPointer<QWidget>& companion) { return companion && companion->isVisible(); });
}

void VQEditorWindow::updateLevel() {
  const bool shows = showsSheetOrCompanion();
  const bool onTop = m_level > kNormalWindowLevel || shows;
  if (onTop != m_staysOnTop) {
    m_staysOnTop = onTop;
    setStaysOnTop(this, onTop);
  }
  if (shows && !m_showedSheetOrCompanion && isVisible()) {
    // The capture window floats at the same level: in front of it go this window with its sheet
    // (the window manager keeps a sheet in front of its window), then the companions.
    raise();
    for (const QPointer<QWidget>& companion : m_companions) {
      if (companion && companion->isVisible()) {
        companion->raise();
      }
    }
  }
  m_showedSheetOrCompanion = shows;
}

bool VQEditorWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
      m_companions.contains(static_cast<QWidget*>(watched))) {
    updateLevel();
  }
  return VQSheetHostWindow::eventFilter(watched, event);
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
