#include "capture/library/DeleteClickGuard.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>

bool DeleteClickGuard::admit(quint64 pressedAt, quint64 releasedAt) {
  const auto interval =
      static_cast<quint64>(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
  // A press stamped before the last delete (another clock, or the display's clock wrapped) is not
  // within the interval after it.
  if (m_lastDeleteReleasedAt && pressedAt >= *m_lastDeleteReleasedAt &&
      pressedAt - *m_lastDeleteReleasedAt < interval) {
    return false;
  }
  m_lastDeleteReleasedAt = releasedAt;
  return true;
}
