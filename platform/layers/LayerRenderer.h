#pragma once

#include <QImage>
#include <QSize>

class QPainter;

namespace platform::layers {

class Layer;

// Paints `root` and its visible sublayers as they show at `time` (seconds on the timeline the tree's
// animation begin times count on) into the painter's current coordinate system, which acts as the
// root's superlayer. Sublayers are painted in ascending zPosition, equal ones in tree order; a layer's
// opacity applies to it and its sublayers as one group. Leaves the painter's state as it found it.
void render(QPainter& painter, const Layer& root, double time);

// Convenience for tests and previews: a transparent ARGB32 premultiplied image of `size` with the tree
// painted at `time`.
QImage renderToImage(const Layer& root, const QSize& size, double time);

}  // namespace platform::layers
