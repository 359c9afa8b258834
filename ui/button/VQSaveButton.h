#pragma once

#include "ui/button/VQKORVAButton.h"

// The editor's "SAVE AS..." button: while an export runs it shows a green bar filling from the
// left under "SAVING...", then "SAVED" with a check mark for two seconds, then its normal look.
class VQSaveButton : public VQKORVAButton {
  Q_OBJECT

 public:
  explicit VQSaveButton(QWidget* parent = nullptr);

  // Shows the bar for a fraction 0...1 of the width (values outside are clamped).
  void showLoading(float progress);
  void finishLoading();
  // The normal look again; the bar is left as it is (a save that ends before any export has none).
  void resetLoader();
  // An export that failed: the bar goes and the button returns to its normal look.
  void resetAfterFailure();

  // The bar's rectangle in the button; empty width while hidden.
  QRectF loadingBarFrame() const { return m_loadingFrame; }
  bool loadingBarHidden() const { return m_loadingHidden; }

  static constexpr double kSavedDisplaySeconds = 2.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF m_loadingFrame;
  bool m_loadingHidden = true;
};
