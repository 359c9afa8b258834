// The caption's overlay layer (a member of VQTimedCaption kept apart from the model's data code).

#include "captions/model/VQTimedCaption.h"

#include "platform/layers/BasicAnimation.h"
#include "platform/layers/MediaTiming.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

using platform::layers::BasicAnimation;
using platform::layers::kBeginTimeAtZero;
using platform::media::MediaTime;

namespace {

constexpr double kSelectionLineWidth = 3.0;
constexpr double kSelectionInsetX = -40.0;
constexpr double kSelectionInsetY = -20.0;
const std::vector<double> kSelectionDashPattern{12.0, 8.0};

// Holds a cut in place: the in animation then shows the caption from the start, the out animation
// keeps it shown to the end.
void holdAtToValue(platform::layers::Animation& animation) {
  if (auto* basic = dynamic_cast<BasicAnimation*>(&animation)) basic->setFromValue(basic->toValue());
}

void holdAtFromValue(platform::layers::Animation& animation) {
  if (auto* basic = dynamic_cast<BasicAnimation*>(&animation)) basic->setToValue(basic->fromValue());
}

}  // namespace

std::shared_ptr<platform::layers::Layer> VQTimedCaption::generateLayerWithOptions(
    const VQCaptionLayerOptions& options) const {
  const Values values = snapshot();
  auto textLayer = platform::layers::TextLayer::create();
  if (!values.text.isEmpty()) {
    const VQCaptionTextAttributes attributes = attributesFor(values);
    textLayer->setAlignmentMode(platform::layers::TextLayer::Alignment::Center);
    textLayer->setString(values.text);
    textLayer->setAttributes(attributes.text);
    // The layer casts the shadow, not the text.
    textLayer->setShadowColor(attributes.shadow.color);
    textLayer->setShadowOffset(attributes.shadow.offset);
    textLayer->setShadowRadius(attributes.shadow.blurRadius);
    textLayer->setShadowOpacity(1.0);
    const bool drawable = pointSizeFor(values) > 0.0;
    const QSizeF size = drawable ? platform::layers::measureText(values.text, attributes.text) : QSizeF(0, 0);
    textLayer->setFrame(QRectF(QPointF(0, 0), size));
  }

  const MediaTime trimStart = options.trimmedStartTime.value_or(MediaTime::zero());
  const MediaTime trimEnd = options.trimmedEndTime.value_or(values.videoDuration);
  const bool cut = values.animation->type() == CaptionAnimationTypeNone;

  auto in = values.animation->getInAnimation();
  in->setBeginTime(kBeginTimeAtZero + values.startTime.seconds());
  if (cut && MediaTime::compare(values.startTime, trimStart) <= 0) holdAtToValue(*in);
  textLayer->addAnimation(*in, QStringLiteral("inAnimation"));

  auto out = values.animation->getOutAnimation();
  out->setBeginTime(kBeginTimeAtZero + values.endTime.seconds() - out->duration());
  if (cut && MediaTime::compare(values.endTime, trimEnd) >= 0) holdAtFromValue(*out);
  textLayer->addAnimation(*out, QStringLiteral("outAnimation"));

  if (!(options.highlightSelected && values.selected)) return textLayer;

  auto box = platform::layers::ShapeLayer::create();
  box->setFrame(textLayer->frame());
  box->setLineWidth(kSelectionLineWidth);
  box->setStrokeColor(Qt::white);
  box->setFillColor(QColor::fromRgbF(0, 0, 0, 0.3f));
  box->setLineDashPattern(kSelectionDashPattern);
  QPainterPath path;
  path.addRect(
      box->bounds().adjusted(kSelectionInsetX, kSelectionInsetY, -kSelectionInsetX, -kSelectionInsetY));
  box->setPath(path);
  box->addSublayer(textLayer);
  return box;
}
