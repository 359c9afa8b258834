#include "ui/windows/VQSheetHostWindow.h"

#include "ui/windows/ScreenPlacement.h"

#include <QDialog>

VQSheetHostWindow::VQSheetHostWindow(QWidget* parent, Qt::WindowFlags flags)
    : VQDraggableWindow(parent, flags) {}

bool VQSheetHostWindow::beginSheet(QDialog* sheet, std::function<void(int result)> completion) {
  if (sheet == nullptr) {
    return false;
  }
  // A sheet ended without saying so (hidden, or finished with its signals blocked) no longer counts.
  if (m_attachedSheet && m_attachedSheet->isVisible()) {
    sheet->deleteLater();
    return false;
  }
  // Every sheet looks alike: no frame or buttons of the window manager's; it hangs from this window.
  sheet->setParent(this, sheet->windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose, false);
  m_attachedSheet = sheet;
  connect(sheet, &QDialog::finished, this, [this, sheet, completion = std::move(completion)](int result) {
    if (m_attachedSheet == sheet) {
      m_attachedSheet = nullptr;
      emit didEndSheet();
    }
    sheet->deleteLater();
    if (completion) {
      completion(result);
    }
  });
  emit willBeginSheet();
  sheet->adjustSize();
  placeSheet();
  sheet->open();
  return true;
}

void VQSheetHostWindow::moveEvent(QMoveEvent* event) {
  VQDraggableWindow::moveEvent(event);
  placeSheet();
}

void VQSheetHostWindow::placeSheet() {
  if (!m_attachedSheet) {
    return;
  }
  const QRect frame = frameGeometry();
  const QSize size = m_attachedSheet->frameGeometry().size().expandedTo(m_attachedSheet->sizeHint());
  const QRect topCentre(QPoint(frame.x() + (frame.width() - size.width()) / 2, frame.y()), size);
  m_attachedSheet->move(
      ScreenPlacement::keptInside(topCentre, ScreenPlacement::availableAreaAround(frame, this)).topLeft());
}

#include "moc_VQSheetHostWindow.cpp"
