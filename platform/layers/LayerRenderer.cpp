#include "platform/layers/LayerRenderer.h"

#include "platform/layers/Layer.h"
#include "platform/layers/ShadowImage.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace platform::layers {

// A picture of a layer kept between renders, in its raster space: the layer's own space mapped onto
// device pixels by `linear`, then moved by `fraction` (its place within a device pixel).
struct CachedPicture {
  std::weak_ptr<const Layer> layer;
  QTransform linear;
  QPointF fraction;
  QRectF bounds;
  QRect drawn;  // the part of the raster space it was drawn over: all the layer covers unless cut
  QImage body;  // null when the layer draws nothing
  QPoint bodyOrigin;
  QImage shadow;  // null without a shadow
  QPoint shadowOrigin;
};

struct RenderCacheEntries {
  // Pictures of layers drawn whole (with sublayers and shadow), and of other layers' own contents.
  std::unordered_map<const Layer*, CachedPicture> groups;
  std::unordered_map<const Layer*, CachedPicture> contents;
  std::size_t made = 0;
};

struct RenderCacheAccess {
  static RenderCacheEntries& entries(RenderCache& cache) { return *cache.m_entries; }
};

namespace {

void renderLayer(QPainter& painter, const Layer& layer, double time, RenderCacheEntries* cache);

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

// --- pictures kept between renders ---

// Pictures larger than this are not kept (the layer is drawn as it stands).
constexpr qint64 kMaxPicturePixels = 4096LL * 4096LL;
// A picture holds all of its layer while that is at most twice as wide and twice as high as the device
// (the first figure). A larger layer (a long text) is drawn only as far as it shows, with what its shadow
// needs from around that, and drawn again when another part of it comes into view. While it shows at
// under 80 % of its picture's size (the device, brought into the picture's space, is more than the
// second figure times its own width or height), it is drawn as it stands instead: the part that shows
// would hold far more than the device, and Qt's rasteriser takes time that grows faster than the width
// of what it draws (160 glyphs of 100-unit type in one outline: 1.5 s of CPU).
constexpr double kWholePictureDevices = 2.0;
constexpr double kShownPictureDevices = 1.25;

double deviceRatio(const QPainter& painter) {
  return painter.device() ? std::max(1.0, painter.device()->devicePixelRatioF()) : 1.0;
}

// The device's area in the painter's untransformed space (where its world transform leads); empty when
// that cannot be told.
QRectF deviceArea(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  bool invertible = false;
  const QTransform fromDevice = painter.combinedTransform().inverted(&invertible);
  if (!device || !invertible || device->width() <= 0 || device->height() <= 0) {
    return {};
  }
  return (fromDevice * painter.worldTransform()).mapRect(QRectF(0, 0, device->width(), device->height()));
}

// What a picture of a layer in raster space `raster` would be drawn for: `whole`, all the layer covers,
// and `shown`, the part of that which shows on the device while `toLogical` maps the layer's own space
// onto the painter's untransformed space, with `reach` pixels more all round.
struct PictureNeeds {
  QRect whole;
  QRect shown;
  QSizeF device;        // in device pixels; empty when not known
  QSizeF deviceInside;  // the device brought into the raster space
};

PictureNeeds pictureNeeds(const QPainter& painter, const QTransform& raster, const QRectF& extent,
                          const QTransform& toLogical, int reach) {
  PictureNeeds needs;
  needs.whole = raster.mapRect(extent).toAlignedRect();
  needs.shown = needs.whole;
  const QRectF device = deviceArea(painter);
  bool invertible = false;
  const QTransform fromLogical = toLogical.inverted(&invertible);
  if (device.isEmpty() || !invertible) {
    return needs;
  }
  needs.device = device.size() * deviceRatio(painter);
  const QRectF inside = (fromLogical * raster).mapRect(device);
  needs.deviceInside = inside.size();
  needs.shown = inside.toAlignedRect().adjusted(-reach, -reach, reach, reach).intersected(needs.whole);
  return needs;
}

// Whether a kept picture holds what shows now.
bool holds(const CachedPicture& picture, const PictureNeeds& needs) {
  return needs.shown.isEmpty() || picture.drawn.contains(needs.shown);
}

bool within(const QSizeF& size, const QSizeF& bound, double times) {
  return size.width() <= times * bound.width() && size.height() <= times * bound.height();
}

// The part of the raster space a new picture is drawn over; none when the layer is better drawn as it
// stands.
std::optional<QRect> pictureArea(const PictureNeeds& needs) {
  const bool whole = needs.device.isEmpty() || within(needs.whole.size(), needs.device, kWholePictureDevices);
  if (!whole && !within(needs.deviceInside, needs.device, kShownPictureDevices)) {
    return std::nullopt;
  }
  const QRect& area = whole ? needs.whole : needs.shown;
  if (static_cast<qint64>(area.width()) * area.height() > kMaxPicturePixels) {
    return std::nullopt;
  }
  return area;
}

// The raster space of a layer whose own space `toPixels` maps onto device pixels: the same scale and
// rotation, and the same place within a pixel, so a picture made there lies on the device exactly
// when moved by whole pixels.
QTransform rasterSpace(const QTransform& toPixels) {
  const double fx = toPixels.dx() - std::floor(toPixels.dx());
  const double fy = toPixels.dy() - std::floor(toPixels.dy());
  return QTransform(toPixels.m11(), toPixels.m12(), toPixels.m21(), toPixels.m22(), fx, fy);
}

bool nearlyEqual(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a)); }

bool pictureFits(const CachedPicture& picture, const Layer& layer, const QTransform& raster) {
  const std::shared_ptr<const Layer> held = picture.layer.lock();
  return held.get() == &layer && nearlyEqual(picture.linear.m11(), raster.m11()) &&
         nearlyEqual(picture.linear.m12(), raster.m12()) && nearlyEqual(picture.linear.m21(), raster.m21()) &&
         nearlyEqual(picture.linear.m22(), raster.m22()) && nearlyEqual(picture.fraction.x(), raster.dx()) &&
         nearlyEqual(picture.fraction.y(), raster.dy()) && picture.bounds == layer.bounds();
}

// The smallest rectangle of `image` (ARGB32 premultiplied) holding every pixel that is not transparent.
QRect paintedRect(const QImage& image) {
  const int width = image.width();
  const int height = image.height();
  int left = width;
  int right = -1;
  int top = height;
  int bottom = -1;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int first = -1;
    for (int x = 0; x < width; ++x) {
      if (qAlpha(row[x]) != 0) {
        first = x;
        break;
      }
    }
    if (first < 0) {
      continue;
    }
    int last = first;
    for (int x = width - 1; x > first; --x) {
      if (qAlpha(row[x]) != 0) {
        last = x;
        break;
      }
    }
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Draws with `draw` (in the layer's own space) into a picture in the raster space, over `area` of it,
// cut down to what was painted.
template <typename Draw>
void makePicture(CachedPicture& picture, const QTransform& raster, const QRect& area, Draw&& draw) {
  picture.body = QImage();
  picture.shadow = QImage();
  picture.drawn = area;
  if (area.isEmpty()) {
    return;
  }
  QImage body(area.size(), QImage::Format_ARGB32_Premultiplied);
  body.fill(Qt::transparent);
  {
    QPainter inner(&body);
    // Drawn as an export draws its overlay.
    inner.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
    inner.setTransform(raster * QTransform::fromTranslate(-area.x(), -area.y()));
    draw(inner);
  }
  const QRect painted = paintedRect(body);
  if (painted.isEmpty()) {
    return;
  }
  picture.body = painted == body.rect() ? body : body.copy(painted);
  picture.bodyOrigin = area.topLeft() + painted.topLeft();
}

// Lays a picture down with `toLogical` (the layer's own space onto the painter's untransformed space).
void drawPicture(QPainter& painter, const CachedPicture& picture, const QTransform& raster,
                 const QTransform& toLogical, double opacity) {
  if (picture.body.isNull()) {
    return;
  }
  const double ratio = deviceRatio(painter);
  const QTransform place = raster.inverted() * toLogical;
  const QTransform onDevice = place * QTransform::fromScale(ratio, ratio);
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  const double tiny = 1e-9;
  if (std::abs(onDevice.m11() - 1.0) < tiny && std::abs(onDevice.m22() - 1.0) < tiny &&
      std::abs(onDevice.m12()) < tiny && std::abs(onDevice.m21()) < tiny) {
    // Moved only: copied onto whole device pixels as it is (the nearest ones while it moves).
    const QPoint shift(static_cast<int>(std::lround(onDevice.dx())),
                       static_cast<int>(std::lround(onDevice.dy())));
    painter.setTransform(QTransform::fromScale(1.0 / ratio, 1.0 / ratio));
    if (!picture.shadow.isNull()) {
      painter.drawImage(QPointF(picture.shadowOrigin + shift), picture.shadow);
    }
    painter.drawImage(QPointF(picture.bodyOrigin + shift), picture.body);
  } else {
    // Scaled or turned for the moment: resampled.
    painter.setTransform(place);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!picture.shadow.isNull()) {
      painter.drawImage(QPointF(picture.shadowOrigin), picture.shadow);
    }
    painter.drawImage(QPointF(picture.bodyOrigin), picture.body);
  }
  painter.restore();
}

bool hasAnimatedSublayers(const Layer& layer) {
  for (const auto& sublayer : layer.sublayers()) {
    if (sublayer->hasAnimations() || hasAnimatedSublayers(*sublayer)) {
      return true;
    }
  }
  return false;
}

void paintBody(QPainter& painter, const Layer& layer, double time, RenderCacheEntries* cache);

// A layer whose sublayers do not move: its picture, sublayers and shadow included, is made at the
// layer's own (model) place on the device and laid down with the opacity and transform of the moment
// (`toSuperlayer`). The kept picture (made now if there is none that fits) and its raster space; null
// when the layer cannot be kept.
const CachedPicture* wholePicture(const QPainter& painter, const Layer& layer, double time,
                                  const QTransform& toSuperlayer, RenderCacheEntries& cache,
                                  QTransform& raster) {
  const std::shared_ptr<const Layer> owner = layer.weak_from_this().lock();
  if (!owner) {
    return nullptr;
  }
  const double ratio = deviceRatio(painter);
  raster = rasterSpace(layer.transformToSuperlayer() * painter.worldTransform() *
                       QTransform::fromScale(ratio, ratio));
  if (!raster.isInvertible()) {
    return nullptr;
  }
  const bool shadow = castsShadow(layer);
  const double sigma = shadow ? blurSigma(layer.shadowRadius()) * deviceScale(raster) : 0.0;
  const int margin = shadowMargin(sigma);
  const QPointF shift = shadow ? raster.map(layer.shadowOffset()) - raster.map(QPointF()) : QPointF();
  // A pixel or two for the resampling, and what the shadow of what shows is made of.
  const int reach =
      2 + margin + static_cast<int>(std::ceil(std::max(std::abs(shift.x()), std::abs(shift.y()))));
  const PictureNeeds needs = pictureNeeds(painter, raster, subtreeExtent(layer, time),
                                          toSuperlayer * painter.worldTransform(), reach);
  auto found = cache.groups.find(&layer);
  if (found != cache.groups.end() && pictureFits(found->second, layer, raster) &&
      holds(found->second, needs)) {
    return &found->second;
  }
  const std::optional<QRect> area = pictureArea(needs);
  if (!area) {
    return nullptr;  // a picture kept may serve again once the layer shows at its size
  }
  CachedPicture picture;
  picture.layer = owner;
  picture.linear = QTransform(raster.m11(), raster.m12(), raster.m21(), raster.m22(), 0, 0);
  picture.fraction = QPointF(raster.dx(), raster.dy());
  picture.bounds = layer.bounds();
  makePicture(picture, raster, *area, [&](QPainter& inner) { paintBody(inner, layer, time, nullptr); });
  if (shadow && !picture.body.isNull()) {
    QColor color = layer.shadowColor();
    color.setAlphaF(std::clamp(color.alphaF() * layer.shadowOpacity(), 0.0, 1.0));
    picture.shadow = makeShadowImage(picture.body, color, sigma, margin);
    // On whole pixels, rounded as a fresh drawing rounds the shadow's place.
    const QPointF origin = QPointF(picture.bodyOrigin) - QPointF(margin, margin) + shift;
    picture.shadowOrigin = QPoint(static_cast<int>(std::floor(origin.x() + 0.5)),
                                  static_cast<int>(std::floor(origin.y() + 0.5)));
  }
  ++cache.made;
  return &cache.groups.insert_or_assign(&layer, std::move(picture)).first->second;
}

// The layer's own contents (no sublayers), drawn in its own coordinates through a kept picture.
void drawContents(QPainter& painter, const Layer& layer, RenderCacheEntries* cache) {
  if (cache && !layer.drawsContents()) {
    return;  // no picture to keep (a bare root, a container)
  }
  const std::shared_ptr<const Layer> owner = cache ? layer.weak_from_this().lock() : nullptr;
  if (!owner) {
    layer.drawContents(painter);
    return;
  }
  const double ratio = deviceRatio(painter);
  const QTransform world = painter.worldTransform();
  const QTransform raster = rasterSpace(world * QTransform::fromScale(ratio, ratio));
  if (!raster.isInvertible()) {
    return;
  }
  // Laid down on whole pixels: a pixel more for the rounding.
  const PictureNeeds needs = pictureNeeds(painter, raster, layer.contentsExtent(), world, 1);
  auto found = cache->contents.find(&layer);
  if (found == cache->contents.end() || !pictureFits(found->second, layer, raster) ||
      !holds(found->second, needs)) {
    const std::optional<QRect> area = pictureArea(needs);
    if (!area) {
      layer.drawContents(painter);
      return;
    }
    CachedPicture picture;
    picture.layer = owner;
    picture.linear = QTransform(raster.m11(), raster.m12(), raster.m21(), raster.m22(), 0, 0);
    picture.fraction = QPointF(raster.dx(), raster.dy());
    picture.bounds = layer.bounds();
    makePicture(picture, raster, *area, [&](QPainter& inner) { layer.drawContents(inner); });
    ++cache->made;
    found = cache->contents.insert_or_assign(&layer, std::move(picture)).first;
  }
  drawPicture(painter, found->second, raster, world, 1.0);
}

// Background, contents, sublayers and border, in the layer's own coordinates.
void paintBody(QPainter& painter, const Layer& layer, double time, RenderCacheEntries* cache) {
  painter.save();
  if (layer.masksToBounds()) {
    painter.setClipPath(layer.boundsPath(), Qt::IntersectClip);
  }
  drawContents(painter, layer, cache);
  for (const Layer* sublayer : paintingOrder(layer)) {
    renderLayer(painter, *sublayer, time, cache);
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
    paintBody(inner, layer, time, nullptr);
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

void renderLayer(QPainter& painter, const Layer& layer, double time, RenderCacheEntries* cache) {
  if (layer.isHidden()) {
    return;
  }
  const PresentationValues values = layer.presentationAt(time);
  const QTransform toSuperlayer = layer.transformToSuperlayer(values);
  const bool kept = cache && !hasAnimatedSublayers(layer);
  // Invisible at this moment (faded out, or scaled to nothing).
  if (values.opacity <= 0.0 || !toSuperlayer.isInvertible()) {
    if (kept) {
      // Its picture is made all the same (at its own place), so that the frame where it comes in costs
      // no more than others.
      QTransform raster;
      wholePicture(painter, layer, time, layer.transformToSuperlayer(), *cache, raster);
    }
    return;
  }
  if (kept) {
    QTransform raster;
    if (const CachedPicture* picture = wholePicture(painter, layer, time, toSuperlayer, *cache, raster)) {
      drawPicture(painter, *picture, raster, toSuperlayer * painter.worldTransform(),
                  std::clamp(values.opacity, 0.0, 1.0));
      return;
    }
  }
  // A faded layer is painted as one group (its pieces, such as a text's fill and outline, or its
  // sublayers, must not show through each other), and so is one that casts a shadow.
  if (values.opacity < 1.0 || castsShadow(layer)) {
    renderAsGroup(painter, layer, toSuperlayer, values, time);
    return;
  }
  painter.save();
  painter.setTransform(toSuperlayer, true);
  paintBody(painter, layer, time, cache);
  painter.restore();
}

}  // namespace

void render(QPainter& painter, const Layer& root, double time) { renderLayer(painter, root, time, nullptr); }

RenderCache::RenderCache() : m_entries(std::make_unique<RenderCacheEntries>()) {}

RenderCache::~RenderCache() = default;

void RenderCache::clear() {
  m_entries->groups.clear();
  m_entries->contents.clear();
}

std::size_t RenderCache::pictureCount() const {
  return m_entries->groups.size() + m_entries->contents.size();
}

std::size_t RenderCache::picturesMade() const { return m_entries->made; }

std::size_t RenderCache::pixelCount() const {
  std::size_t pixels = 0;
  for (const auto* pictures : {&m_entries->groups, &m_entries->contents}) {
    for (const auto& [layer, picture] : *pictures) {
      for (const QImage* image : {&picture.body, &picture.shadow}) {
        pixels += static_cast<std::size_t>(image->width()) * static_cast<std::size_t>(image->height());
      }
    }
  }
  return pixels;
}

void render(QPainter& painter, const Layer& root, double time, RenderCache& cache) {
  RenderCacheEntries& entries = RenderCacheAccess::entries(cache);
  // Pictures of layers that are gone go with them.
  const auto gone = [](const auto& entry) { return entry.second.layer.expired(); };
  std::erase_if(entries.groups, gone);
  std::erase_if(entries.contents, gone);
  renderLayer(painter, root, time, &entries);
}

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
