#pragma once

#include "ui/button/VQKORVAButtonDelegate.h"

#include <QWidget>

#include <memory>

class DeleteClickGuard;
class VQKORVAButton;
class VQRecording;

// One recording in the strip: its first frame (or the loading animation while it is still being
// written) with a 1-point black border, 5 points wide in green while the editor has it open, and a
// delete button that shows while the pointer is over the cell.
class VQCapturedGIFsCollectionViewCell : public QWidget, public VQKORVAButtonDelegate {
  Q_OBJECT
 public:
  static constexpr const char* kReuseIdentifier = "VQCapturedGIFsCollectionViewCell";
  static constexpr int kDeleteButtonWidth = 19;
  static constexpr int kDeleteButtonHeight = 20;
  static constexpr int kMargin = 5;

  explicit VQCapturedGIFsCollectionViewCell(QWidget* parent = nullptr);
  ~VQCapturedGIFsCollectionViewCell() override;

  bool isHighlighted() const { return m_isHighlighted; }
  void setIsHighlighted(bool highlighted);

  std::shared_ptr<VQRecording> recording() const { return m_recording; }
  void setRecording(const std::shared_ptr<VQRecording>& recording);

  // The picture: an aspect-fill view of the thumbnail, or the loading animation.
  QWidget* thumbnailView() const { return m_thumbnailView; }
  bool showsLoadingImage() const { return m_showsLoadingImage; }
  VQKORVAButton* deleteButton() const { return m_deleteButton; }

  // Shows the delete button when the pointer is over the cell now, hides it otherwise.
  void updateTrackingAreas();
  void adjustSize();

  // The strip's guard that keeps a double-click from deleting twice; without one every click deletes.
  void setDeleteClickGuard(std::shared_ptr<DeleteClickGuard> guard);

  void KORVAButtonClicked(VQKORVAButton* button) override;

 protected:
  // Notes when the delete button's clicks were pressed and released, for the guard.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void drawBorder();

  bool m_isHighlighted = false;
  bool m_showsLoadingImage = false;
  std::shared_ptr<VQRecording> m_recording;
  QWidget* m_thumbnailView = nullptr;
  QWidget* m_borderView = nullptr;  // over the picture, under the delete button
  VQKORVAButton* m_deleteButton = nullptr;
  std::shared_ptr<DeleteClickGuard> m_deleteClickGuard;
  // Event times (milliseconds) of the delete button's last left-button press and release.
  quint64 m_deletePressedAt = 0;
  quint64 m_deleteReleasedAt = 0;
};
