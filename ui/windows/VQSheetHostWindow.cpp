#include "ui/windows/VQSheetHostWindow.h"

VQSheetHostWindow::VQSheetHostWindow(QWidget* parent, Qt::WindowFlags flags)
    : VQDraggableWindow(parent, flags), m_sheets(new SheetAttachment(this)) {
  connect(m_sheets, &SheetAttachment::willBeginSheet, this, &VQSheetHostWindow::willBeginSheet);
  connect(m_sheets, &SheetAttachment::didEndSheet, this, &VQSheetHostWindow::didEndSheet);
}

bool VQSheetHostWindow::beginSheet(QDialog* sheet, std::function<void(int result)> completion) {
  return m_sheets->begin(sheet, std::move(completion));
}

#include "moc_VQSheetHostWindow.cpp"
