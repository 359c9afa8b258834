#pragma once

#include "ui/windows/SheetAttachment.h"
#include "ui/windows/VQDraggableWindow.h"

#include <QDialog>

#include <functional>

// A draggable window that can carry one sheet at a time: a window-modal dialog placed at the top
// centre of the window. The window announces when a sheet begins and ends, so its owner can dim
// the content meanwhile.
class VQSheetHostWindow : public VQDraggableWindow {
  Q_OBJECT

 public:
  explicit VQSheetHostWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

  // Shows `sheet` (which becomes a child of this window and is deleted once it has finished) and
  // calls `completion` with its result when it ends. Refused (false, the sheet deleted) while another
  // sheet is attached.
  bool beginSheet(QDialog* sheet, std::function<void(int result)> completion = {});
  // The sheet attached now, or null.
  QDialog* attachedSheet() const { return m_sheets->attachedSheet(); }

 signals:
  void willBeginSheet();
  void didEndSheet();

 private:
  SheetAttachment* m_sheets;
};
