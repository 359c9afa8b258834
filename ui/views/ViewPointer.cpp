#include "ui/views/ViewPointer.h"

#include <QCursor>
#include <QWidget>

bool ViewPointer::mouseIsInsideView(const QWidget* view) {
  if (view == nullptr) {
    return false;
  }
  return view->rect().contains(view->mapFromGlobal(QCursor::pos()));
}
