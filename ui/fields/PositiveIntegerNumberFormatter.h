#pragma once

#include <QValidator>

// Lets only positive whole numbers be typed: the empty text (so a field can be cleared), or an
// optional single sign and digits whose 64-bit value is greater than 0. Anything else is refused.
class PositiveIntegerNumberFormatter : public QValidator {
  Q_OBJECT

 public:
  explicit PositiveIntegerNumberFormatter(QObject* parent = nullptr);

  static bool isPartialStringValid(const QString& text);
  State validate(QString& input, int& pos) const override;
};
