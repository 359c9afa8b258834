#include "captions/overlay/VQRecordingOverlays.h"

#include "app/core/VQUserSettings.h"
#include "app/core/VQUtilities.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/Layer.h"
#include "platform/layers/MediaTiming.h"
#include "ui/views/ImageResize.h"

#include <QImageReader>

#include <cmath>

using platform::layers::Animation;
using platform::layers::BasicAnimation;
using platform::layers::kBeginTimeAtZero;
using platform::layers::Layer;
using platform::media::MediaTime;

namespace {

const QString kInKey = QStringLiteral("inAnimation");
const QString kOutKey = QStringLiteral("outAnimation");

// Begin times this close to the output's first instant start there.
constexpr double kNearZero = 0.01;

VQCaptionList captionsOf(const VQRecording& recording) {
  const auto parameters = recording.editParameters();
  return parameters ? parameters->captions() : VQCaptionList{};
}

VQLoopType loopTypeOf(const VQRecording& recording) {
  const auto parameters = recording.editParameters();
  return parameters ? parameters->loopType() : VQLoopType::Normal;
}

// The layer that carries a caption's animations: the caption's layer, or the text inside its
// selection box.
Layer* animatedLayer(Layer& captionLayer) {
  if (captionLayer.animationForKey(kInKey)) return &captionLayer;
  for (const auto& sublayer : captionLayer.sublayers()) {
    if (sublayer->animationForKey(kInKey)) return sublayer.get();
  }
  return nullptr;
}

struct CaptionAnimations {
  Layer* layer = nullptr;
  std::shared_ptr<Animation> in;
  std::shared_ptr<Animation> out;

  explicit CaptionAnimations(Layer& captionLayer) : layer(animatedLayer(captionLayer)) {
    if (!layer) return;
    if (auto a = layer->animationForKey(kInKey)) in = a->clone();
    if (auto a = layer->animationForKey(kOutKey)) out = a->clone();
  }
  bool isComplete() const { return layer && in && out; }
  void store() const {
    layer->removeAllAnimations();
    layer->addAnimation(*in, kInKey);
    layer->addAnimation(*out, kOutKey);
  }
};

// A cut held in place (from equals to) shows the caption from the first frame or to the last.
bool isHeld(const Animation& animation) {
  const auto* basic = dynamic_cast<const BasicAnimation*>(&animation);
  return basic && basic->fromValue() && basic->fromValue() == basic->toValue();
}

void setValues(Animation& animation, double from, double to) {
  if (auto* basic = dynamic_cast<BasicAnimation*>(&animation)) {
    basic->setFromValue(from);
    basic->setToValue(to);
  }
}

// In Ping-Pong a cut that reaches the trim end would, as mirrored copies, be held shown over the whole
// output. It is shown from its forward start through the turn-around at `turn` to its mirrored end: the
// forward copy goes out at the turn-around (still shown on a frame exactly there) and the mirrored copy
// comes in there. A cut that starts at or after the trim end shows on no frame of the clip.
void joinAtTurnAround(Layer& forwardLayer, Layer& mirroredLayer, double turn, bool startsInsideRange) {
  if (!startsInsideRange) {
    for (Layer* layer : {&forwardLayer, &mirroredLayer}) {
      layer->removeAllAnimations();
      layer->setHidden(true);
    }
    return;
  }
  CaptionAnimations forward(forwardLayer);
  CaptionAnimations mirrored(mirroredLayer);
  if (!forward.isComplete() || !mirrored.isComplete()) return;
  forward.out->setBeginTime(turn);
  setValues(*forward.out, 1, 0);
  forward.store();
  mirrored.in->setBeginTime(turn);
  setValues(*mirrored.in, 0, 1);
  mirrored.store();
}

}  // namespace

std::shared_ptr<Layer> VQRecordingOverlays::generateCaptionsLayer(const VQRecording& recording,
                                                                  bool highlightSelected) {
  VQCaptionLayerOptions options;
  options.trimmedStartTime = recording.editedStartTime();
  options.trimmedEndTime = recording.editedEndTime();
  options.highlightSelected = highlightSelected;

  auto root = Layer::create();
  root->setFrame(QRectF(QPointF(0, 0), recording.dimensions()));
  const VQCaptionList captions = captionsOf(recording);
  for (std::size_t i = 0; i < captions.size(); ++i) {
    if (!captions[i]) continue;
    auto layer = captions[i]->generateLayerWithOptions(options);
    layer->setZPosition(static_cast<double>(i));
    const QSizeF size = layer->frame().size();
    const QPointF center = captions[i]->centerPosition();
    layer->setFrame(
        QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(), size.height()));
    root->addSublayer(layer);
  }
  return root;
}

std::shared_ptr<Layer> VQRecordingOverlays::generateWatermarkLayer(const VQRecording& recording) {
  const VQUserSettings& settings = VQUserSettings::getCurrentInstance();
  return generateWatermarkLayer(recording.dimensions(),
                                settings.watermarkIsSet() ? settings.watermarkURL() : QUrl());
}

std::shared_ptr<Layer> VQRecordingOverlays::generateWatermarkLayer(const QSizeF& dimensions,
                                                                   const QUrl& watermarkURL) {
  auto root = Layer::create();
  const QRectF picture(QPointF(0, 0), dimensions);
  root->setFrame(picture);
  if (!watermarkURL.isLocalFile()) return root;
  QImageReader reader(watermarkURL.toLocalFile());
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return root;
  const QRectF fitted = VQUtilities::aspectFitRect(QRectF(QPointF(0, 0), QSizeF(image.size())), picture);
  const QSize pixels = fitted.size().toSize();
  if (pixels.isEmpty()) return root;
  auto mark = Layer::create();
  mark->setFrame(fitted);
  mark->setContents(ImageResize::imageResizedTo(image, pixels));
  root->addSublayer(mark);
  return root;
}

void VQRecordingOverlays::normalizeCaptionsLayer(Layer& layer, double trimmedStartTime,
                                                 double trimmedDuration) {
  for (const auto& sublayer : layer.sublayers()) {
    CaptionAnimations caption(*sublayer);
    if (!caption.isComplete()) continue;
    caption.in->setBeginTime(caption.in->beginTime() - trimmedStartTime);
    caption.out->setBeginTime(caption.out->beginTime() - trimmedStartTime);
    // A caption that started before the trim start comes in on the first frame.
    if (caption.in->beginTime() <= 0) caption.in->setBeginTime(kBeginTimeAtZero);
    // One that would go out after the output's end goes out over its last moments instead.
    if (caption.out->beginTime() > trimmedDuration) {
      caption.out->setBeginTime(trimmedDuration - caption.out->duration() + kBeginTimeAtZero);
    }
    caption.store();
  }
}

void VQRecordingOverlays::reverseCaptionsLayer(Layer& layer, double trimmedDuration) {
  auto nearZero = [](double t) { return std::abs(t) < kNearZero ? kBeginTimeAtZero : t; };
  for (const auto& sublayer : layer.sublayers()) {
    CaptionAnimations caption(*sublayer);
    if (!caption.isComplete()) continue;
    const double inBegin = caption.in->beginTime();
    const double outBegin = caption.out->beginTime();
    const double duration = caption.out->duration();
    const bool inHeld = isHeld(*caption.in);
    const bool outHeld = isHeld(*caption.out);
    caption.in->setBeginTime(nearZero(trimmedDuration - (outBegin + duration)));
    caption.out->setBeginTime(nearZero(trimmedDuration - (inBegin + duration)));
    // The ends change places, and so does holding a cut at them.
    setValues(*caption.in, outHeld ? 1 : 0, 1);
    setValues(*caption.out, 1, inHeld ? 1 : 0);
    caption.store();
  }
}

std::shared_ptr<Layer> VQRecordingOverlays::generateNormalizedCaptionsLayer(const VQRecording& recording) {
  const VQLoopType loopType = loopTypeOf(recording);
  if (loopType != VQLoopType::Normal && loopType != VQLoopType::Reverse && loopType != VQLoopType::PingPong) {
    return nullptr;
  }
  const MediaTime trimStart = recording.editedStartTime();
  const MediaTime trimEnd = recording.editedEndTime();
  const double start = trimStart.seconds();
  const double duration = recording.editedDuration().seconds();

  auto layer = generateCaptionsLayer(recording);
  normalizeCaptionsLayer(*layer, start, duration);
  if (loopType == VQLoopType::Normal) return layer;
  if (loopType == VQLoopType::Reverse) {
    reverseCaptionsLayer(*layer, duration);
    return layer;
  }

  // Ping-Pong: the forward copies play in the first half, mirrored copies about the turn-around in the
  // second. Both are built from the same list, so sublayer i of each is caption i.
  auto mirrored = generateCaptionsLayer(recording);
  normalizeCaptionsLayer(*mirrored, start, duration);
  reverseCaptionsLayer(*mirrored, duration);
  const std::vector<std::shared_ptr<Layer>> forwardLayers = layer->sublayers();
  const std::vector<std::shared_ptr<Layer>> mirroredLayers = mirrored->sublayers();
  const VQCaptionList captions = captionsOf(recording);
  std::size_t index = 0;
  for (const auto& caption : captions) {
    if (!caption) continue;
    if (index >= forwardLayers.size() || index >= mirroredLayers.size()) break;
    const auto animation = caption->animation();
    if (animation->type() == CaptionAnimationTypeNone &&
        MediaTime::compare(caption->endTime(), trimEnd) >= 0) {
      joinAtTurnAround(*forwardLayers[index], *mirroredLayers[index], (trimEnd - trimStart).seconds(),
                       MediaTime::compare(caption->startTime(), trimEnd) < 0);
    }
    ++index;
  }
  for (const auto& sublayer : mirroredLayers) layer->addSublayer(sublayer);
  return layer;
}

VQGIFGeneratorOptions VQRecordingOverlays::makeExportOptions(const VQRecording& recording) {
  VQGIFGeneratorOptions options;
  options.width = recording.editedWidth();
  options.height = recording.editedHeight();
  options.loopType = loopTypeOf(recording);
  options.startTime = recording.editedStartTime();
  options.endTime = recording.editedEndTime();
  options.captionsLayer = generateNormalizedCaptionsLayer(recording);
  options.watermarkLayer = generateWatermarkLayer(recording);
  options.fps = recording.editedFPS();
  return options;
}
