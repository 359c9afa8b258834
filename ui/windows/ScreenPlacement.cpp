#include "ui/windows/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace ScreenPlacement {

QRect keptInside(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) {
    return frame;
  }
  QRect kept = frame;
  // Right and bottom first, so that a frame larger than the area ends on its top-left corner.
  kept.moveRight(std::min(kept.right(), area.right()));
  kept.moveBottom(std::min(kept.bottom(), area.bottom()));
  kept.moveLeft(std::max(kept.left(), area.left()));
  kept.moveTop(std::max(kept.top(), area.top()));
  return kept;
}

QRect bestInside(const QList<QRect>& candidates, const QRect& area) {
  QRect best;
  int leastMove = -1;
  for (const QRect& candidate : candidates) {
    const QRect kept = keptInside(candidate, area);
    const int move = (kept.topLeft() - candidate.topLeft()).manhattanLength();
    if (leastMove < 0 || move < leastMove) {
      best = kept;
      leastMove = move;
    }
  }
  return best;
}

QRect availableAreaAround(const QRect& anchor, const QWidget* owner) {
  QScreen* screen = QGuiApplication::screenAt(anchor.center());
  if (screen == nullptr && owner != nullptr) {
    screen = owner->screen();
  }
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QPoint dropDownOrigin(const QWidget* control, const QSize& size) {
  const QRect frame(control->mapToGlobal(QPoint(0, 0)), control->size());
  const int x = frame.x() + frame.width() / 2 - size.width() / 2;
  const QRect below(QPoint(x, frame.bottom() + 1), size);
  const QRect above(QPoint(x, frame.top() - size.height()), size);
  return bestInside({below, above}, availableAreaAround(frame, control)).topLeft();
}

}  // namespace ScreenPlacement
