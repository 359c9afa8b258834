#include "app/core/StringRegexMatching.h"

QStringList regexMatch(const QString& text, const QRegularExpression& expression) {
  QStringList captured;
  if (!expression.isValid()) {
    return captured;
  }
  const QRegularExpressionMatch match = expression.match(text, 0, QRegularExpression::NormalMatch,
                                                         QRegularExpression::AnchorAtOffsetMatchOption);
  if (!match.hasMatch()) {
    return captured;
  }
  for (int i = 0; i <= expression.captureCount(); ++i) {
    const QString group = match.captured(i);
    captured << (group.isNull() ? QString("") : group);
  }
  return captured;
}
