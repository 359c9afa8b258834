#pragma once

#include "platform/layers/Animation.h"
#include "platform/layers/PresentationValues.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace platform::layers {

// A rectangle of the overlay tree: geometry, look, animations and sublayers.
//
// Coordinates: top-left origin, y pointing down, the same as QImage and QPainter. A layer's `position`
// is where its anchor point sits in its superlayer; its `bounds` are its own coordinate space; its
// `transform` turns about the anchor point. The root of a tree is placed in the painter's coordinates as
// if the painter were its superlayer. Formulas written for a bottom-left origin flip their y: a shadow
// offset of (4, -4) there, meaning down and to the right, is (4, 4) here, and a slide from +35 to -35 on
// translation.y (downwards there) is -35 to +35 here.
//
// Made and changed on one thread (the main thread as a rule). Rendering only reads the tree: once it is
// built, any number of threads may render it at once as long as no one changes it meanwhile.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer() = default;
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }

  const QString& name() const { return m_name; }
  void setName(const QString& name) { m_name = name; }

  // --- geometry ---
  QRectF bounds() const { return m_bounds; }
  void setBounds(const QRectF& bounds) { m_bounds = bounds; }
  QPointF position() const { return m_position; }
  void setPosition(const QPointF& position) { m_position = position; }
  // Unit coordinates of the bounds; (0.5, 0.5), the centre, unless set.
  QPointF anchorPoint() const { return m_anchorPoint; }
  void setAnchorPoint(const QPointF& anchorPoint) { m_anchorPoint = anchorPoint; }
  QTransform transform() const { return m_transform; }
  void setTransform(const QTransform& transform) { m_transform = transform; }
  // The rectangle the layer covers in its superlayer (the bounding box of the transformed bounds).
  QRectF frame() const;
  // Places the layer so that it covers `frame`. With a scaling transform already set, the bounds get
  // the unscaled size: set a scale first and then the frame to keep a coordinate space of another size
  // on a given rectangle.
  void setFrame(const QRectF& frame);

  double zPosition() const { return m_zPosition; }
  void setZPosition(double z) { m_zPosition = z; }

  // --- look ---
  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) { m_opacity = opacity; }
  bool isHidden() const { return m_hidden; }
  void setHidden(bool hidden) { m_hidden = hidden; }
  bool masksToBounds() const { return m_masksToBounds; }
  void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
  double cornerRadius() const { return m_cornerRadius; }
  void setCornerRadius(double radius) { m_cornerRadius = radius; }
  QColor backgroundColor() const { return m_backgroundColor; }  // transparent unless set
  void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
  double borderWidth() const { return m_borderWidth; }
  void setBorderWidth(double width) { m_borderWidth = width; }
  QColor borderColor() const { return m_borderColor; }
  void setBorderColor(const QColor& color) { m_borderColor = color; }

  // An image stretched over the bounds (drawn above the background, below the sublayers).
  const QImage& contents() const { return m_contents; }
  void setContents(const QImage& image) { m_contents = image; }

  // Shadow of everything the layer and its sublayers draw, cast with shadowColor at shadowOpacity,
  // blurred by shadowRadius and moved by shadowOffset (layer units). No shadow while the opacity is 0.
  QColor shadowColor() const { return m_shadowColor; }
  void setShadowColor(const QColor& color) { m_shadowColor = color; }
  double shadowOpacity() const { return m_shadowOpacity; }
  void setShadowOpacity(double opacity) { m_shadowOpacity = opacity; }
  QPointF shadowOffset() const { return m_shadowOffset; }
  void setShadowOffset(const QPointF& offset) { m_shadowOffset = offset; }
  double shadowRadius() const { return m_shadowRadius; }
  void setShadowRadius(double radius) { m_shadowRadius = radius; }

  // --- tree ---
  Layer* superlayer() const { return m_superlayer; }
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
  // Adds on top (a layer already in a tree leaves it first).
  void addSublayer(const std::shared_ptr<Layer>& layer);
  void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
  void removeFromSuperlayer();

  // --- animations, played in the order they were added ---
  // The layer keeps a copy; adding under a key in use replaces the animation there.
  void addAnimation(const Animation& animation, const QString& key);
  std::shared_ptr<const Animation> animationForKey(const QString& key) const;
  std::vector<QString> animationKeys() const;
  bool hasAnimations() const { return !m_animations.empty(); }
  void removeAnimationForKey(const QString& key);
  void removeAllAnimations();

  // The values the layer shows at time t (seconds on the render timeline).
  PresentationValues presentationAt(double t) const;

  // Prepares the layer's contents for drawing (text layout, paths). Rendering works without it but
  // then repeats the work on every frame.
  virtual void display() {}

  // --- coordinates (model values, animations ignored) ---
  // Maps a point of this layer's own space to its superlayer's.
  QTransform transformToSuperlayer() const;
  // The same for the presentation at a time (what the renderer uses).
  QTransform transformToSuperlayer(const PresentationValues& values) const;
  // From `fromLayer`'s space to this layer's; a null fromLayer means the space the root of this
  // layer's tree is painted in (the painter's coordinates in render()).
  QPointF convertPoint(const QPointF& point, const Layer* fromLayer) const;
  QRectF convertRect(const QRectF& rect, const Layer* fromLayer) const;

  // Draws the layer's own contents in its own coordinates: the background and the contents image here;
  // subclasses add text, shapes or gradients on top. Used by the renderer; must not change the layer.
  virtual void drawContents(QPainter& painter) const;
  // False when drawContents paints nothing at all (a renderer may then skip it).
  virtual bool drawsContents() const { return m_backgroundColor.alpha() > 0 || !m_contents.isNull(); }
  // The bounds with the corner radius, as background, border and mask use them.
  QPainterPath boundsPath() const;
  // A generous rectangle, in own coordinates, that holds everything drawContents may paint.
  virtual QRectF contentsExtent() const { return m_bounds; }

 private:
  static QTransform transformFor(const QRectF& bounds, const QPointF& position, const QPointF& anchor,
                                 const QTransform& transform);
  // Maps this layer's own space to the space the root of its tree is painted in.
  QTransform transformToTreeSuperlayer() const;

  QString m_name;
  QRectF m_bounds;
  QPointF m_position;
  QPointF m_anchorPoint{0.5, 0.5};
  QTransform m_transform;
  double m_zPosition = 0.0;
  double m_opacity = 1.0;
  bool m_hidden = false;
  bool m_masksToBounds = false;
  double m_cornerRadius = 0.0;
  QColor m_backgroundColor = Qt::transparent;
  double m_borderWidth = 0.0;
  QColor m_borderColor = Qt::black;
  QImage m_contents;
  QColor m_shadowColor = Qt::black;
  double m_shadowOpacity = 0.0;
  QPointF m_shadowOffset{0.0, 3.0};
  double m_shadowRadius = 3.0;

  Layer* m_superlayer = nullptr;
  std::vector<std::shared_ptr<Layer>> m_sublayers;
  std::vector<std::pair<QString, std::shared_ptr<Animation>>> m_animations;
};

}  // namespace platform::layers
