#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The first match of the expression that begins at the start of the text: the whole match followed
// by each capture group in order (an empty string for a group that took no part). No match gives an
// empty list.
QStringList regexMatch(const QString& text, const QRegularExpression& expression);
