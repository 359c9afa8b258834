#include "ui/windows/SheetAttachment.h"

#include "ui/windows/ScreenPlacement.h"

#include <QEvent>

SheetAttachment::SheetAttachment(QWidget* window) : QObject(window), m_window(window) {
  m_window->installEventFilter(this);
}

SheetAttachment* SheetAttachment::of(QWidget* window) {
  return window == nullptr ? nullptr
                           : window->findChild<SheetAttachment*>(QString(), Qt::FindDirectChildrenOnly);
}

bool SheetAttachment::open(QDialog* sheet, QWidget* window, std::function<void(int result)> completion) {
  if (SheetAttachment* attachment = of(window)) {
    return attachment->begin(sheet, std::move(completion));
  }
  if (sheet == nullptr) {
    return false;
  }
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose, false);
  QObject::connect(sheet, &QDialog::finished, sheet, [sheet, completion = std::move(completion)](int result) {
    sheet->deleteLater();
    if (completion) {
      completion(result);
    }
  });
  sheet->open();
  return true;
}

bool SheetAttachment::begin(QDialog* sheet, std::function<void(int result)> completion) {
  if (sheet == nullptr) {
    return false;
  }
  // A sheet ended without saying so (hidden, or finished with its signals blocked) no longer counts.
  if (m_attachedSheet && m_attachedSheet->isVisible()) {
    sheet->deleteLater();
    return false;
  }
  // Every sheet looks alike: no frame or buttons of the window manager's; it hangs from the window.
  sheet->setParent(m_window, sheet->windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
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

bool SheetAttachment::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    placeSheet();
  }
  return QObject::eventFilter(watched, event);
}

void SheetAttachment::placeSheet() {
  if (!m_attachedSheet) {
    return;
  }
  const QRect frame = m_window->frameGeometry();
  const QSize size = m_attachedSheet->frameGeometry().size().expandedTo(m_attachedSheet->sizeHint());
  const QRect topCentre(QPoint(frame.x() + (frame.width() - size.width()) / 2, frame.y()), size);
  m_attachedSheet->move(
      ScreenPlacement::keptInside(topCentre, ScreenPlacement::availableAreaAround(frame, m_window))
          .topLeft());
}

#include "moc_SheetAttachment.cpp"
