#include "capture/library/DeleteClickGuard.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>

bool DeleteClickGuard::admit(quint64 pressedAt, quint64 releasedAt) {
  const auto interval =
      static_cast<quint64>(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
  // A press stamped before the click before it (another clock, or the display's clock wrapped) does
  // not continue its run.
  const bool continuesRun = m_lastClickReleasedAt && pressedAt >= *m_lastClickReleasedAt &&
                            pressedAt - *m_lastClickReleasedAt < interval;
  m_lastClickReleasedAt = releasedAt;
  return !continuesRun;
}
