#pragma once

#include "ui/button/VQKORVAButtonDelegate.h"

#include <QWidget>

#include <memory>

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

  void KORVAButtonClicked(VQKORVAButton* button) override;

 protected:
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
};
