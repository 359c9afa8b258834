#include "captions/preview/VQCaptionsEditorPlayerView.h"

#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/overlay/VQRecordingOverlays.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerRenderer.h"

#include <QMouseEvent>
#include <QPainter>

using platform::layers::Layer;

namespace {
// The margin of the selection box around a selected caption, in video pixels: it takes clicks too.
constexpr double kSelectionMarginX = 40.0;
constexpr double kSelectionMarginY = 20.0;

// Lays out every text of a tree once, rather than each time a picture of it is made.
void displayTree(Layer& layer) {
  layer.display();
  for (const auto& sublayer : layer.sublayers()) displayTree(*sublayer);
}

// Scales a layer built in video pixels onto `root`'s bounds and adds it there: the scale first, then
// the frame, so the layer keeps its own space while it covers the picture.
void layOnPicture(Layer& root, const std::shared_ptr<Layer>& layer) {
  if (!layer) return;
  const QRectF own = layer->frame();
  const QRectF target = root.bounds();
  const double sx = own.width() > 0.0 ? target.width() / own.width() : 1.0;
  const double sy = own.height() > 0.0 ? target.height() / own.height() : 1.0;
  layer->setTransform(QTransform::fromScale(sx, sy));
  layer->setFrame(target);
  root.addSublayer(layer);
}
}  // namespace

VQCaptionsEditorPlayerView::VQCaptionsEditorPlayerView(QWidget* parent)
    : VQPlayerView(parent), m_renderCache(std::make_unique<platform::layers::RenderCache>()) {}

VQCaptionsEditorPlayerView::VQCaptionsEditorPlayerView(std::shared_ptr<VQRecording> recording,
                                                       QWidget* parent)
    : VQPlayerView(parent),
      m_recording(std::move(recording)),
      m_renderCache(std::make_unique<platform::layers::RenderCache>()) {}

VQCaptionsEditorPlayerView::~VQCaptionsEditorPlayerView() = default;

void VQCaptionsEditorPlayerView::setPlayer(platform::media::Player* player) {
  VQPlayerView::setPlayer(player);
  if (m_synchronizedLayer) m_synchronizedLayer->removeFromSuperlayer();
  m_synchronizedLayer = Layer::create();
  m_synchronizedLayer->setMasksToBounds(true);
  m_synchronizedLayer->setFrame(QRectF());
  m_captionsLayer.reset();
  m_watermarkLayer.reset();
  m_renderCache->clear();
  update();
}

void VQCaptionsEditorPlayerView::setEditModeEnabled(bool enabled) {
  m_editModeEnabled = enabled;
  reloadData();
}

void VQCaptionsEditorPlayerView::reloadData() {
  QMetaObject::invokeMethod(this, &VQCaptionsEditorPlayerView::rebuild, Qt::QueuedConnection);
}

void VQCaptionsEditorPlayerView::rebuild() {
  if (!m_synchronizedLayer) return;
  // The root lies on the picture; a new tree is built whole each time, nothing is changed in place.
  auto root = Layer::create();
  root->setMasksToBounds(true);
  root->setFrame(videoRect());
  m_captionsLayer.reset();
  m_watermarkLayer.reset();
  if (m_recording && !m_recording->dimensions().isEmpty()) {
    m_captionsLayer = VQRecordingOverlays::generateCaptionsLayer(*m_recording, m_editModeEnabled);
    layOnPicture(*root, m_captionsLayer);
    m_watermarkLayer = VQRecordingOverlays::generateWatermarkLayer(*m_recording);
    layOnPicture(*root, m_watermarkLayer);
  }
  displayTree(*root);
  m_synchronizedLayer = root;
  m_renderCache->clear();
  update();
}

std::vector<std::shared_ptr<VQTimedCaption>> VQCaptionsEditorPlayerView::captions() const {
  if (!m_recording || !m_recording->editParameters()) return {};
  return m_recording->editParameters()->captions();
}

std::shared_ptr<VQTimedCaption> VQCaptionsEditorPlayerView::activeCaption() const {
  for (const auto& caption : captions()) {
    if (caption && caption->selected()) return caption;
  }
  return nullptr;
}

std::shared_ptr<Layer> VQCaptionsEditorPlayerView::activeCaptionLayer() const {
  if (!m_captionsLayer) return nullptr;
  const auto list = captions();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] && list[i]->selected()) {
      return i < m_captionsLayer->sublayers().size() ? m_captionsLayer->sublayers()[i] : nullptr;
    }
  }
  return nullptr;
}

QTransform VQCaptionsEditorPlayerView::captionsToView() const {
  if (!m_captionsLayer || !m_synchronizedLayer) return {};
  return m_captionsLayer->transformToSuperlayer() * m_synchronizedLayer->transformToSuperlayer();
}

QRectF VQCaptionsEditorPlayerView::viewRectForCaptionLayer(const Layer& layer) const {
  return captionsToView().mapRect(layer.frame());
}

void VQCaptionsEditorPlayerView::paintOverlay(QPainter& painter, const QRectF& /*videoRect*/,
                                              const platform::media::MediaTime& itemTime) {
  if (!m_synchronizedLayer || m_synchronizedLayer->sublayers().empty() || !itemTime.isValid()) return;
  platform::layers::render(painter, *m_synchronizedLayer, itemTime.seconds(), *m_renderCache);
}

void VQCaptionsEditorPlayerView::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  const auto list = captions();
  if (!m_editModeEnabled || list.empty() || !m_captionsLayer || event->button() != Qt::LeftButton) {
    VQPlayerView::mousePressEvent(event);
    return;
  }
  const auto& layers = m_captionsLayer->sublayers();
  const QTransform toView = captionsToView();
  for (std::size_t i = 0; i < list.size() && i < layers.size(); ++i) {
    const bool selected = list[i] && list[i]->selected();
    QRectF hit = layers[i]->frame();
    if (selected) hit.adjust(-kSelectionMarginX, -kSelectionMarginY, kSelectionMarginX, kSelectionMarginY);
    // The first caption of the list that contains the point wins, even where a later one lies above it.
    if (!toView.mapRect(hit).contains(p)) continue;
    if (selected) {
      setCursor(Qt::CrossCursor);
      m_isDraggingCaption = true;
      m_initialDragLocation = p;
    } else if (m_delegate != nullptr) {
      m_delegate->captionsEditorPlayerViewDidRequestActiveCaptionIndex(this, static_cast<qsizetype>(i));
      reloadData();
    }
    event->accept();
    return;
  }
  VQPlayerView::mousePressEvent(event);
}

void VQCaptionsEditorPlayerView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_isDraggingCaption) {
    VQPlayerView::mouseMoveEvent(event);
    return;
  }
  event->accept();
  const QPointF p = event->position();
  // Outside the view nothing moves; coming back, the caption catches up with the whole movement.
  if (!QRectF(rect()).contains(p)) return;
  bool invertible = false;
  const QTransform toCaptions = captionsToView().inverted(&invertible);
  const auto caption = activeCaption();
  if (!invertible || !caption) return;
  const QPointF d = toCaptions.map(p) - toCaptions.map(m_initialDragLocation);
  const QPointF center = caption->centerPosition() + d;
  caption->setCenterPosition(center);
  m_initialDragLocation = p;
  if (const auto layer = activeCaptionLayer()) {
    const QSizeF size = layer->frame().size();
    layer->setFrame(QRectF(center.x() - 0.5 * size.width(), center.y() - 0.5 * size.height(), size.width(),
                           size.height()));
  }
  update();
}

void VQCaptionsEditorPlayerView::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_isDraggingCaption) {
    VQPlayerView::mouseReleaseEvent(event);
    return;
  }
  m_isDraggingCaption = false;
  unsetCursor();
  event->accept();
}

void VQCaptionsEditorPlayerView::resizeEvent(QResizeEvent* event) {
  VQPlayerView::resizeEvent(event);
  // The overlay lies on the picture, which moved with the view's size.
  if (m_synchronizedLayer && !m_synchronizedLayer->sublayers().empty()) reloadData();
}

#include "moc_VQCaptionsEditorPlayerView.cpp"
