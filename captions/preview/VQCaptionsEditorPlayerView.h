#pragma once

// The editor's preview: the player's picture with the recording's captions and watermark laid over it.
// The overlay is the same layer tree an export burns in (captions, then the watermark above them), laid
// on the picture and drawn at the item time of the frame on screen, so the captions' entry and exit
// animations follow seeking, pausing, looping and reverse play with no clock of its own.
//
// In edit mode (while the Captions tab shows) the selected caption is drawn in its dashed selection box;
// a click on another caption asks the delegate to make it the active one, and dragging the selected one
// moves it on the picture (its centre in the model changes at once). Main thread only.

#include "editor/player/VQPlayerView.h"

#include <QPointF>
#include <QTransform>

#include <memory>
#include <vector>

class VQRecording;
class VQTimedCaption;
class VQCaptionsEditorPlayerView;
namespace platform::layers {
class Layer;
class RenderCache;
}  // namespace platform::layers

class VQCaptionsEditorPlayerViewDelegate {
 public:
  virtual ~VQCaptionsEditorPlayerViewDelegate() = default;
  // The user clicked the caption at `index` of the caption list while it was not the selected one.
  virtual void captionsEditorPlayerViewDidRequestActiveCaptionIndex(VQCaptionsEditorPlayerView* view,
                                                                    qsizetype index) = 0;
};

class VQCaptionsEditorPlayerView : public VQPlayerView {
  Q_OBJECT

 public:
  explicit VQCaptionsEditorPlayerView(QWidget* parent = nullptr);
  explicit VQCaptionsEditorPlayerView(std::shared_ptr<VQRecording> recording, QWidget* parent = nullptr);
  ~VQCaptionsEditorPlayerView() override;

  // Replaces the overlay's root; the overlay stays empty until the next rebuild.
  void setPlayer(platform::media::Player* player) override;

  // Setting the recording does not rebuild the overlay.
  std::shared_ptr<VQRecording> recording() const { return m_recording; }
  void setRecording(std::shared_ptr<VQRecording> recording) { m_recording = std::move(recording); }

  // Not owned; clear it before the delegate goes.
  VQCaptionsEditorPlayerViewDelegate* delegate() const { return m_delegate; }
  void setDelegate(VQCaptionsEditorPlayerViewDelegate* delegate) { m_delegate = delegate; }

  bool editModeEnabled() const { return m_editModeEnabled; }
  // Stores the flag and rebuilds.
  void setEditModeEnabled(bool enabled);
  bool isDraggingCaption() const { return m_isDraggingCaption; }
  QPointF initialDragLocation() const { return m_initialDragLocation; }

  // Schedules one rebuild of the whole overlay on the event loop and returns at once; several calls
  // rebuild several times, in order, after the caller's own work.
  void reloadData();

  // The recording's caption list (empty without a recording).
  std::vector<std::shared_ptr<VQTimedCaption>> captions() const;
  // The first selected caption of the list, or null.
  std::shared_ptr<VQTimedCaption> activeCaption() const;
  // The captions layer's sublayer of the active caption, or null.
  std::shared_ptr<platform::layers::Layer> activeCaptionLayer() const;

  // The overlay's root (placed on the picture, masking to it), the captions layer and the watermark
  // layer of the last rebuild; null before the first.
  std::shared_ptr<platform::layers::Layer> synchronizedLayer() const { return m_synchronizedLayer; }
  std::shared_ptr<platform::layers::Layer> captionsLayer() const { return m_captionsLayer; }
  std::shared_ptr<platform::layers::Layer> watermarkLayer() const { return m_watermarkLayer; }

  // Where a caption layer of the captions layer lies in the view (the rectangle that takes clicks for
  // it, without the selection box's margin).
  QRectF viewRectForCaptionLayer(const platform::layers::Layer& layer) const;

 protected:
  void paintOverlay(QPainter& painter, const QRectF& videoRect,
                    const platform::media::MediaTime& itemTime) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  // From the captions layer's space (video pixels) to the view's.
  QTransform captionsToView() const;

  bool m_editModeEnabled = false;
  bool m_isDraggingCaption = false;
  std::shared_ptr<VQRecording> m_recording;
  VQCaptionsEditorPlayerViewDelegate* m_delegate = nullptr;
  std::shared_ptr<platform::layers::Layer> m_synchronizedLayer;
  std::shared_ptr<platform::layers::Layer> m_captionsLayer;
  std::shared_ptr<platform::layers::Layer> m_watermarkLayer;
  QPointF m_initialDragLocation;
  // Each caption's and the watermark's picture at the view's size, laid down at every frame with the
  // animations' values of the moment; a rebuild starts afresh.
  std::unique_ptr<platform::layers::RenderCache> m_renderCache;
};
