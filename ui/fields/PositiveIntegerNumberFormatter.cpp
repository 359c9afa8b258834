#include "ui/fields/PositiveIntegerNumberFormatter.h"

PositiveIntegerNumberFormatter::PositiveIntegerNumberFormatter(QObject* parent) : QValidator(parent) {}

bool PositiveIntegerNumberFormatter::isPartialStringValid(const QString& text) {
  if (text.isEmpty()) {
    return true;
  }
  qsizetype i = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
  if (i == text.size()) {
    return false;
  }
  for (qsizetype k = i; k < text.size(); ++k) {
    if (text[k] < u'0' || text[k] > u'9') {
      return false;
    }
  }
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  return ok && value > 0;
}

QValidator::State PositiveIntegerNumberFormatter::validate(QString& input, int&) const {
  return isPartialStringValid(input) ? Acceptable : Invalid;
}

#include "moc_PositiveIntegerNumberFormatter.cpp"
