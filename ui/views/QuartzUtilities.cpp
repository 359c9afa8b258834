#include "ui/views/QuartzUtilities.h"

std::optional<QPainterPath> QuartzUtilities::createQuartzPath(const QPainterPath& path) {
  if (path.elementCount() == 0) {
    return std::nullopt;
  }
  QPainterPath result;
  result.setFillRule(path.fillRule());
  bool closed = true;
  QPointF subpathStart;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        result.moveTo(e);
        subpathStart = e;
        break;
      case QPainterPath::LineToElement:
        result.lineTo(e);
        // Qt records a close as a line back to the subpath's start.
        closed = QPointF(e) == subpathStart && i > 0;
        break;
      case QPainterPath::CurveToElement: {
        const QPointF c1 = e;
        const QPointF c2 = path.elementAt(i + 1);
        const QPointF end = path.elementAt(i + 2);
        result.cubicTo(c1, c2, end);
        i += 2;
        closed = false;
        break;
      }
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  if (!closed) {
    result.closeSubpath();
  }
  return result;
}
