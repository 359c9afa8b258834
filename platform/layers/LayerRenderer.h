#pragma once

#include <QImage>
#include <QSize>

#include <memory>

class QPainter;

namespace platform::layers {

class Layer;
struct RenderCacheEntries;

// Paints `root` and its visible sublayers as they show at `time` (seconds on the timeline the tree's
// animation begin times count on) into the painter's current coordinate system, which acts as the
// root's superlayer. Sublayers are painted in ascending zPosition, equal ones in tree order; a layer's
// opacity applies to it and its sublayers as one group. Leaves the painter's state as it found it.
void render(QPainter& painter, const Layer& root, double time);

// Pictures of layers kept from one render of a tree to the next, for a tree drawn over and over (a
// preview, at every frame). A layer whose sublayers have no animations is drawn once, with its
// sublayers and its shadow, at the device size it shows at; later renders only lay that picture down
// with the layer's opacity and transform of the moment. Other layers keep a picture of their own
// contents. A picture is made again when the layer's bounds, its scale or rotation on the device, its
// place within a device pixel or the device's pixel ratio change, and is dropped with its layer. A layer
// reaching far beyond the device (a long text) is kept only as far as it shows, and made again when
// another part of it comes into view; while it shows much smaller than its picture it is drawn afresh.
// Changes to what a layer draws (text, colours, images, shadow, sublayers) are not seen: whoever changes
// them on a layer already drawn calls clear(). One thread at a time.
class RenderCache {
 public:
  RenderCache();
  ~RenderCache();
  RenderCache(const RenderCache&) = delete;
  RenderCache& operator=(const RenderCache&) = delete;

  void clear();
  // Pictures held (some may be empty: a layer that draws nothing).
  std::size_t pictureCount() const;
  // Pictures made since construction (a measure of how often the cache missed).
  std::size_t picturesMade() const;
  // Pixels the pictures held take up, shadows included.
  std::size_t pixelCount() const;

 private:
  friend struct RenderCacheAccess;
  std::unique_ptr<RenderCacheEntries> m_entries;
};

// As render(), drawing through `cache`. Layers that are not owned by a std::shared_ptr are drawn as
// render() draws them.
void render(QPainter& painter, const Layer& root, double time, RenderCache& cache);

// Convenience for tests and previews: a transparent ARGB32 premultiplied image of `size` with the tree
// painted at `time`.
QImage renderToImage(const Layer& root, const QSize& size, double time);

}  // namespace platform::layers
