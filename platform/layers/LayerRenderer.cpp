#include "platform/layers/LayerRenderer.h"

#include "platform/layers/Layer.h"
#include "platform/layers/ShadowImage.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform::layers {

namespace {

void renderLayer(QPainter& painter, const Layer& layer, double time);

bool castsShadow(const Layer& layer) {
  return layer.shadowOpacity() > 0.0 && layer.shadowColor().alpha() > 0;
}

// Sublayers in painting order: ascending z, ties in tree order.
std::vector<const Layer*> paintingOrder(const Layer& layer) {
  std::vector<const Layer*> order;
  order.reserve(layer.sublayers().size());
  for (const auto& sublayer : layer.sublayers()) {
    order.push_back(sublayer.get());
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
  return order;
}

// Rough standard deviation of a blur of `radius` units, and the scale from layer units to pixels.
double blurSigma(double radius) { return std::max(0.0, radius) / 2.0; }

double deviceScale(const QTransform& transform) { return std::sqrt(std::abs(transform.determinant())); }

// Everything the layer and its sublayers may paint at `time`, in the layer's own coordinates.
QRectF subtreeExtent(const Layer& layer, double time) {
  QRectF extent = layer.contentsExtent();
  for (const auto& sublayer : layer.sublayers()) {
    if (sublayer->isHidden()) {
      continue;
    }
    const PresentationValues values = sublayer->presentationAt(time);
    if (values.opacity <= 0.0) {
      continue;
    }
    QRectF inner = subtreeExtent(*sublayer, time);
    if (castsShadow(*sublayer)) {
      const double reach = 3.0 * blurSigma(sublayer->shadowRadius()) + 1.0;
      inner = inner.united(inner.translated(sublayer->shadowOffset()).adjusted(-reach, -reach, reach, reach));
    }
    extent = extent.united(sublayer->transformToSuperlayer(values).mapRect(inner));
  }
  if (layer.masksToBounds()) {
    extent = extent.intersected(layer.bounds());
  }
  return extent;
}

// Background, contents, sublayers and border, in the layer's own coordinates.
void paintBody(QPainter& painter, const Layer& layer, double time) {
  painter.save();
  if (layer.masksToBounds()) {
    painter.setClipPath(layer.boundsPath(), Qt::IntersectClip);
  }
  layer.drawContents(painter);
  for (const Layer* sublayer : paintingOrder(layer)) {
    renderLayer(painter, *sublayer, time);
  }
  painter.restore();
  if (layer.borderWidth() > 0.0 && layer.borderColor().alpha() > 0) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double inset = layer.borderWidth() / 2.0;
    const QRectF box = layer.bounds().adjusted(inset, inset, -inset, -inset);
    const double radius = std::max(0.0, layer.cornerRadius() - inset);
    painter.setPen(QPen(layer.borderColor(), layer.borderWidth()));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
  }
}

// Paints the layer into a pixel-aligned offscreen image first, so its opacity applies to the group and
// its shadow follows everything it draws.
void renderAsGroup(QPainter& painter, const Layer& layer, const QTransform& toSuperlayer,
                   const PresentationValues& values, double time) {
  // Device space is the painter's untransformed space; the offscreen image has the device's pixel
  // density, so a grouped layer stays sharp on dense screens.
  const QTransform toDevice = toSuperlayer * painter.worldTransform();
  const double ratio = painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
  QRectF deviceArea = toDevice.mapRect(subtreeExtent(layer, time));
  const bool shadow = castsShadow(layer);
  const double sigma = shadow ? blurSigma(layer.shadowRadius()) * deviceScale(toDevice) * ratio : 0.0;
  const int margin = shadow ? shadowMargin(sigma) : 0;  // pixels
  QPointF shadowShift;
  if (shadow) {
    shadowShift = toDevice.map(layer.shadowOffset()) - toDevice.map(QPointF());
  }
  // Only what can reach the device matters (the shadow may reach in from outside).
  if (const QPaintDevice* device = painter.device()) {
    const QRectF visible(0, 0, device->width(), device->height());
    QRectF reach = visible;
    if (shadow) {
      const double m = margin / ratio;
      reach = visible.united(visible.translated(-shadowShift).adjusted(-m, -m, m, m));
    }
    deviceArea = deviceArea.intersected(reach);
  }
  const QRect area =
      QRectF(deviceArea.topLeft() * ratio, deviceArea.size() * ratio).toAlignedRect();  // pixels
  if (area.isEmpty()) {
    return;
  }
  QImage offscreen(area.size(), QImage::Format_ARGB32_Premultiplied);
  offscreen.fill(Qt::transparent);
  {
    QPainter inner(&offscreen);
    inner.setRenderHints(painter.renderHints());
    inner.setTransform(toDevice * QTransform::fromScale(ratio, ratio) *
                       QTransform::fromTranslate(-area.x(), -area.y()));
    paintBody(inner, layer, time);
  }
  const auto logical = [ratio](const QRectF& pixels) {
    return QRectF(pixels.topLeft() / ratio, pixels.size() / ratio);
  };
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * std::clamp(values.opacity, 0.0, 1.0));
  if (shadow) {
    QColor color = layer.shadowColor();
    color.setAlphaF(std::clamp(color.alphaF() * layer.shadowOpacity(), 0.0, 1.0));
    const QImage shadowImage = makeShadowImage(offscreen, color, sigma, margin);
    const QRectF pixels(area.x() - margin, area.y() - margin, shadowImage.width(), shadowImage.height());
    painter.drawImage(logical(pixels).translated(shadowShift), shadowImage);
  }
  painter.drawImage(logical(QRectF(area)), offscreen);
  painter.restore();
}

void renderLayer(QPainter& painter, const Layer& layer, double time) {
  if (layer.isHidden()) {
    return;
  }
  const PresentationValues values = layer.presentationAt(time);
  if (values.opacity <= 0.0) {
    return;
  }
  const QTransform toSuperlayer = layer.transformToSuperlayer(values);
  if (!toSuperlayer.isInvertible()) {
    return;  // scaled to nothing
  }
  // A faded layer is painted as one group (its pieces, such as a text's fill and outline, or its
  // sublayers, must not show through each other), and so is one that casts a shadow.
  if (values.opacity < 1.0 || castsShadow(layer)) {
    renderAsGroup(painter, layer, toSuperlayer, values, time);
    return;
  }
  painter.save();
  painter.setTransform(toSuperlayer, true);
  paintBody(painter, layer, time);
  painter.restore();
}

}  // namespace

void render(QPainter& painter, const Layer& root, double time) { renderLayer(painter, root, time); }

QImage renderToImage(const Layer& root, const QSize& size, double time) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  render(painter, root, time);
  painter.end();
  return image;
}

}  // namespace platform::layers
