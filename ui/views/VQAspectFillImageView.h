#pragma once

#include <QImage>
#include <QWidget>

// Fills its whole area with an image, cropping the image's centre so its proportions stay.
class VQAspectFillImageView : public QWidget {
  Q_OBJECT

 public:
  explicit VQAspectFillImageView(QWidget* parent = nullptr);

  // A null image clears the view.
  void setImage(const QImage& image);
  QImage originalImage() const { return m_originalImage; }
  // What the view shows: the original when the proportions already match, else the crop.
  QImage image() const { return m_image; }
  // The image cropped to the view's proportions and scaled to its size.
  QImage scaleImageToFill(const QImage& image) const;
  // The centred part of an image of `imageSize` shown in a view of `viewSize`.
  static QRectF fillSourceRect(const QSizeF& imageSize, const QSizeF& viewSize);
  void adjustImageSize();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage m_originalImage;
  QImage m_image;
};
