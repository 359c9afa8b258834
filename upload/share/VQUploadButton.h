#pragma once

#include "ui/button/VQKORVAButton.h"

#include <QUrl>

#include <cstdint>

class VQAutoSelectTextField;

enum VQUploadState : std::int32_t {
  VQUploadStateNotStarted = 0,
  VQUploadStateInProgress = 1,
  VQUploadStateCompleted = 2,
};

// The custom button that shows one upload: "UPLOAD" while nothing runs (and "UPLOAD FAILED" on red
// for two seconds after a failure, unless a new attempt shows first), a green bar under
// "UPLOADING..." that never goes backwards, "PROCESSING..." on a full bar while the reply is awaited,
// then "DONE" or the page link in a selectable field with a "COPY" button beside it. Presses count
// only while nothing is shown.
class VQUploadButton : public VQKORVAButton, private VQKORVAButtonDelegate {
  Q_OBJECT

 public:
  explicit VQUploadButton(QWidget* parent = nullptr);

  static constexpr double kStatusDisplaySeconds = 2.0;

  VQUploadState uploadState() const { return m_uploadState; }
  float progress() const { return m_progress; }
  VQKORVAButton* URLCopyButton() const { return m_URLCopyButton; }
  VQAutoSelectTextField* URLTextField() const { return m_URLTextField; }

  void showUploadNotStarted();
  // A value below the one shown is dropped; equal values pass.
  void showUploadInProgress(float progress);
  void showUploadProcessing();
  void showUploadCompleted();
  void showUploadCompletedWithURL(const QUrl& url);
  void showUploadError();
  void copyURLToPasteboard();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void KORVAButtonClicked(VQKORVAButton* button) override;
  void setBackgrounds(const QColor& color, const QColor& hovered);
  void setLinkShown(bool shown);
  void layoutLink();

  VQUploadState m_uploadState = VQUploadStateNotStarted;
  // Counts the looks shown, so a delayed restore can tell whether its look is still up.
  quint64 m_shownLook = 0;
  float m_progress = 0.0f;
  VQKORVAButton* m_URLCopyButton = nullptr;
  VQAutoSelectTextField* m_URLTextField = nullptr;
};
