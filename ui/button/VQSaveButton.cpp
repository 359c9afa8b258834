#include "ui/button/VQSaveButton.h"

#include "ui/palette/KORVAColors.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

VQSaveButton::VQSaveButton(QWidget* parent) : VQKORVAButton(parent) {
  m_loadingFrame = QRectF(0, 0, 0, height());
  m_loadingHidden = true;
}

void VQSaveButton::showLoading(float progress) {
  const float p = std::clamp(progress, 0.0f, 1.0f);
  setIcon(VQKORVAButtonIconNone);
  setTitleText("SAVING...");
  m_loadingFrame = QRectF(0, 0, p * width(), height());
  m_loadingHidden = false;
  update();
}

void VQSaveButton::finishLoading() {
  m_loadingHidden = true;
  m_loadingFrame.setWidth(0);
  setTitleText("SAVED");
  setBackgroundColor(KORVAColors::KORVAGreenColor());
  setHoveredBackgroundColor(KORVAColors::KORVAGreenColor());
  setIcon(VQKORVAButtonIconCheck);
  update();
  // Not cancelled by a new save: a save started within the two seconds gets "SAVE AS..." once
  // until its next progress call. A button destroyed meanwhile is simply skipped.
  QPointer<VQSaveButton> self(this);
  QTimer::singleShot(static_cast<int>(kSavedDisplaySeconds * 1000), [self] {
    if (self) {
      self->resetLoader();
    }
  });
}

void VQSaveButton::resetLoader() {
  setTitleText("SAVE AS...");
  setIcon(VQKORVAButtonIconNone);
  setBackgroundColor(KORVAColors::KORVADarkGrayColor());
  setHoveredBackgroundColor(KORVAColors::KORVADarkGrayHoveredColor());
  update();
}

void VQSaveButton::resetAfterFailure() {
  m_loadingHidden = true;
  m_loadingFrame.setWidth(0);
  resetLoader();
}

void VQSaveButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintButtonBackground(painter);
  // The bar lies above the drawn background and below the title and icon labels.
  if (!m_loadingHidden && m_loadingFrame.width() > 0) {
    painter.fillRect(m_loadingFrame, KORVAColors::KORVAGreenColor());
  }
}

#include "moc_VQSaveButton.cpp"
