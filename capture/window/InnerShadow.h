#pragma once

#include <QPainterPath>

class QPainter;

// Draws a soft black shadow inward from the edge of `path`, clipped to it: the pressed or inset look.
void paintInnerShadow(QPainter& painter, const QPainterPath& path, qreal blurRadius);
