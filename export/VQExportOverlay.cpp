#include "export/VQExportOverlay.h"

#include "platform/layers/Layer.h"
#include "platform/layers/LayerRenderer.h"
#include "platform/layers/MediaTiming.h"

#include <QPainter>

#include <typeinfo>

namespace {

bool drawsAnything(const platform::layers::Layer* layer) {
  if (!layer || layer->isHidden()) {
    return false;
  }
  return !layer->sublayers().empty() || layer->backgroundColor().alpha() > 0 || !layer->contents().isNull() ||
         layer->borderWidth() > 0 || typeid(*layer) != typeid(platform::layers::Layer);
}

}  // namespace

platform::media::VideoComposition::OverlayPainter VQExportOverlay::makePainter(
    const std::shared_ptr<platform::layers::Layer>& captionsLayer,
    const std::shared_ptr<platform::layers::Layer>& watermarkLayer) {
  const bool captions = drawsAnything(captionsLayer.get());
  const bool watermark = drawsAnything(watermarkLayer.get());
  if (!captions && !watermark) {
    return {};
  }
  if (captions) {
    // Lay out each caption's text once rather than on every frame.
    for (const auto& sublayer : captionsLayer->sublayers()) {
      sublayer->display();
    }
  }
  std::shared_ptr<const platform::layers::Layer> first = captions ? captionsLayer : nullptr;
  std::shared_ptr<const platform::layers::Layer> second = watermark ? watermarkLayer : nullptr;
  return [first, second](QPainter& painter, const QSize&, const platform::media::MediaTime& time) {
    const double t = time.seconds() + platform::layers::kBeginTimeAtZero;
    if (first) {
      platform::layers::render(painter, *first, t);
    }
    if (second) {  // the watermark lies above the captions
      platform::layers::render(painter, *second, t);
    }
  };
}
