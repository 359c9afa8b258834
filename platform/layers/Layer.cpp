#include "platform/layers/Layer.h"

#include <QPainter>

#include <algorithm>

namespace platform::layers {

Layer::~Layer() {
  // Sublayers that others still hold must not point back at a layer that is gone.
  for (const auto& sublayer : m_sublayers) {
    sublayer->m_superlayer = nullptr;
  }
}

QTransform Layer::transformFor(const QRectF& bounds, const QPointF& position, const QPointF& anchor,
                               const QTransform& transform) {
  const QPointF pivot(bounds.x() + anchor.x() * bounds.width(), bounds.y() + anchor.y() * bounds.height());
  return QTransform::fromTranslate(-pivot.x(), -pivot.y()) * transform *
         QTransform::fromTranslate(position.x(), position.y());
}

QTransform Layer::transformToSuperlayer() const {
  return transformFor(m_bounds, m_position, m_anchorPoint, m_transform);
}

QTransform Layer::transformToSuperlayer(const PresentationValues& values) const {
  return transformFor(m_bounds, m_position, m_anchorPoint,
                      values.transformAnimated ? values.transform() : m_transform);
}

QRectF Layer::frame() const { return transformToSuperlayer().mapRect(m_bounds); }

void Layer::setFrame(const QRectF& frame) {
  QSizeF size = frame.size();
  const bool scalesOnly = m_transform.m12() == 0.0 && m_transform.m21() == 0.0 && m_transform.m11() != 0.0 &&
                          m_transform.m22() != 0.0;
  if (scalesOnly) {
    size = QSizeF(frame.width() / std::abs(m_transform.m11()), frame.height() / std::abs(m_transform.m22()));
  }
  m_bounds.setSize(size);
  m_position = QPointF();
  const QRectF placed = this->frame();
  m_position = frame.topLeft() - placed.topLeft();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, m_sublayers.size()); }

void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
  if (!layer) {
    return;
  }
  // A layer cannot hold itself or one of its ancestors.
  for (const Layer* up = this; up; up = up->m_superlayer) {
    if (up == layer.get()) {
      return;
    }
  }
  const std::shared_ptr<Layer> keep = layer;
  keep->removeFromSuperlayer();
  index = std::min(index, m_sublayers.size());
  m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), keep);
  keep->m_superlayer = this;
}

void Layer::removeFromSuperlayer() {
  Layer* parent = m_superlayer;
  if (!parent) {
    return;
  }
  auto& siblings = parent->m_sublayers;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; });
  if (it == siblings.end()) {
    m_superlayer = nullptr;
    return;
  }
  // The parent may hold the last reference: keep this layer alive until we are done with it.
  const std::shared_ptr<Layer> keep = *it;
  m_superlayer = nullptr;
  siblings.erase(it);
}

void Layer::addAnimation(const Animation& animation, const QString& key) {
  removeAnimationForKey(key);
  m_animations.emplace_back(key, animation.clone());
}

std::shared_ptr<const Animation> Layer::animationForKey(const QString& key) const {
  for (const auto& [k, animation] : m_animations) {
    if (k == key) {
      return animation;
    }
  }
  return nullptr;
}

std::vector<QString> Layer::animationKeys() const {
  std::vector<QString> keys;
  keys.reserve(m_animations.size());
  for (const auto& entry : m_animations) {
    keys.push_back(entry.first);
  }
  return keys;
}

void Layer::removeAnimationForKey(const QString& key) {
  std::erase_if(m_animations, [&key](const auto& entry) { return entry.first == key; });
}

void Layer::removeAllAnimations() { m_animations.clear(); }

PresentationValues Layer::presentationAt(double t) const {
  if (m_animations.empty()) {
    PresentationValues values;
    values.opacity = m_opacity;
    return values;
  }
  const PresentationValues model = PresentationValues::fromTransform(m_transform, m_opacity);
  PresentationValues values = model;
  for (const auto& entry : m_animations) {
    entry.second->apply(t, model, values);
  }
  return values;
}

QTransform Layer::transformToTreeSuperlayer() const {
  QTransform result;
  for (const Layer* layer = this; layer; layer = layer->m_superlayer) {
    result = result * layer->transformToSuperlayer();
  }
  return result;
}

QPointF Layer::convertPoint(const QPointF& point, const Layer* fromLayer) const {
  const QPointF shared = fromLayer ? fromLayer->transformToTreeSuperlayer().map(point) : point;
  return transformToTreeSuperlayer().inverted().map(shared);
}

QRectF Layer::convertRect(const QRectF& rect, const Layer* fromLayer) const {
  const QRectF shared = fromLayer ? fromLayer->transformToTreeSuperlayer().mapRect(rect) : rect;
  return transformToTreeSuperlayer().inverted().mapRect(shared);
}

QPainterPath Layer::boundsPath() const {
  QPainterPath path;
  if (m_cornerRadius > 0.0) {
    path.addRoundedRect(m_bounds, m_cornerRadius, m_cornerRadius);
  } else {
    path.addRect(m_bounds);
  }
  return path;
}

void Layer::drawContents(QPainter& painter) const {
  if (m_backgroundColor.alpha() > 0 && !m_bounds.isEmpty()) {
    painter.fillPath(boundsPath(), m_backgroundColor);
  }
  if (!m_contents.isNull() && !m_bounds.isEmpty()) {
    painter.drawImage(m_bounds, m_contents);
  }
}

}  // namespace platform::layers
