#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>

// The stored form of the recently used capture sizes: a keyed archive whose root is an array of
// boxed sizes. Data that is not such an archive decodes as an empty list; elements that are not
// sizes are skipped.
QByteArray encodeCaptureSizePresets(const QList<QSizeF>& sizes);
QList<QSizeF> decodeCaptureSizePresets(const QByteArray& data);
