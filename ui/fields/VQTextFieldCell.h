#pragma once

#include <QLineEdit>

// A text field whose text is drawn, edited and selected in a band centred vertically in its frame.
class VQTextFieldCell : public QLineEdit {
  Q_OBJECT

 public:
  explicit VQTextFieldCell(QWidget* parent = nullptr);

  // The frame inset vertically by floor((height - ceil(fontHeight)) / 2); a negative inset (a
  // frame lower than the font) enlarges it. `fontHeight` is 0 for a cell without a font.
  static QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame, qreal fontHeight);
  QRectF adjustedFrameToVerticallyCenterText(const QRectF& frame) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateMargins();
};
